// The debt liquidation over a large register: the demo maker's 100,000 properties with the
// generated ledger of large_ledger.h. Times one property's debt over 1,000 accounts drawn at
// random (median and 99th percentile), then the whole register, on one core.
//   build/bench/debt_bench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/text_ui.h"
#include "large_demo.h"
#include "large_ledger.h"
#include "payments/debt.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "xbase/table.h"

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

namespace {

const int kYear = 2026;

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main() {
    const fs::path prog = largedemo::makeProgramFolder("debt_bench");
    if (prog.empty()) return 1;
    const fs::path data = prog / "BENCH26";
    const std::vector<std::string> accounts = largeledger::registerAccounts(data);
    auto start = std::chrono::steady_clock::now();
    const largeledger::LedgerCounts counts = largeledger::makeLedger(data, accounts, kYear);
    largeledger::printCounts(counts);
    std::printf("made for %zu accounts in %.1f s\n", accounts.size(), largedemo::seconds(start));

    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH26");
    program.set("g_fecha", Date::fromYmd(kYear, 6, 15));
    program.set("g_periodo", std::to_string(kYear));
    program.clock = [] {
        return xbase::expr::ClockReading{Date::fromYmd(kYear, 6, 15), 10 * 3600000};
    };
    program.setParameters(shell::ParameterRecord::read(data));

    start = std::chrono::steady_clock::now();
    payments::DebtEngine engine(program, {});
    std::printf("engine set up in %.3f s\n", largedemo::seconds(start));

    std::mt19937 rng(35);
    std::vector<double> ms;
    size_t owing = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string& a = accounts[rng() % accounts.size()];
        auto t0 = std::chrono::steady_clock::now();
        payments::Debt d = engine.liquidate(a, engine.propertyOf(a));
        ms.push_back(largedemo::seconds(t0) * 1000);
        owing += d.years.empty() ? 0 : 1;
    }
    std::printf("one property (1,000 random accounts, %zu owing): median %.3f ms, p99 %.3f ms\n",
                owing, percentile(ms, 0.5), percentile(ms, 0.99));

    start = std::chrono::steady_clock::now();
    const std::clock_t cpu = std::clock();
    size_t years = 0;
    double total = 0;
    for (const auto& a : accounts) {
        payments::Debt d = engine.liquidate(a, engine.propertyOf(a));
        years += d.years.size();
        total += d.total();
    }
    std::printf(
        "whole register: %zu properties, %zu years of debt, total %.0f, in %.1f s (%.1f s of "
        "processor)\n",
        accounts.size(), years, total, largedemo::seconds(start),
        double(std::clock() - cpu) / CLOCKS_PER_SEC);
    fs::remove_all(prog);
    return 0;
}
