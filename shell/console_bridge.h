#pragma once
// Starting the suite's console program (`FORMATO_PY`) and waiting, within a bound, for the flag
// file a console template writes last.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class Program;

// Splits an argument text into arguments as the console program's command line is read:
// blanks separate, double quotes group and are removed.
std::vector<std::string> splitCommandLine(std::string_view text);

// Starts KVCONSE.EXE (KVCONSE_DEBUG.EXE when `debug`) from the program folder with the script,
// "ejecutar", the program folder with its trailing separator, the data-folder name and the
// argument text. Returns 0. A console program that cannot be started is reported to the user.
int FORMATO_PY(Program& program, std::string_view script, std::string_view arguments = {},
               bool debug = false);
// The same, telling whether the console program started (a failure is reported as above).
bool startConsole(Program& program, std::string_view script, std::string_view arguments = {},
                  bool debug = false);

// Waits until `flag` exists, at most `bound`. On time-out tells the user what did not arrive
// (`what` names the exchange) and returns false.
bool waitForFlagFile(Program& program, const std::filesystem::path& flag,
                     std::chrono::milliseconds bound, std::string_view what);

}  // namespace shell
