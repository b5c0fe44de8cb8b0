// Builds the demonstration data folder:
//   make_demo <program folder> <data-folder name> [--grande [properties]].
// The office suite's part (its reference tables) is laid down first, then the system's own start-up
// creates the tables by its set-up pass; then the municipality's register (a few hundred
// properties, or 100000 with --grande for the benchmarks, or as many as given), its concepts and
// parameter tables are laid in; last, the suite opens the twelve months of the year, so that
// postings find their month files.

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/demo_data.h"
#include "app/demo_register.h"
#include "app/text_ui.h"
#include "shell/program.h"
#include "shell/startup.h"
#include "suite/bridge.h"
#include "suite/month_files.h"
#include "suite/reference_tables.h"

int main(int argc, char** argv) {
    const bool large = (argc == 4 || argc == 5) && std::string(argv[3]) == "--grande";
    int properties = large ? 100000 : 300;
    if (large && argc == 5) properties = std::atoi(argv[4]);
    if ((argc != 3 && !large) || properties <= 0) {
        std::cerr
            << "uso: make_demo <carpeta del programa> <carpeta de datos> [--grande [predios]]\n";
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
    if (!shell::Varzo_app(state, options).ready) return 1;
    // The folder's name ends in the fiscal year's two digits.
    int year = 2000;
    if (name.size() >= 2 && std::isdigit(static_cast<unsigned char>(name[name.size() - 2])) &&
        std::isdigit(static_cast<unsigned char>(name.back())))
        year += std::stoi(name.substr(name.size() - 2));
    try {
        app::fillDemoParameters(program / name, year);
        app::makeDemoRegister(program / name, properties, year);
        if (!large) app::fillDemoPayments(program / name, year);
    } catch (const std::exception& e) {
        std::cerr << "make_demo: " << e.what() << "\n";
        return 1;
    }
    for (int month = 1; month <= 12; ++month)
        suite::openMonth(program, program / name, suite::twoDigitMonth(month),
                         suite::flavourOf(state.text("g_versionnuv")));
    return 0;
}
