#pragma once
// What the class library brings to a run: the look-up protocol's program-wide values, declared
// empty so stored texts and the command language can read them before any look-up ran, and the
// services its windows need, taken from the application object by the screens that open them.
// The class library has no module code, menu entry or procedure of its own.

#include <functional>

#include "classlib/ui/services.h"

namespace shell::ui {
class Application;
}

namespace classlib::ui {

void registerModule(shell::ui::Application& app);

// The run's program, interaction seam and registry of open screens, for the look-ups and
// dialogs a screen opens; modal windows run their own event loop.
Services servicesOf(shell::ui::Application& app);

// A modeless screen under its program-wide `name`: raised when already open, else made by `make`
// (under the main window), deleted when it closes, registered and shown.
void openModeless(shell::ui::Application& app, const char* name,
                  const std::function<QDialog*(const Services&, QWidget* parent)>& make);
template <typename Screen>
void openModeless(shell::ui::Application& app, const char* name) {
    openModeless(app, name, [](const Services& s, QWidget* parent) -> QDialog* {
        return new Screen(s, parent);
    });
}

}  // namespace classlib::ui
