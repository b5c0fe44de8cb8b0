#include "shell/ui/shell_module.h"

#include "shell/table_set.h"
#include "shell/ui/application.h"
#include "shell/ui/frmconsulta.h"

namespace shell::ui {

void registerModule(Application& app) {
    ModuleRegistry& m = app.modules();
    m.entry("IMP15", [&app](Program&, std::string_view) { app.openUsers(); });
    // The reorganise and reindex passes ask first when the menu starts them.
    m.entry("IMP52",
            [&app](Program& p, std::string_view) { TableSet(p, app.templates()).IMP52(true); });
    m.entry("IMP53",
            [&app](Program& p, std::string_view) { TableSet(p, app.templates()).IMP53(true); });
    registerConsultaScreens(app);
}

}  // namespace shell::ui
