#pragma once
// The reports' menu entries: each opens its screen under its program-wide name.

namespace shell::ui {
class Application;
}

namespace reports::ui {

void registerModule(shell::ui::Application& app);

}  // namespace reports::ui
