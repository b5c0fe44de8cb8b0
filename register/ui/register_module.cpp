#include "register/ui/register_module.h"

#include "classlib/ui/classlib_module.h"
#include "register/ui/frmcambiaravaluo.h"
#include "register/ui/frmconcep.h"
#include "register/ui/frmparam.h"
#include "register/ui/frmtablas.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace reg::ui {

namespace {

// Opens a modal screen of the register under its program-wide name, with the main window's
// toolbar unavailable until it closes; the dispatch waits while it is open.
template <typename Screen>
void openScreen(shell::ui::Application& app, const char* name) {
    auto* w = new Screen(classlib::ui::servicesOf(app), app.mainWindow());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setToolbar = [&app](bool available) {
        if (app.mainWindow()) app.mainWindow()->setToolbarAvailable(available);
    };
    w->setToolbar(false);
    app.screens().add(name, w);
    w->open();
}

}  // namespace

void registerModule(shell::ui::Application& app) {
    app.modules().entry("IMP11", [&app](shell::Program&, std::string_view) {
        openScreen<FrmConcep>(app, "frmconcep");
    });
    app.modules().entry("IMP12", [&app](shell::Program&, std::string_view) {
        openScreen<FrmTablas>(app, "frmtablas");
    });
    app.modules().entry("IMP13", [&app](shell::Program&, std::string_view) {
        openScreen<FrmParam>(app, "frmparam");
    });
    app.modules().form("frmcambiaravaluo", [&app](shell::Program&) {
        openCambiarAvaluo(classlib::ui::servicesOf(app), app.mainWindow());
    });
}

}  // namespace reg::ui
