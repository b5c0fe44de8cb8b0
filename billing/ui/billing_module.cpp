#include "billing/ui/billing_module.h"

#include "billing/ui/frmmvmtos.h"
#include "classlib/ui/classlib_module.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace billing::ui {

void registerModule(shell::ui::Application& app) {
    // Modeless: the clerk may keep it open while working elsewhere.
    app.modules().entry("IMP31", [&app](shell::Program&, std::string_view) {
        if (QWidget* open = app.screens().find("frmmvmtos")) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* w = new FrmMvmtos(classlib::ui::servicesOf(app), app.mainWindow());
        w->setAttribute(Qt::WA_DeleteOnClose);
        app.screens().add("frmmvmtos", w);
        w->show();
    });
}

}  // namespace billing::ui
