// A workstation that re-sends a month, for the kill tests:
//   integration_child reintegrar <program folder> <data name> <mm> <year>
// runs ReIntegrar for month <mm> of working year <year>; messages go to the standard error.

#include <iostream>
#include <string>

#include "app/text_ui.h"
#include "integration/month_resend.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (argc != 6 || std::string(argv[1]) != "reintegrar") return 2;
    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[2], argv[3]);
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_origen", std::string("Predial"));
    program.set("xmes", std::string(argv[4]));
    program.set("g_periodo", std::string(argv[5]));
    try {
        integration::MonthResend(program).ReIntegrar();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
