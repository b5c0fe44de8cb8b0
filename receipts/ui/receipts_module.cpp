/*
 * Ties the names the program opens forms by to the functions that build the receipts' windows.
 * Registration creates no window: each lambda asks for the services and the main window when its
 * form is opened.
 */
#include "receipts/ui/receipts_module.h"

#include <memory>

#include "classlib/ui/classlib_module.h"
#include "receipts/client_programs.h"
#include "receipts/ui/frmliqofic.h"
#include "receipts/ui/frmpagosopciones2.h"
#include "receipts/ui/frmpazsalvo.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace receipts::ui {

void registerModule(shell::ui::Application& app) {
    // Shared ownership keeps the programs alive in the stored lambda after registerModule returns;
    // `app` is held by reference and must outlive the entries.
    auto programs = std::make_shared<ClientPrograms>();
    registerClientPrograms(*programs);
    app.modules().form("pagosopciones2", [&app, programs](shell::Program&) {
        openPagosOpciones2(classlib::ui::servicesOf(app), *programs, app.mainWindow());
    });
    // Modeless: the clerk may give certificates while working elsewhere.
    app.modules().form("frmpazsalvo", [&app](shell::Program&) {
        classlib::ui::openModeless<FrmPazSalvo>(classlib::ui::servicesOf(app), app.mainWindow(),
                                                "frmpazsalvo");
    });
    app.modules().form("frmliqofic", [&app](shell::Program&) {
        openFrmLiqOfic(classlib::ui::servicesOf(app), app.mainWindow());
    });
}

}  // namespace receipts::ui
