// A workstation for the kill tests:
//   integration_child reintegrar <program folder> <data name> <mm> <year>
// runs ReIntegrar for month <mm> of working year <year>; messages go to the standard error.
//   integration_child cierre <program folder> <data name> <year> <k>
// runs the year-end closing, answering Yes to its questions; with k > 0 it dies at the k-th
// step of the renames of the files it wrote beside their targets (the record, then each file).

#include <unistd.h>

#include <iostream>
#include <string>

#include "app/text_ui.h"
#include "desk/scripted_ui.h"
#include "integration/month_resend.h"
#include "integration/year_closing.h"
#include "shell/program.h"
#include "xbase/transaction.h"

namespace {

int closing(char** argv) {
    desk::ScriptedUi ui;
    ui.answer(desk::Answer::Yes);
    ui.answer(desk::Answer::Yes);
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[2], argv[3]);
    program.set("g_periodo", std::string(argv[4]));
    const long k = std::stol(argv[5]);
    static long renames = 0;
    if (k > 0)
        xbase::Transaction::setStepHook([k](xbase::Transaction::Step step, size_t) {
            if (step == xbase::Transaction::Step::RebuildRenamed && ++renames == k) ::_exit(9);
        });
    integration::YearClosing run(program);
    run.stepDelay = std::chrono::milliseconds(0);
    auto outcome = run.aceptar();
    for (const auto& m : ui.messages()) std::cerr << m.text << "\n";
    return outcome == integration::YearClosing::Outcome::Closed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "cierre") return closing(argv);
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
