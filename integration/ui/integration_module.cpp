#include "integration/ui/integration_module.h"

#include "classlib/ui/classlib_module.h"
#include "integration/month_resend.h"
#include "integration/ui/frmauditoria.h"
#include "integration/ui/frmborrar.h"
#include "integration/ui/frmguardar.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace integration::ui {

namespace {

// A modeless screen under `name`: raised when already open, else made and shown.
template <typename Screen>
void openModeless(shell::ui::Application& app, const char* name) {
    if (QWidget* open = app.screens().find(name)) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* w = new Screen(classlib::ui::servicesOf(app), app.mainWindow());
    w->setAttribute(Qt::WA_DeleteOnClose);
    app.screens().add(name, w);
    w->show();
}

}  // namespace

void registerModule(shell::ui::Application& app) {
    integration::registerModule(app.modules(), app.program());
    app.modules().entry("IMP58", [&app](shell::Program&, std::string_view) {
        openModeless<FrmBorrar>(app, "frmborrar");
    });
    app.modules().entry("IMP59", [&app](shell::Program&, std::string_view) {
        openModeless<FrmGuardar>(app, "frmguardar");
    });
    app.modules().form("frmauditoria", [&app](shell::Program&) {
        openModeless<FrmAuditoria>(app, "frmauditoria");
    });
}

}  // namespace integration::ui
