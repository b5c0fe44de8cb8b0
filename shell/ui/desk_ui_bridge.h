#pragma once
// The shell's message seam over the desktop frame's: the shell's core speaks shell::Ui, the
// screens hand it the desk::Ui of the run (Qt) or of a test (scripted).

#include "desk/ui.h"
#include "shell/ui.h"

namespace shell::ui {

class DeskUiBridge : public shell::Ui {
  public:
    explicit DeskUiBridge(desk::Ui& desk) : desk_(desk) {}
    shell::Answer message(const shell::Message& m) override {
        desk::Message d{m.text,
                        m.title,
                        static_cast<desk::Icon>(m.icon),
                        static_cast<desk::Buttons>(m.buttons),
                        static_cast<desk::Answer>(m.defaultButton),
                        m.timeoutMs};
        return static_cast<shell::Answer>(desk_.message(d));
    }
    desk::Ui& desk() { return desk_; }

  private:
    desk::Ui& desk_;
};

}  // namespace shell::ui
