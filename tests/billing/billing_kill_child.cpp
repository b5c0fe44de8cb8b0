// A workstation that bills by ranges and is killed at one step of the posting:
//   billing_kill_child <program folder> <data name> <step>
// step: "rows" (every property's rows but the last's written, none committed), "commit" (the first
// property committed on its own), "done" (the hand-over over, the end message up), or "none"
// (the run to its end). The transfer step is the program folder's transfer program's to take.
// Exits 0 when the run ends, 1 on an error.

#include <signal.h>

#include <iostream>
#include <string>

#include "billing/range_billing.h"
#include "desk/scripted_ui.h"
#include "shell/program.h"

namespace {

void die() {
    ::raise(SIGKILL);
}

// Dies where the step says; answers everything else as the recording Ui does.
class KillingUi : public desk::ScriptedUi {
  public:
    explicit KillingUi(std::string step) : step_(std::move(step)) {}

    desk::Answer message(const desk::Message& m) override {
        if (step_ == "done" && m.text == "Movimiento Integrado") die();
        return desk::ScriptedUi::message(m);
    }

    std::unique_ptr<desk::ProgressWindow> progress(std::string_view title, int count) override {
        class Killing : public desk::ProgressWindow {
          public:
            explicit Killing(int last) : last_(last) {}
            // Shown as the last property begins.
            void step(int done, std::string_view) override {
                if (done == last_) die();
            }

          private:
            int last_;
        };
        desk::ScriptedUi::progress(title, count);
        return std::make_unique<Killing>(step_ == "rows" && count > 1 ? count : -1);
    }

  private:
    std::string step_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string step = argv[3];
    KillingUi ui(step);
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[1], argv[2]);
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_origen", std::string("Predial"));
    program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
    program.set("g_periodo", std::string("2015"));
    program.user = "CAJERO1";
    program.workstation = "CAJA1";
    program.clock = [] {
        return xbase::expr::ClockReading{xbase::Date::fromYmd(2015, 3, 10), 10 * 3600000};
    };
    try {
        billing::RangeBilling run(program);
        if (step == "commit") {
            run.batch = 1;
            run.afterCommit = [](int billed) {
                if (billed == 1) die();
            };
        }
        billing::RangeRequest request;
        request.year = "2015";
        request.proceso = xbase::Date::fromYmd(2015, 3, 10);
        run.run(request);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
