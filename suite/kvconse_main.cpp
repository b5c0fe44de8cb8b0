// The console program's stand-in, installed in the program folder as KVCONSE.EXE and
// KVCONSE_DEBUG.EXE.

#include <filesystem>
#include <string>
#include <vector>

#include "suite/console_templates.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return suite::runConsole(std::filesystem::path(argv[0]).filename().string(), args);
}
