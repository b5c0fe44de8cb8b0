// Impuesto Predial: the program's main, `Varzo_app`. Started from the program folder with the
// data-folder name as its first argument; a second argument forces the table set-up pass.
// `impuesto_predial --desbloquear USUARIO [CARPETA]` clears a user's lock and ends;
// `impuesto_predial --clave-supervisor [CARPETA]` sets the payments screen's override code.

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/modules.h"
#include "app/supervisor_code.h"
#include "app/text_ui.h"
#include "desk/forms.h"
#include "desk/qt_ui.h"
#include "platform/launcher.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "shell/ui/application.h"
#include "shell/unexpected.h"
#include "shell/users.h"
#include "suite/bridge.h"
#include "suite/reference_tables.h"

namespace {
bool hasDisplay() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
           std::getenv("QT_QPA_PLATFORM");
}
}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path programFolder =
        std::filesystem::canonical("/proc/self/exe").parent_path();
    if (argc >= 2 && std::string(argv[1]) == "--desbloquear") {
        shell::UnlockResult r =
            shell::unlockUser(programFolder, argc >= 3 ? argv[2] : "", argc >= 4 ? argv[3] : "");
        std::printf("%s\n", r.text.c_str());
        return r.status;
    }
    if (argc >= 2 && std::string(argv[1]) == "--clave-supervisor")
        return app::setSupervisorCode(programFolder, argc >= 3 ? argv[2] : "");
    // The messages of start-up show in windows when there is a screen, on the terminal otherwise.
    std::unique_ptr<desk::GuardedApplication> qt;
    std::unique_ptr<desk::Ui> ui;
    if (hasDisplay()) {
        qt = std::make_unique<desk::GuardedApplication>(argc, argv);
        desk::useSpanish();
        ui = std::make_unique<desk::QtUi>();
    } else {
        ui = std::make_unique<app::TextUi>();
    }
    shell::Program program(*ui);
    // Whatever a screen, a timer or an event lets out stops that operation, not the run.
    if (qt)
        qt->onUnexpected = [&program](const std::string& where, const std::string& message) {
            // Called inside the handler's catch, so the exception itself is still at hand.
            shell::reportUnexpected(program, {where.empty() ? "Pantalla" : where, ""}, message,
                                    std::current_exception());
        };
    platform::ProcessLauncher launcher;
    program.launcher = &launcher;

    shell::StartupOptions options;
    // The program folder is the one that holds the executable, as the installation has it.
    options.programFolder = programFolder;
    options.arguments.assign(argv + 1, argv + argc);
    options.createBridge = [] { return std::make_unique<suite::NativeBridge>(); };
    options.prepareDataFolder = suite::placeReferenceTables;
    if (!qt && ::isatty(0)) options.chooseDataFolder = app::chooseOnTerminal;

    shell::StartupResult r = shell::Varzo_app(program, options);
    if (!r.ready) return r.exitCode;
    // Tables, settings files and month files named without a path live in the data folder.
    if (::chdir(program.g_camino().c_str()) != 0) return 1;
    std::fprintf(stderr, "%s: %s, prefijo %s\n", program.text("g_titulo").c_str(),
                 program.text("g_empresa").c_str(), program.text("g_prefusua").c_str());
    // Start-up ends here: the application object takes the run to its end.
    shell::ui::Application goApp(program, *ui, r.templates);
    app::registerModules(goApp);
    if (!goApp.prepare() || !goApp.show()) return 1;
    return 0;
}
