#include "classlib/ui/classlib_module.h"

#include "shell/program.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"

namespace classlib::ui {

void registerModule(shell::ui::Application& app) {
    Protocol p(app.program());
    p.setF4de("");
    p.setGridcolumna("");
    p.setF4(false);
    p.setF4concepto(false);
    p.setNomformulario("");
    p.setLoquelleva("");
    p.setLaposicion(0);
    p.setElcodigo("");
    p.setTtalrecibido(0);
    p.setCuotas(0);
}

Services servicesOf(shell::ui::Application& app) {
    return Services{app.program(), app.ui(), app.screens(), {}};
}

void openModeless(shell::ui::Application& app, const char* name,
                  const std::function<QDialog*(const Services&, QWidget* parent)>& make) {
    if (QWidget* open = app.screens().find(name)) {
        open->raise();
        open->activateWindow();
        return;
    }
    QDialog* w = make(servicesOf(app), app.mainWindow());
    w->setAttribute(Qt::WA_DeleteOnClose);
    app.screens().add(name, w);
    w->show();
}

}  // namespace classlib::ui
