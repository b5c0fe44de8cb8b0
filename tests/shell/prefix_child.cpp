// Takes run prefixes from a data folder: prefix_child <program folder> <data name> <count>.
// Prints one prefix a line.

#include <cstdio>
#include <string>

#include "desk/scripted_ui.h"
#include "shell/funciones.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    desk::ScriptedUi ui;  // the prefix asks nothing
    shell::Program program(ui);
    program.setFolders(argv[1], argv[2]);
    for (int i = 0, n = std::stoi(argv[3]); i < n; ++i)
        std::printf("%s\n", shell::SIGPREFIJO(program).c_str());
    return 0;
}
