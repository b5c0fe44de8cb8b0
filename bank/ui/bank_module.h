#pragma once
// The bank collection's menu entry: Procesos > "Reacudo Banco" opens the collection screen
// `pagosbancos` (bank/ui/pagosbancos.h).

namespace shell::ui {
class Application;
}

namespace bank::ui {

void registerModule(shell::ui::Application& app);

}  // namespace bank::ui
