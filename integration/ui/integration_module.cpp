#include "integration/ui/integration_module.h"

#include "classlib/ui/classlib_module.h"
#include "integration/month_resend.h"
#include "integration/ui/frmauditoria.h"
#include "integration/ui/frmborrar.h"
#include "integration/ui/frmguardar.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace integration::ui {

void registerModule(shell::ui::Application& app) {
    integration::registerModule(app.modules(), app.program());
    app.modules().entry("IMP58", [&app](shell::Program&, std::string_view) {
        classlib::ui::openModeless<FrmBorrar>(app, "frmborrar");
    });
    app.modules().entry("IMP59", [&app](shell::Program&, std::string_view) {
        classlib::ui::openModeless<FrmGuardar>(app, "frmguardar");
    });
    app.modules().form("frmauditoria", [&app](shell::Program&) {
        classlib::ui::openModeless<FrmAuditoria>(app, "frmauditoria");
    });
}

}  // namespace integration::ui
