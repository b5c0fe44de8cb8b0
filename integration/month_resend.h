#pragma once
// Re-sending a month to the suite's accounting, the procedures `ReIntegrar`, `Reintegrar_parcial`,
// `_ReIntegrar` and `Integrar` of the library `procedimientos`, run by name from the
// special-process console, which leaves the month typed in `xmes` ("03"); the year is the
// working year `g_periodo`.
//
//   ReIntegrar          the whole month again: this system's lines of the month file marked
//                       deleted and the month's ledger rows staged, in one transaction, then
//                       handed to the transfer program;
//   Reintegrar_parcial  only what the accounting lacks, as the console program finds it;
//                       nothing is deleted;
//   _ReIntegrar         the older way: the rebuilt lines written straight into the month file,
//                       with the marks, in one transaction;
//   Integrar            the comparison of the month file with the ledger; changes nothing.
//
// Nothing is deleted before it can be rebuilt: before any mark the transfer program must be in
// the program folder, the staging tables must hold no line of another posting, and every voucher
// of the month must balance. A transfer that fails leaves the month as it was. No message is
// shown while the staging tables are held.

#include <chrono>
#include <string>

namespace shell {
class Program;
class ModuleRegistry;
}  // namespace shell

namespace integration {

class MonthResend {
  public:
    explicit MonthResend(shell::Program& program);

    void ReIntegrar();
    void Reintegrar_parcial();
    void ReIntegrarDirecto();  // `_ReIntegrar`
    void Integrar();

    // How long the console program is waited for.
    std::chrono::milliseconds flagWait = std::chrono::minutes(10);

    // What the last re-send through the staging table did, and in how long (seconds): the rows
    // read and their lines built and checked; the marks and lines committed; the transfer and the
    // emptying.
    struct Timings {
        size_t rows = 0, lines = 0;
        double read = 0, staged = 0, handedOver = 0;
    };
    Timings last;

  private:
    bool transferProgramThere(const std::string& mm);
    void resendStaged(const std::string& mm, bool fromConsole);

    shell::Program& program_;
};

// The four procedures in `procedimientos`, with the previous-year recoding (recoding.h) and the
// budget-code upkeep (budget_update.h); and the movement module's `IMP37` (debt_exchange.h).
void registerModule(shell::ModuleRegistry& modules, shell::Program& program);

}  // namespace integration
