#pragma once
// The main menu `Varzo_main` and the toolbar as data: pads, the bars of each popup numbered from
// 1, what each bar does, and which user right governs which bar and toolbar button. The screens
// build their widgets from these tables, and the tests check the tables and the widgets alike.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class MenuAction {
    Dispatch,     // callmodulo with `target` as the module code
    Form,         // opens the form `target` under that program-wide name
    Submenu,      // opens the popup `target`
    Procedure,    // runs the procedure `target` with no arguments
    Maintenance,  // the clean-up of working files
    Exit          // the end of the run
};

struct MenuBar {
    std::string popup;
    int number = 0;
    std::string caption;
    char hotLetter = 0;  // 0: none
    std::string statusText;
    MenuAction action = MenuAction::Dispatch;
    std::string target;
};

struct MenuPad {
    std::string caption;
    std::string popup;
    char key = 0;  // Alt+key
};

const std::vector<MenuPad>& mainMenuPads();
// The bars of one popup in order; empty for an unknown popup.
std::vector<MenuBar> menuBars(std::string_view popup);
const std::vector<MenuBar>& allMenuBars();

// The sixteen rights of a user, in the field order of IPPASSWO.
struct RightDef {
    std::string field;
    std::string page;     // the page of the users-and-rights screen
    std::string caption;  // its check box
};
const std::vector<RightDef>& rightDefs();
inline constexpr int kRightCount = 16;
using Rights = std::array<bool, kRightCount>;
int rightIndex(std::string_view field);  // -1 when not a right

// The bars a right governs, as (popup, number).
struct BarRef {
    std::string popup;
    int number = 0;
    friend bool operator==(const BarRef&, const BarRef&) = default;
};
std::vector<BarRef> barsGovernedBy(std::string_view right);
// The right that governs a bar; empty when every logged-in user may use it.
std::string rightOfBar(std::string_view popup, int number);
// Whether a bar is usable under `rights`; a bar inside an unusable submenu is unusable too.
bool barEnabled(std::string_view popup, int number, const Rights& rights);

// Whether a module code may be dispatched under `rights`: some menu bar that sends it is usable.
// A code no bar sends is open to every user logged in.
bool moduleEnabled(std::string_view code, const Rights& rights);
// The caption of the first bar that sends a module code; the code itself when none does.
std::string moduleCaption(std::string_view code);

// The toolbar's picture buttons and the bar each repeats.
struct ToolbarButton {
    std::string tooltip;
    std::string code;  // the module it dispatches
    BarRef bar;
};
const std::vector<ToolbarButton>& toolbarButtons();

}  // namespace shell
