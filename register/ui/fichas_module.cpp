/*
 * Registers the IMP21 entry, which builds a new register window on each call, hooks it to the main
 * toolbar, lists it among the screens and opens it.
 */
#include "register/ui/fichas_module.h"

#include "classlib/ui/classlib_module.h"
#include "register/ui/frmfichas.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace reg::ui {

void registerFichasModule(shell::ui::Application& app) {
    app.modules().entry("IMP21", [&app](shell::Program&, std::string_view) {
        auto* w = new FrmFichas(classlib::ui::servicesOf(app), app.mainWindow());
        // Closing the window deletes it, so nothing here frees it.
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setToolbar = [&app](bool available) {
            if (app.mainWindow()) app.mainWindow()->setToolbarAvailable(available);
        };
        w->setToolbar(false);
        app.screens().add("frmfichas", w);
        w->open();
    });
}

}  // namespace reg::ui
