#include <memory>

#include "templates/template_def.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace templates {

void writeTemplate(const TemplateDef& def, const std::filesystem::path& folder) {
    const auto path = folder / def.fileName;
    // Removing first also drops a memo file left by an older definition without memo fields.
    try {
        xbase::Table::removeFiles(path);
    } catch (const xbase::Error& e) {
        if (e.code() != xbase::ErrorCode::NotFound) throw;
    }
    xbase::CreateOptions options;
    options.version = def.version;
    auto table = xbase::Table::create(path, def.fields, options, true);
    for (const auto& row : def.rows) table->append(row);
}

}  // namespace templates
