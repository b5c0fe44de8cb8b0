/*
 * Gives the look-up protocol's program-wide values their empty starting state, and bundles the
 * application's program, interaction seam and screen registry for the windows that need them.
 */
#include "classlib/ui/classlib_module.h"

#include "shell/program.h"
#include "shell/ui/application.h"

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

}  // namespace classlib::ui
