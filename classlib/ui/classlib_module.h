#pragma once
// What the class library brings to a run: the look-up protocol's program-wide values, declared
// empty so stored texts and the command language can read them before any look-up ran, and the
// services its windows need, taken from the application object by the screens that open them.
// The class library has no module code, menu entry or procedure of its own.

#include <QWidget>

#include "classlib/ui/services.h"
#include "desk/screen_registry.h"

namespace shell::ui {
class Application;
}

namespace classlib::ui {

void registerModule(shell::ui::Application& app);

// The run's program, interaction seam and registry of open screens, for the look-ups and
// dialogs a screen opens; modal windows run their own event loop.
Services servicesOf(shell::ui::Application& app);

// A modeless screen under its program-wide `name`: raised when already open, else made over the
// run's services with `parent`, registered and shown; it is deleted when it closes.
template <typename Screen>
void openModeless(const Services& services, QWidget* parent, const char* name) {
    if (QWidget* open = services.screens.find(name)) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* w = new Screen(services, parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    services.screens.add(name, w);
    w->show();
}

}  // namespace classlib::ui
