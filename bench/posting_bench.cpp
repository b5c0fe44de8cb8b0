// The posting service under load: 10,000 vouchers of 6 lines each staged through the service,
// then handed to the transfer stand-in in one run and the staging tables emptied.
//   build/bench/posting_bench [vouchers] [vouchers per commit]
// Prints lines per second staged (lines built, filled and committed), the transfer's time and
// the emptying's time.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/text_ui.h"
#include "posting/posting_session.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "suite/reference_tables.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    int vouchers = argc > 1 ? std::stoi(argv[1]) : 10000;
    int perCommit = argc > 2 ? std::stoi(argv[2]) : 1;
    fs::path built = IP_PROGRAM_DIR;
    fs::path prog = fs::temp_directory_path() / ("posting_bench_" + std::to_string(::getpid()));
    fs::remove_all(prog);
    fs::create_directories(prog / "BENCH");
    for (const auto& e : fs::directory_iterator(built))
        if (e.is_regular_file()) fs::copy_file(e.path(), prog / e.path().filename());
    fs::path data = prog / "BENCH";
    for (const char* t : {"IPTRACON", "IPTRAPRE", "IPTRABAN", "IPDIR"})
        xbase::Table::copyFiles(prog / (std::string(t) + ".ORG"), data / (std::string(t) + ".DBF"));
    suite::placeReferenceTables(prog, data);
    suite::openMonth(prog, data, "03", suite::Flavour::Win);

    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH");
    program.set("g_versionnuv", std::string("WIN"));

    posting::PostingSession s(program);
    posting::LineCounter counter;
    auto start = std::chrono::steady_clock::now();
    for (int v = 0; v < vouchers; ++v) {
        char number[16];
        std::snprintf(number, sizeof number, "IP%06d", v + 1);
        posting::ConceptLine line;
        line.codcon = "IMPRE";
        line.actividad = "Impuesto Predial Unificado";
        line.cxcvac = "130505";
        line.ingvac = "410505";
        line.cod = {"0101", "0102", "0103", "0104", "0105", "0106"};
        posting::BillDocument doc{"A" + std::to_string(10000 + v % 9000).substr(1),
                                  number,
                                  number,
                                  xbase::Date::fromYmd(2015, 3, 10),
                                  2015,
                                  "10:00:00"};
        for (int i = 0; i < 3; ++i) {
            posting::LedgerRow row =
                posting::rangeBillRow(line, doc, 1000 * (i + 1), xbase::Date::fromYmd(2015, 6, 30));
            for (double amount : {row.monto, -row.monto}) {
                posting::AccountingLine& l = s.line(posting::Staged::Tracon);
                l.codigo = amount > 0 ? line.cxcvac : line.ingvac;
                l.monto = amount;
                posting::llenaresto(l, row, doc.emision, counter);
            }
        }
        if ((v + 1) % perCommit == 0) s.commit();
    }
    s.commit();
    double staged = seconds(start);
    long lines = 6L * vouchers;
    std::printf("staged %ld lines of %d vouchers (commit every %d) in %.3f s: %.0f lines/s\n",
                lines, vouchers, perCommit, staged, lines / staged);

    start = std::chrono::steady_clock::now();
    posting::SuiteRun run = s.transfer("03");
    std::printf("transfer (%s): %.3f s, %.0f lines/s\n",
                run.kind == posting::SuiteRun::Kind::Done ? "done" : run.error.c_str(),
                seconds(start), lines / seconds(start));
    start = std::chrono::steady_clock::now();
    s.empty(posting::kPaymentEmpties);
    std::printf("emptied in %.3f s\n", seconds(start));
    fs::remove_all(prog);
    return run.kind == posting::SuiteRun::Kind::Done ? 0 : 1;
}
