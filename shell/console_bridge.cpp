#include "shell/console_bridge.h"

#include <thread>

#include "platform/folders.h"
#include "platform/launcher.h"
#include "shell/program.h"

namespace shell {

namespace fs = std::filesystem;

std::vector<std::string> splitCommandLine(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool inQuotes = false, any = false;
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if (c == ' ' && !inQuotes) {
            if (any) out.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) out.push_back(current);
    return out;
}

int FORMATO_PY(Program& program, std::string_view script, std::string_view arguments, bool debug) {
    startConsole(program, script, arguments, debug);
    return 0;
}

bool startConsole(Program& program, std::string_view script, std::string_view arguments,
                  bool debug) {
    // The program folder is the data folder's path less the data-folder name.
    std::string camino = program.g_camino();
    std::string name = program.g__camino();
    std::string programFolder =
        camino.substr(0, camino.size() - std::min(name.size(), camino.size()));
    std::string dataName = camino.substr(programFolder.size());
    const char* exe = debug ? "KVCONSE_DEBUG.EXE" : "KVCONSE.EXE";

    platform::LaunchRequest request;
    request.wait = false;
    request.program = platform::resolveInFolder(fs::path(programFolder), exe);
    request.workingFolder = programFolder;
    request.arguments = {std::string(script), "ejecutar", programFolder, dataName};
    for (auto& a : splitCommandLine(arguments)) request.arguments.push_back(a);

    platform::ProcessLauncher processes;
    platform::Launcher& launcher = program.launcher ? *program.launcher : processes;
    platform::LaunchResult started = launcher.start(request);
    if (!started.started)
        program.ui().message({std::string("No se pudo iniciar ") + exe + " (" +
                                  request.program.string() + "): " + started.error,
                              kTitle, Icon::Stop});
    return started.started;
}

int callConsoleBridge(Program& program, std::string_view script, std::string_view arguments,
                      bool debug) {
    startConsoleBridge(program, script, arguments, debug);
    return 0;
}

bool startConsoleBridge(Program& program, std::string_view script, std::string_view arguments,
                        bool debug) {
    if (program.consoleBridge) return program.consoleBridge(program, script, arguments, debug);
    return startConsole(program, script, arguments, debug);
}

ConsoleBridgeScope::ConsoleBridgeScope(Program& program, Call call)
    : program_(program), previous_(std::move(program.consoleBridge)) {
    program_.consoleBridge = std::move(call);
}

ConsoleBridgeScope::~ConsoleBridgeScope() {
    program_.consoleBridge = std::move(previous_);
}

bool flagArrived(const fs::path& flag, std::chrono::milliseconds bound) {
    auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (platform::findInFolder(flag.parent_path(), flag.filename().string())) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string flagTimeoutText(const fs::path& flag, std::chrono::milliseconds bound,
                            std::string_view what) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
    return "El programa de consola no terminó " + std::string(what) + ": el archivo " +
           flag.string() + " no apareció en " + std::to_string(seconds) + " segundos.";
}

bool waitForFlagFile(Program& program, const fs::path& flag, std::chrono::milliseconds bound,
                     std::string_view what) {
    if (flagArrived(flag, bound)) return true;
    program.ui().message({flagTimeoutText(flag, bound, what), kTitle, Icon::Exclamation});
    return false;
}

}  // namespace shell
