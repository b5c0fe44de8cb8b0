#pragma once
// Starting the suite's console program (`FORMATO_PY`) and waiting, within a bound, for the flag
// file a console template writes last.

#include <chrono>
#include <filesystem>
#include <functional>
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

// The call the shared procedure FORMATO_PY makes now: the module's own variant while a screen of
// that module has installed it, else the shared FORMATO_PY above. Returns 0.
int callConsoleBridge(Program& program, std::string_view script, std::string_view arguments,
                      bool debug = false);
// The same for callers that need to know whether the console program started (a failure is
// reported by the call in force).
bool startConsoleBridge(Program& program, std::string_view script, std::string_view arguments,
                        bool debug = false);

// Installs a module's console-bridge call for as long as it lives (a screen holds one while it
// is open); the call that was in force before comes back when it goes, also when an error
// unwinds the screen.
class ConsoleBridgeScope {
  public:
    // Returns whether the console program started.
    using Call =
        std::function<bool(Program&, std::string_view script, std::string_view arguments, bool)>;
    ConsoleBridgeScope(Program& program, Call call);
    ~ConsoleBridgeScope();
    ConsoleBridgeScope(const ConsoleBridgeScope&) = delete;
    ConsoleBridgeScope& operator=(const ConsoleBridgeScope&) = delete;

  private:
    Program& program_;
    Call previous_;
};

// Waits until `flag` exists, at most `bound`. On time-out tells the user what did not arrive
// (`what` names the exchange) and returns false.
bool waitForFlagFile(Program& program, const std::filesystem::path& flag,
                     std::chrono::milliseconds bound, std::string_view what);
// The wait alone, saying nothing, for callers that must let their locks go before the time-out
// is told; and what waitForFlagFile says then.
bool flagArrived(const std::filesystem::path& flag, std::chrono::milliseconds bound);
std::string flagTimeoutText(const std::filesystem::path& flag, std::chrono::milliseconds bound,
                            std::string_view what);

}  // namespace shell
