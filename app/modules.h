#pragma once
// The program's module list: every subsystem built into this program registers its module
// entries, screens and procedures here, one line each.

namespace shell::ui {
class Application;
}

namespace app {

void registerModules(shell::ui::Application& app);

}  // namespace app
