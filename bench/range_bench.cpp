// Billing by ranges over a large register: the demo maker's 100,000 properties, or as many as
// IP_BENCH_PROPERTIES says (three concepts, the ledger with its eight tags, the tables in shared
// use), every property on one instalment. Each property's ledger rows, staged lines, directory
// row and balances are committed whole.
//   IP_BENCH_PROPERTIES=300000 build-release/bench/range_bench [properties per commit]
// Prints the properties billed per second while the numbering lock was held, the time it was
// held, the whole run with the transfer of the lines to the suite's month file and the emptying,
// and the peak memory of the run and of the transfer program.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/text_ui.h"
#include "billing/range_billing.h"
#include "large_demo.h"
#include "shell/program.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int batch = argc > 1 ? std::stoi(argv[1]) : 0;  // 0: the billing's own
    const int year = 2026;
    const fs::path prog = largedemo::makeProgramFolder("range_bench");
    if (prog.empty()) return 1;
    const fs::path data = prog / "BENCH26";
    {
        auto mae = xbase::Table::open(data / "IPMAE.DBF", xbase::OpenMode::Exclusive);
        const int f = mae->fieldIndex("cuotas");
        for (uint32_t r = 1; r <= mae->recordCount(); ++r) mae->put(r, f, xbase::Value(1.0));
    }

    app::TextUi ui;  // questions take their default answer (Yes: start the numbers)
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH26");
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_fecha", xbase::Date::fromYmd(year, 3, 10));
    program.set("g_periodo", std::to_string(year));
    program.clock = [] {
        return xbase::expr::ClockReading{xbase::Date::fromYmd(year, 3, 10), 10 * 3600000};
    };

    const double demoPeak = largedemo::peakMegabytes(true);  // the demo maker's
    billing::RangeBilling b(program);
    if (batch > 0) b.batch = batch;
    billing::RangeRequest req{std::to_string(year), xbase::Date::fromYmd(year, 3, 10), "", ""};
    auto start = std::chrono::steady_clock::now();
    auto outcome = b.run(req);
    const double total = largedemo::seconds(start);
    const auto& s = b.stats();
    if (outcome != billing::RangeBilling::Outcome::Billed) {
        std::cerr << "the run did not bill\n";
        return 1;
    }
    std::printf(
        "%d properties, %d ledger rows, %d staged lines, %d directory rows, %d per commit\n",
        s.selected, s.ledgerRows, s.stagedLines, s.directoryAdds, b.batch);
    std::printf("billing (numbering lock held): %.2f s = %.0f properties/s\n", s.lockSeconds,
                s.selected / s.lockSeconds);
    std::printf("whole run with recoding, selection, transfer and emptying: %.2f s\n", total);
    const double childPeak = largedemo::peakMegabytes(true);
    if (childPeak > demoPeak)
        std::printf("peak memory: billing %.0f MB, transfer program %.0f MB\n",
                    largedemo::peakMegabytes(), childPeak);
    else
        std::printf("peak memory: billing %.0f MB, transfer program at most %.0f MB\n",
                    largedemo::peakMegabytes(), demoPeak);
    fs::remove_all(prog);
    return 0;
}
