#include <memory>

#include "templates/template_def.h"
#include "xbase/table.h"

namespace templates {

void writeTemplate(const TemplateDef& def, const std::filesystem::path& folder) {
    xbase::CreateOptions options;
    options.version = def.version;
    // Removing first also drops a memo file left by an older definition without memo fields.
    xbase::Table::removeFiles(folder / def.fileName);
    auto table = xbase::Table::create(folder / def.fileName, def.fields, options, true);
    for (const auto& row : def.rows) table->append(row);
}

}  // namespace templates
