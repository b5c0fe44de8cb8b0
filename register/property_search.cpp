/*
 * Looks up the first property by code prefix with an inexact seek on an index order, in a table
 * context that lives only for the call.
 */
#include "register/property_search.h"

#include <string>

#include "templates/tables.h"
#include "xbase/context.h"

namespace reg {

namespace M = templates::IPMAE;

int64_t firstPropertyWithPrefix(const std::filesystem::path& dataFolder, std::string_view code) {
    const size_t b = code.find_first_not_of(' ');
    if (b == std::string_view::npos) return 0;
    // Outer blanks are cut, inner ones kept: " 01 02 " seeks "01 02".
    const std::string key(code.substr(b, code.find_last_not_of(' ') - b + 1));
    xbase::TableContext context(dataFolder);
    xbase::ContextSettings s;
    s.exact = false;  // a text finds the keys that begin with it
    context.setSettings(s);
    xbase::WorkArea& a = context.use(std::string(M::kTable), "BUSCAR");
    a.setOrder("ipmaex1");
    const int64_t row = a.seek(xbase::Value(key)) ? a.recno() : 0;
    context.closeAll();
    return row;
}

}  // namespace reg
