#include "shell/console_bridge.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "shell/files.h"
#include "shell/program.h"

extern char** environ;

namespace shell {

namespace fs = std::filesystem;

bool ProcessLauncher::start(const LaunchRequest& request, std::string& error) {
    std::vector<std::string> args;
    args.push_back(request.program.string());
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!request.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    pid_t pid = 0;
    int rc = posix_spawn(&pid, request.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = std::strerror(rc);
        return false;
    }
    // Not waited for: a detached reaper keeps the ended child from lingering.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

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
    // The program folder is the data folder's path less the data-folder name.
    std::string camino = program.g_camino();
    std::string name = program.g__camino();
    std::string programFolder =
        camino.substr(0, camino.size() - std::min(name.size(), camino.size()));
    std::string dataName = camino.substr(programFolder.size());
    const char* exe = debug ? "KVCONSE_DEBUG.EXE" : "KVCONSE.EXE";

    LaunchRequest request;
    request.program = resolveInFolder(fs::path(programFolder), exe);
    request.workingFolder = programFolder;
    request.arguments = {std::string(script), "ejecutar", programFolder, dataName};
    for (auto& a : splitCommandLine(arguments)) request.arguments.push_back(a);

    ProcessLauncher processes;
    Launcher& launcher = program.launcher ? *program.launcher : processes;
    std::string error;
    if (!launcher.start(request, error))
        program.ui().message({std::string("No se pudo iniciar ") + exe + " (" +
                                  request.program.string() + "): " + error,
                              kTitle, Icon::Stop});
    return 0;
}

bool waitForFlagFile(Program& program, const fs::path& flag, std::chrono::milliseconds bound,
                     std::string_view what) {
    auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (existsInFolder(flag.parent_path(), flag.filename().string())) return true;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bound).count();
    program.ui().message({"El programa de consola no terminó " + std::string(what) +
                              ": el archivo " + flag.string() + " no apareció en " +
                              std::to_string(seconds) + " segundos.",
                          kTitle, Icon::Exclamation});
    return false;
}

}  // namespace shell
