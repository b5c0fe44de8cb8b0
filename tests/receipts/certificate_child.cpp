// A second workstation on the certificate's data folder:
//   certificate_child <program folder> <data name> take <n>   takes n numbers, one a line
//   certificate_child <program folder> <data name> <step>     the certificate of A0001, Yes
// step: "rows" (every row and line written, nothing committed), "commit" (committed, not yet
// handed over) or "none" (to its end); the process kills itself there. The transfer step is the
// program folder's transfer program's to take. Exits 0 when the run ends, 1 on an error.

#include <signal.h>

#include <iostream>
#include <string>

#include "desk/scripted_ui.h"
#include "receipts/certificate.h"
#include "receipts/certificate_pool.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[3];
    desk::ScriptedUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[1], argv[2]);
    try {
        if (mode == "take") {
            const int n = argc > 4 ? std::stoi(argv[4]) : 1;
            for (int i = 0; i < n; ++i)
                std::cout << receipts::elconsecutivo(program.dataFolder()) << '\n';
            return 0;
        }
        program.set("g_versionnuv", std::string("WIN"));
        program.set("g_origen", std::string("Predial"));
        program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
        program.set("g_periodo", std::string("2015"));
        program.clock = [] {
            return xbase::expr::ClockReading{xbase::Date::fromYmd(2015, 3, 10), 10 * 3600000};
        };
        receipts::Certificate certificate(program);
        auto die = [] { ::raise(SIGKILL); };
        if (mode == "rows") certificate.beforeCommit = die;
        if (mode == "commit") certificate.afterCommit = die;
        ui.answer(desk::Answer::Yes);
        const auto r = certificate.aceptar({"A0001", "", "MODELO"});
        return r == receipts::Certificate::Result::Printed ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
