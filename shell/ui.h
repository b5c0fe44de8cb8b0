#pragma once
// The shell's names for the interaction seam of the desktop frame.

#include "desk/ui.h"

namespace shell {
using desk::Answer;
using desk::Buttons;
using desk::Icon;
using desk::kTitle;
using desk::Message;
using desk::Ui;
}  // namespace shell
