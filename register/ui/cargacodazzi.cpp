/*
 * Ties the menu procedure name cargacodazzi to the load routine, which gets the running program as
 * argument.
 */
#include "register/ui/cargacodazzi.h"

#include "register/cadastral_load.h"
#include "shell/ui/application.h"

namespace reg::ui {

void registerCargacodazzi(shell::ui::Application& app) {
    app.modules().menuProcedure("cargacodazzi",
                                [](shell::Program& program) { reg::cargacodazzi(program); });
}

}  // namespace reg::ui
