// The official liquidation over the large folder (large_ledger.h): every active property of the
// register liquidated as of the system date with the document's settings, its rows written into
// the working table `factura`, and the stored layout laid out over them, as "Aceptar" runs it
// with the layout "MODELO". Run it on one core:
//   taskset -c 0 build-release/bench/official_bench

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "layout_run.h"
#include "receipts/official_liquidation.h"

#include <QGuiApplication>

namespace fs = std::filesystem;
using layoutrun::kYear;
using xbase::Date;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qt(argc, argv);
    layoutrun::LayoutRun bench;
    if (!bench.make("official_bench")) return 1;
    shell::Program& program = bench.program;
    const auto& ui = bench.ui;
    const auto& accounts = bench.accounts;
    const fs::path prog = bench.prog;

    program.set("g_prefusua", std::string("LQ"));
    receipts::OfficialLiquidation run(program);
    receipts::OfficialInput in;
    in.desde = "000000000000000";
    in.hasta = "999999999999999";
    in.reporte = "MODELO";
    in.fecRpt = Date::fromYmd(kYear, 6, 15);
    const auto start = std::chrono::steady_clock::now();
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
