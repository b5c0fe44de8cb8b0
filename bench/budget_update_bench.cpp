// ACTUALIZAR_PRESUPUESTO and COMPACTAR over the closing benchmark's large year: about 1.1
// million ledger rows of three concepts and 20 liquidation lines (the three concepts' and 17 of
// concepts without rows), every budget code set, the progress windows without their delay. The
// whole ledger is rewritten in the update's one transaction, so its held writes are what the
// peak memory measures.
//   build-release/bench/budget_update_bench [properties]
// Prints the time of the update, the peak resident memory before and after it, and the load;
// then the time of COMPACTAR over the same ledger.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "bench/closing_year.h"
#include "desk/scripted_ui.h"
#include "integration/budget_update.h"
#include "shell/program.h"

namespace {

double peakMb() {
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int properties = argc > 1 ? std::stoi(argv[1]) : 100000;
    std::filesystem::path prog;
    const std::filesystem::path data = closingyear::makeYear("budget_update_bench", prog);
    int line = 0;
    for (const char* code : {"IMPRE", "SOBTA", "CAS"})
        closingyear::addLine(data, code, ++line, true);
    while (line < 20) {
        char code[6];
        std::snprintf(code, sizeof code, "C%02d", line + 1);
        closingyear::addLine(data, code, ++line, true);
    }
    auto start = std::chrono::steady_clock::now();
    const size_t rows = closingyear::makeLedger(data, properties);
    std::printf("ledger of %zu rows made in %.1f s, peak memory %.0f MB\n", rows,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                peakMb());

    desk::ScriptedUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "VIG15");
    program.set("g_periodo", std::string("2015"));
    program.set("g_prefusua", std::string("BE"));
    start = std::chrono::steady_clock::now();
    const bool done = integration::ACTUALIZAR_PRESUPUESTO(program, std::chrono::milliseconds(0));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "ACTUALIZAR_PRESUPUESTO: %zu rows, 20 lines | %.2f s | peak memory %.0f MB | load "
        "%.1f\n",
        rows, took, peakMb(), closingyear::load());
    if (!done) {
        for (const auto& m : ui.messages()) std::printf("%s\n", m.text.c_str());
        return 1;
    }
    // The rebuild of the twelve columns over the same ledger, its rows and tags written anew.
    start = std::chrono::steady_clock::now();
    const bool rebuilt = integration::COMPACTAR(program);
    std::printf("COMPACTAR: %zu rows | %.2f s | load %.1f\n", rows,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                closingyear::load());
    if (!rebuilt) {
        for (const auto& m : ui.messages()) std::printf("%s\n", m.text.c_str());
        return 1;
    }
    std::filesystem::remove_all(prog);
    return 0;
}
