// The official liquidation over the large folder (large_ledger.h): every active property of the
// register liquidated as of the system date with the document's settings, its rows written into
// the working table `factura`, and the stored layout laid out over them, as "Aceptar" runs it
// with the layout "MODELO". Run it on one core:
//   taskset -c 0 build-release/bench/official_bench

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "desk/scripted_ui.h"
#include "large_demo.h"
#include "large_ledger.h"
#include "platform/report_document.h"
#include "receipts/official_liquidation.h"
#include "shell/parameters.h"
#include "shell/program.h"

#include <QGuiApplication>

namespace fs = std::filesystem;
using xbase::Date;

namespace {

const int kYear = 2026;

// Keeps the page count of the document previewed.
class CountingUi : public desk::ScriptedUi {
  public:
    int pages = 0;
    void preview(platform::ReportDocument& doc) override { pages = doc.pageCount(); }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qt(argc, argv);
    const fs::path prog = largedemo::makeProgramFolder("official_bench");
    if (prog.empty()) return 1;
    const fs::path data = prog / "BENCH26";
    const auto accounts = largeledger::registerAccounts(data);
    auto start = std::chrono::steady_clock::now();
    largeledger::printCounts(largeledger::makeLedger(data, accounts, kYear));
    std::printf("made in %.1f s\n", largedemo::seconds(start));

    CountingUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH26");
    program.set("g_fecha", Date::fromYmd(kYear, 6, 15));
    program.set("g_periodo", std::to_string(kYear));
    program.clock = [] {
        return xbase::expr::ClockReading{Date::fromYmd(kYear, 6, 15), 10 * 3600000};
    };
    program.setParameters(shell::ParameterRecord::read(data));

    program.set("g_prefusua", std::string("LQ"));
    receipts::OfficialLiquidation run(program);
    receipts::OfficialInput in;
    in.desde = "000000000000000";
    in.hasta = "999999999999999";
    in.reporte = "MODELO";
    in.fecRpt = Date::fromYmd(kYear, 6, 15);
    start = std::chrono::steady_clock::now();
    const auto result = run.aceptar(in);
    const double seconds = largedemo::seconds(start);
    if (result != receipts::OfficialLiquidation::Result::Done || ui.pages == 0) {
        std::fprintf(stderr, "the run did not reach its layout: %s\n",
                     ui.messages().empty() ? "" : ui.lastMessage().text.c_str());
        fs::remove_all(prog);
        return 1;
    }
    std::printf(
        "official liquidation: %zu properties, %zu rows of factura, %d pages laid out, in %.1f s "
        "(%.0f properties a second)\n",
        accounts.size(), run.factura().rows.size(), ui.pages, seconds,
        double(accounts.size()) / seconds);
    fs::remove_all(prog);
    return 0;
}
