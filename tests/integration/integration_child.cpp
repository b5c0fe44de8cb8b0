// A workstation that re-sends a month or posts a range straight into it, for the kill tests:
//   integration_child reintegrar <program folder> <data name> <mm> <year>
//       runs ReIntegrar for month <mm> of working year <year>;
//   integration_child guardar <program folder> <data name> <dd/mm/yyyy> <dd/mm/yyyy> <type>
//       runs "Guardar asientos" over the range for the voucher type ("NC" or "IN");
//   integration_child devolucion <program folder> <data name> <dd/mm/yyyy> <year>
//       runs the debt exchange IMP37 with that working date and working year;
//   integration_child facturar <program folder> <data name> <property code> <year>
//       bills the property for that year as individual billing saves it (one instalment);
//   integration_child cierre <program folder> <data name> <year> <k>
//       runs the year-end closing, answering Yes to its questions; with k > 0 it dies at the
//       k-th step of the renames of the files it wrote beside their targets (the record, then
//       each file);
//   integration_child proceso <program folder> <data name> <procedure> <year>
//       runs the maintenance procedure VIRALA or CIERRE for working year <year>;
//   integration_child compactar <program folder> <data name>
//       rebuilds the ledger's twelve budget-code columns (COMPACTAR).
// Messages go to the standard error. With IP_KILL_STEP set to a commit step ("JournalWritten",
// "FileApplied:2", ...) or a rebuild step ("RebuildWritten", "RebuildRenamed:1", ...) the process
// kills itself when it reaches that step.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/text_ui.h"
#include "billing/individual.h"
#include "desk/scripted_ui.h"
#include "integration/budget_update.h"
#include "integration/debt_exchange.h"
#include "integration/direct_posting.h"
#include "integration/maintenance.h"
#include "integration/month_resend.h"
#include "integration/year_closing.h"
#include "shell/program.h"
#include "xbase/transaction.h"

namespace {

xbase::Date dateArg(const char* text) {
    int d = 0, m = 0, y = 0;
    std::sscanf(text, "%d/%d/%d", &d, &m, &y);
    return xbase::Date::fromYmd(y, m, d);
}

void killAtStep(const std::string& spec) {
    using Step = xbase::Transaction::Step;
    const std::pair<const char*, Step> steps[] = {
        {"JournalPartlyWritten", Step::JournalPartlyWritten},
        {"JournalWritten", Step::JournalWritten},
        {"FileApplied", Step::FileApplied},
        {"Applied", Step::Applied},
        {"JournalRemoved", Step::JournalRemoved},
        {"RebuildWritten", Step::RebuildWritten},
        {"RebuildRenamed", Step::RebuildRenamed}};
    const std::string name = spec.substr(0, spec.find(':'));
    const size_t index =
        spec.find(':') == std::string::npos ? 0 : std::stoul(spec.substr(spec.find(':') + 1));
    for (const auto& [text, step] : steps)
        if (name == text)
            xbase::Transaction::setStepHook([step, index](Step s, size_t i) {
                if (s == step && i == index) ::raise(SIGKILL);
            });
}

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

int compacting(char** argv) {
    desk::ScriptedUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[2], argv[3]);
    const bool done = integration::COMPACTAR(program);
    for (const auto& m : ui.messages()) std::cerr << m.text << "\n";
    return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6 && argc != 7) return 2;
    const std::string verb = argv[1];
    if (verb == "cierre" && argc == 6) return closing(argv);
    if (const char* step = std::getenv("IP_KILL_STEP")) killAtStep(step);
    if (verb == "compactar" && argc == 4) return compacting(argv);
    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[2], argv[3]);
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_origen", std::string("Predial"));
    program.set("g_integrar", std::string("S"));
    try {
        if (verb == "devolucion" && argc == 6) {
            program.set("g_fecha", dateArg(argv[4]));
            program.set("g_periodo", std::string(argv[5]));
            auto outcome = integration::DebtExchange(program).IMP37();
            return outcome == integration::DebtExchange::Outcome::Exchanged ? 0 : 3;
        } else if (verb == "facturar" && argc == 6) {
            program.set("g_fecha", xbase::Date::fromYmd(std::stoi(argv[5]), 3, 10));
            program.set("g_periodo", std::string(argv[5]));
            billing::IndividualBilling b(program);
            if (b.pick(argv[4], argv[5]) != billing::IndividualBilling::Pick::Liquidated) return 3;
            auto dialog = [](const billing::DueDateRequest& r) {
                return std::optional<std::vector<std::string>>(
                    std::vector<std::string>(static_cast<size_t>(r.cuotas), "30/04/2015"));
            };
            auto saved = b.guardar(argv[5], program.date("g_fecha"), dialog);
            return saved == billing::IndividualBilling::Save::Saved ? 0 : 4;
        } else if (verb == "reintegrar" && argc == 6) {
            program.set("xmes", std::string(argv[4]));
            program.set("g_periodo", std::string(argv[5]));
            integration::MonthResend(program).ReIntegrar();
        } else if (verb == "proceso" && argc == 6) {
            program.set("g_periodo", std::string(argv[5]));
            const std::string name = argv[4];
            if (name == "VIRALA")
                integration::VIRALA(program);
            else if (name == "CIERRE")
                integration::CIERRE(program, std::chrono::milliseconds(0));
            else
                return 2;
        } else if (verb == "guardar" && argc == 7) {
            auto r = integration::DirectPosting(program).aceptar(
                {dateArg(argv[4]), dateArg(argv[5]), argv[6]});
            return r.done ? 0 : 3;
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
