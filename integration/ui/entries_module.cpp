#include "integration/ui/entries_module.h"

#include "classlib/ui/classlib_module.h"
#include "integration/ui/frmauditoria.h"
#include "integration/ui/frmborrar.h"
#include "integration/ui/frmguardar.h"
#include "integration/ui/frmprocesos.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace integration::ui {

void registerEntriesModule(shell::ui::Application& app) {
    app.modules().entry("IMP58", [&app](shell::Program&, std::string_view) {
        classlib::ui::openModeless<FrmBorrar>(classlib::ui::servicesOf(app), app.mainWindow(),
                                              "frmborrar");
    });
    app.modules().entry("IMP59", [&app](shell::Program&, std::string_view) {
        classlib::ui::openModeless<FrmGuardar>(classlib::ui::servicesOf(app), app.mainWindow(),
                                               "frmguardar");
    });
    app.modules().form("frmauditoria", [&app](shell::Program&) {
        classlib::ui::openModeless<FrmAuditoria>(classlib::ui::servicesOf(app), app.mainWindow(),
                                                 "frmauditoria");
    });
    app.modules().form("frmprocesos", [&app](shell::Program&) {
        const classlib::ui::Services services = classlib::ui::servicesOf(app);
        if (QWidget* open = services.screens.find("frmprocesos")) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* w = new FrmProcesos(services, app.modules().dispatcher(), app.mainWindow());
        w->setAttribute(Qt::WA_DeleteOnClose);
        services.screens.add("frmprocesos", w);
        w->show();
    });
}

}  // namespace integration::ui
