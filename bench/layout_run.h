#pragma once
// What the benchmarks of a run laid out through a stored layout share: the large folder with its
// ledger of the year made (large_ledger.h), a program over it as of 15 June of that year, and a
// Ui that keeps the page count of the document previewed. The caller removes `prog` when done.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "large_demo.h"
#include "large_ledger.h"
#include "platform/report_document.h"
#include "shell/parameters.h"
#include "shell/program.h"

namespace layoutrun {

inline constexpr int kYear = 2026;

class CountingUi : public desk::ScriptedUi {
  public:
    int pages = 0;
    void preview(platform::ReportDocument& doc) override { pages = doc.pageCount(); }
};

struct LayoutRun {
    std::filesystem::path prog, data;
    std::vector<std::string> accounts;
    CountingUi ui;
    shell::Program program{ui};

    // The folder and its ledger made, the program set over it; false when the demo maker failed.
    bool make(const std::string& name) {
        prog = largedemo::makeProgramFolder(name);
        if (prog.empty()) return false;
        data = prog / "BENCH26";
        accounts = largeledger::registerAccounts(data);
        const auto start = std::chrono::steady_clock::now();
        largeledger::printCounts(largeledger::makeLedger(data, accounts, kYear));
        std::printf("made in %.1f s\n", largedemo::seconds(start));
        program.declare();
        program.setFolders(prog, "BENCH26");
        const xbase::Date day = xbase::Date::fromYmd(kYear, 6, 15);
        program.set("g_fecha", day);
        program.set("g_periodo", std::to_string(kYear));
        program.clock = [day] { return xbase::expr::ClockReading{day, 10 * 3600000}; };
        program.setParameters(shell::ParameterRecord::read(data));
        return true;
    }
};

}  // namespace layoutrun
