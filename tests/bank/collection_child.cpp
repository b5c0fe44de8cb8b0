// A workstation applying a bank file, for the two-workstation and crash tests:
//   collection_child <program folder> <data name> <bank file>
// The file is read by the component's own reader; the deposit proposed is taken, a partly
// applied file is applied on, every confirmation accepted. The folder's parameters are those of
// the bank tests' folder. Exits 0 when the run ended, 1 on an error.

#include <iostream>

#include "bank/collection_run.h"
#include "desk/scripted_ui.h"
#include "shell/program.h"
#include "suite/bridge.h"

namespace {

struct TakeProposed : bank::DepositPrompt {
    std::optional<bank::DepositAnswer> ask(const classlib::PickList&, bool,
                                           const bank::DepositAnswer& p) override {
        return p;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    using xbase::Date;
    desk::ScriptedUi ui;
    for (int i = 0; i < 4; ++i) ui.answer(desk::Answer::Yes);
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[1], argv[2]);
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_origen", std::string("Predial"));
    program.set("g_fecha", Date::fromYmd(2015, 6, 15));
    program.set("g_periodo", std::string("2015"));
    program.set("g_prefusua", std::string("BC"));
    auto p = program.parameters();
    p.redgnral = 0;
    p.redlqdar = 0;
    p.fechaliq = 2;
    p.liqinteres = 2;
    p.autodesc = 2;
    p.sobta = 1;
    program.setParameters(p);
    program.clock = [] {
        return xbase::expr::ClockReading{Date::fromYmd(2015, 6, 15), 10 * 3600000};
    };
    program.g_oapp_com = std::make_unique<suite::NativeBridge>();
    try {
        TakeProposed prompt;
        bank::recaudo_bancos(program, argv[3], prompt,
                             [](payments::PostingConfirmation& c) { c.aceptar(); });
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    for (const auto& m : ui.messages()) std::cout << m.text << "\n";
    return 0;
}
