// Builds the demonstration data folder: make_demo <program folder> <data-folder name>. The
// office suite's part (its reference tables) is laid down first, then the
// system's own start-up creates the tables by its set-up pass.

#include <filesystem>
#include <iostream>

#include "app/text_ui.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "suite/bridge.h"
#include "suite/reference_tables.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uso: make_demo <carpeta del programa> <carpeta de datos>\n";
        return 2;
    }
    std::filesystem::path program = argv[1];
    std::string name = argv[2];
    std::filesystem::create_directories(program / name);

    app::TextUi ui;
    shell::Program state(ui);
    shell::StartupOptions options;
    options.programFolder = program;
    options.arguments = {name};
    options.createBridge = [] { return std::make_unique<suite::NativeBridge>(); };
    options.prepareDataFolder = suite::placeReferenceTables;
    return shell::Varzo_app(state, options).ready ? 0 : 1;
}
