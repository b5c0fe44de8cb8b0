// Impuesto Predial: the program's main, `Varzo_app`. Started from the program folder with the
// data-folder name as its first argument; a second argument forces the table set-up pass.

#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/modules.h"
#include "app/text_ui.h"
#include "desk/qt_ui.h"
#include "platform/launcher.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "shell/ui/application.h"
#include "suite/bridge.h"
#include "suite/reference_tables.h"

namespace {
bool hasDisplay() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
           std::getenv("QT_QPA_PLATFORM");
}
}  // namespace

int main(int argc, char** argv) {
    // The messages of start-up show in windows when there is a screen, on the terminal otherwise.
    std::unique_ptr<QApplication> qt;
    std::unique_ptr<desk::Ui> ui;
    if (hasDisplay()) {
        qt = std::make_unique<QApplication>(argc, argv);
        ui = std::make_unique<desk::QtUi>();
    } else {
        ui = std::make_unique<app::TextUi>();
    }
    shell::Program program(*ui);
    platform::ProcessLauncher launcher;
    program.launcher = &launcher;

    shell::StartupOptions options;
    // The program folder is the one that holds the executable, as the installation has it.
    options.programFolder = std::filesystem::canonical("/proc/self/exe").parent_path();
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
