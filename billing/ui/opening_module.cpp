/*
 * Ties four menu codes to their actions in the application's module table. Two open
 * application-modal dialogs through showModal(), one runs the balance import directly on the
 * program, and one opens a modeless window of which a single instance is kept. Screens are added
 * to the register by name, and that name is how an open one is found again.
 */
#include "billing/ui/opening_module.h"

#include "billing/opening.h"
#include "billing/ui/frmanular.h"
#include "billing/ui/frmcaptusaldo.h"
#include "billing/ui/frmreporfac.h"
#include "classlib/ui/classlib_module.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace billing::ui {

namespace {

// A modal screen shown under its program-wide name; the dispatcher waits while it is open.
void showModal(shell::ui::Application& app, const char* name, QDialog* w) {
    // Callers pass a raw new dialog and keep no pointer to it, so Qt has to delete it on closing.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    app.screens().add(name, w);
    w->show();
}

}  // namespace

void registerOpeningModule(shell::ui::Application& app) {
    app.modules().entry("IMP33", [&app](shell::Program&, std::string_view) {
        auto* w = new FrmAnular(classlib::ui::servicesOf(app), app.mainWindow());
        w->propose();
        showModal(app, "frmanular", w);
    });
    app.modules().entry("IMP42", [&app](shell::Program&, std::string_view) {
        showModal(app, "frmreporfac",
                  new FrmReporFac(classlib::ui::servicesOf(app), app.mainWindow()));
    });
    app.modules().entry("IMP14",
                        [](shell::Program& program, std::string_view) { traerSaldos(program); });
    // Modeless: the clerk may keep it open while working elsewhere.
    app.modules().entry("IMP56", [&app](shell::Program&, std::string_view) {
        // An open capture window is brought to the front instead of creating a second one, so what
        // has been entered in it stays.
        if (QWidget* open = app.screens().find("frmcaptusaldo")) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* w = new FrmCaptuSaldo(classlib::ui::servicesOf(app), app.mainWindow());
        w->setAttribute(Qt::WA_DeleteOnClose);
        app.screens().add("frmcaptusaldo", w);
        w->show();
    });
}

}  // namespace billing::ui
