#include "billing/movement_console.h"

#include "platform/folders.h"
#include "platform/launcher.h"
#include "shell/program.h"

namespace billing {

namespace fs = std::filesystem;

namespace {

// The program folder without its trailing separator.
std::string programFolderText(shell::Program& program) {
    std::string folder = program.programFolder().string();
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

}  // namespace

std::vector<std::string> formatoPyArguments(shell::Program& program, std::string_view script,
                                            std::string_view arguments) {
    std::vector<std::string> out = {std::string(script), "ejecutar", programFolderText(program),
                                    program.g__camino()};
    for (auto& word : shell::splitCommandLine(arguments)) out.push_back(std::move(word));
    return out;
}

std::string formatoPyCommandLine(shell::Program& program, std::string_view script,
                                 std::string_view arguments) {
    return std::string(script) + " ejecutar " + programFolderText(program) + " " +
           program.g__camino() + " " + std::string(arguments);
}

bool startFormatoPy(shell::Program& program, std::string_view script, std::string_view arguments,
                    std::string* why) {
    const std::string folder = programFolderText(program);
    platform::LaunchRequest request;
    request.wait = false;
    request.program = platform::resolveInFolder(fs::path(folder), "KVCONSE.EXE");
    request.workingFolder = folder;
    request.arguments = formatoPyArguments(program, script, arguments);
    platform::ProcessLauncher processes;
    platform::Launcher& launcher = program.launcher ? *program.launcher : processes;
    platform::LaunchResult started = launcher.start(request);
    if (!started.started && why)
        *why =
            "No se pudo iniciar KVCONSE.EXE (" + request.program.string() + "): " + started.error;
    return started.started;
}

namespace {

bool startOrSay(shell::Program& program, std::string_view script, std::string_view arguments) {
    std::string why;
    if (startFormatoPy(program, script, arguments, &why)) return true;
    program.ui().message({why, desk::kTitle, desk::Icon::Stop});
    return false;
}

}  // namespace

int Formato_py(shell::Program& program, std::string_view script,
               std::optional<std::string_view> arguments) {
    startOrSay(program, script, arguments.value_or(""));
    return 0;
}

shell::ConsoleBridgeScope::Call movementConsoleBridge() {
    return [](shell::Program& program, std::string_view script, std::string_view arguments, bool) {
        return startOrSay(program, script, arguments);
    };
}

}  // namespace billing
