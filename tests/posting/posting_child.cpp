// A second workstation for the hold tests:
//   posting_child hold <program folder> <data name> <held flag> <released flag> <ms>
//     takes the hold, stages one line, commits, writes <held flag>, keeps the hold <ms>
//     milliseconds, writes <released flag> and lets the hold go.
//   posting_child post <program folder> <data name> <tag> <postings> <lines>
//     makes <postings> postings of <lines> lines each (DETALLE = tag), each transferred with the
//     program folder's transfer program and emptied.
//   posting_child handover <program folder> <data name> <tag> <lines> none|emptied
//     one posting of <lines> lines handed over for month 03 as billing does; with "emptied" the
//     process kills itself once the staged tables are emptied, before the hand-over ends.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "app/text_ui.h"
#include "posting/hand_over_record.h"
#include "posting/posting_session.h"
#include "shell/program.h"

namespace {

void stage(posting::PostingSession& s, const std::string& tag, int lines) {
    for (int i = 0; i < lines; ++i) {
        posting::AccountingLine& l = s.line(posting::Staged::Tracon);
        l.codigo = "130505";
        l.monto = i % 2 ? -100 : 100;
        l.detalle = tag;
        l.comproba = tag.substr(0, 8);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) return 2;
    std::string mode = argv[1];
    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[2], argv[3]);
    program.set("g_versionnuv", std::string("WIN"));
    try {
        if (mode == "hold") {
            posting::PostingSession s(program);
            stage(s, "HOLD", 2);
            s.commit();
            std::ofstream(argv[4]) << "held\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[6])));
            std::ofstream(argv[5]) << "released\n";
            return 0;
        }
        if (mode == "post" && argc == 7) {
            int postings = std::stoi(argv[5]), lines = std::stoi(argv[6]);
            for (int p = 0; p < postings; ++p) {
                posting::PostingSession s(program);
                stage(s, argv[4], lines);
                s.commit();
                posting::SuiteRun run =
                    s.handOver("03", posting::kPaymentEmpties,
                               {"Movimiento Integrado satisfactoriamente", desk::kTitle});
                if (run.kind != posting::SuiteRun::Kind::Done) return 3;
            }
            return 0;
        }
        if (mode == "handover" && argc == 7) {
            if (std::string(argv[6]) == "emptied")
                posting::setHandOverHook([](posting::HandOverStep step) {
                    if (step == posting::HandOverStep::Emptied) ::kill(::getpid(), SIGKILL);
                });
            posting::PostingSession s(program);
            stage(s, argv[4], std::stoi(argv[5]));
            s.commit();
            s.handOver("03", posting::kBillingEmpties, {"Movimiento Integrado", desk::kTitle});
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 2;
}
