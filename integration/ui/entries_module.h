#pragma once
// The accounting integration's entry screens in a run: "Borrar asientos" (IMP58), "Guardar
// asientos" (IMP59) and the audit screen `frmauditoria` of the menu, each modeless.

namespace shell::ui {
class Application;
}

namespace integration::ui {

void registerEntriesModule(shell::ui::Application& app);

}  // namespace integration::ui
