#include "integration/ui/integration_module.h"

#include "classlib/ui/classlib_module.h"
#include "integration/ui/frmactualiza.h"
#include "integration/ui/frmejercicio.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace integration::ui {

namespace {

// A modeless screen under its program-wide name: raised when it is open already.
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
    app.modules().entry("IMP16", [&app](shell::Program&, std::string_view) {
        openModeless<FrmEjercicio>(app, "frmejercicio");
    });
    app.modules().entry("IMP57", [&app](shell::Program&, std::string_view) {
        openModeless<FrmActualiza>(app, "frmactualiza");
    });
}

}  // namespace integration::ui
