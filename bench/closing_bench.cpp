// The year-end closing over a large year: 100,000 properties with three documents each (tax
// years 2013 to 2015; concepts IMPRE and SOBTA accounted at billing, CAS at payment), two of every
// three documents paid: about 1.1 million ledger rows, a third of the documents carried. A first
// closing into an empty next year's folder, then a repeated one.
//   build-release/bench/closing_bench [properties]
// Prints each phase of both closings: the sums, the history copy (with the spreadsheet), the new
// ledger (re-coded rows and tags), the copies of the other tables, the renames, and the total.

#include <chrono>
#include <cstdio>

#include "bench/closing_year.h"
#include "desk/scripted_ui.h"
#include "integration/year_closing.h"
#include "shell/program.h"

namespace fs = std::filesystem;

namespace {

void print(const char* what, const integration::YearClosing::Timings& t, double load) {
    std::printf(
        "%s: %zu rows, %zu carried, %zu kept | sums %.2f s, history %.2f s, ledger %.2f s, "
        "copies %.2f s, renames %.2f s | total %.2f s (without the byte copies %.2f s) | load "
        "%.1f\n",
        what, t.rows, t.carried, t.kept, t.sums, t.history, t.ledger, t.copies, t.renames, t.total,
        t.total - t.history - t.copies, load);
}

}  // namespace

int main(int argc, char** argv) {
    const int properties = argc > 1 ? std::stoi(argv[1]) : 100000;
    fs::path prog;
    const fs::path data = closingyear::makeYear("closing_bench", prog);
    int line = 0;
    for (const char* code : {"IMPRE", "SOBTA", "CAS"}) closingyear::addLine(data, code, ++line);
    auto start = std::chrono::steady_clock::now();
    size_t rows = closingyear::makeLedger(data, properties);
    std::printf("ledger of %zu rows made in %.1f s\n", rows,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    desk::ScriptedUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "VIG15");
    program.set("g_periodo", std::string("2015"));
    program.set("g_prefusua", std::string("BE"));
    integration::YearClosing closing(program);
    closing.stepDelay = std::chrono::milliseconds(0);
    for (int i = 0; i < 3; ++i) ui.answer(desk::Answer::Yes);
    auto first = closing.aceptar();
    print("first closing", closing.last, closingyear::load());
    auto again = closing.aceptar();
    print("repeated closing", closing.last, closingyear::load());
    if (first != integration::YearClosing::Outcome::Closed ||
        again != integration::YearClosing::Outcome::Closed) {
        for (const auto& m : ui.messages()) std::printf("%s\n", m.text.c_str());
        return 1;
    }
    fs::remove_all(prog);
    return 0;
}
