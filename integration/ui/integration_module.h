#pragma once
// The accounting integration's screens in the module table: IMP16 the year-end closing
// (frmejercicio), IMP57 the budget-code update (frmactualiza), both modeless.

namespace shell::ui {
class Application;
}

namespace integration::ui {

void registerModule(shell::ui::Application& app);

}  // namespace integration::ui
