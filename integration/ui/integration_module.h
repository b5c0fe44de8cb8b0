#pragma once
// The accounting integration in a run: the procedures of `procedimientos` (the month re-sends,
// integration/month_resend.h), "Borrar asientos" (IMP58), "Guardar asientos" (IMP59) and the
// audit screen `frmauditoria` of the menu, each of the three modeless.

namespace shell::ui {
class Application;
}

namespace integration::ui {

void registerModule(shell::ui::Application& app);

}  // namespace integration::ui
