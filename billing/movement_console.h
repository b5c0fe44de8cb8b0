#pragma once
// The movement module's own console-bridge call `Formato_py`, which its screens (the payments
// screen in its three modes) prefer to the shared FORMATO_PY while they are open, and which the
// debt-to-cancellation exchange uses. It always starts KVCONSE.EXE (never the debug variant)
// from the program folder without waiting, with the script, "ejecutar", the program folder
// without its trailing separator, the data-folder name and the words of the argument text, as a
// list (no shell sees them); the data folder stays the current folder. The result is 0.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/console_bridge.h"

namespace shell {
class Program;
}

namespace billing {

// The arguments KVCONSE.EXE is given, in their order.
std::vector<std::string> formatoPyArguments(shell::Program& program, std::string_view script,
                                            std::string_view arguments);
// The command line as the console program reads it: the same, separated by single blanks, the
// argument text as it stands (so a text that begins with a blank leaves two after the
// data-folder name).
std::string formatoPyCommandLine(shell::Program& program, std::string_view script,
                                 std::string_view arguments);

// `Formato_py`: an argument text that is missing (or not text, for the callers of the shared
// procedure) counts as empty. A console program that cannot be started is told to the user.
int Formato_py(shell::Program& program, std::string_view script,
               std::optional<std::string_view> arguments = std::nullopt);
// The same start, saying nothing: whether the console program started, and why not into
// `why` (for a caller that holds locks and tells the user once it has let them go).
bool startFormatoPy(shell::Program& program, std::string_view script, std::string_view arguments,
                    std::string* why = nullptr);

// The call for shell::ConsoleBridgeScope: the shared procedure's debug flag has no effect.
shell::ConsoleBridgeScope::Call movementConsoleBridge();

}  // namespace billing
