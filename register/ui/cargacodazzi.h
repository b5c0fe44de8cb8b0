#pragma once
// The cadastral load `cargacodazzi` on the menu: it runs without a window of its own (a file
// dialog, then messages), under "Cierre del Ejercicio" of Generalidades and Procesos.

namespace shell::ui {
class Application;
}

namespace reg::ui {

void registerCargacodazzi(shell::ui::Application& app);

}  // namespace reg::ui
