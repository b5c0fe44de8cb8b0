#pragma once
// The property register window in a run: Fichas > "Predios" and the toolbar's "Predios"
// (IMP21) open `frmfichas`.

namespace shell::ui {
class Application;
}

namespace reg::ui {

void registerFichasModule(shell::ui::Application& app);

}  // namespace reg::ui
