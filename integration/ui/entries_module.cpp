#include "integration/ui/entries_module.h"

#include "classlib/ui/classlib_module.h"
#include "integration/ui/frmauditoria.h"
#include "integration/ui/frmborrar.h"
#include "integration/ui/frmguardar.h"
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
}

}  // namespace integration::ui
