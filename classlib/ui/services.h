#pragma once
// What the class library's windows need of the run: the program-wide values (the look-up
// protocol among them), the interaction seam, and the registry of open screens through which a
// look-up writes into its opener. `runModal` shows a modal window and returns once it has
// closed; left empty it is QDialog::exec. Tests put a script there that works the window (picks
// a row, presses a key) instead of waiting for a user.

#include <QDialog>
#include <functional>

#include "classlib/protocol.h"
#include "desk/screen_registry.h"
#include "desk/ui.h"

namespace shell {
class Program;
}

namespace classlib::ui {

struct Services {
    shell::Program& program;
    desk::Ui& ui;
    desk::ScreenRegistry& screens;
    std::function<void(QDialog&)> runModal;

    Protocol protocol() const { return Protocol(program); }
    void showModal(QDialog& dialog) const {
        if (runModal)
            runModal(dialog);
        else
            dialog.exec();
    }
};

}  // namespace classlib::ui
