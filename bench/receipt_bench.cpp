// The general receipt over the large folder (large_ledger.h): every property of the register
// liquidated as of a date, its years gathered into the receipt rows, and the stored layout laid
// out over them, as "Aceptar" runs it with the layout "MODELO". Run it on one core:
//   taskset -c 0 build-release/bench/receipt_bench

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "layout_run.h"
#include "receipts/general_receipt.h"

#include <QGuiApplication>

namespace fs = std::filesystem;
using layoutrun::kYear;
using xbase::Date;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qt(argc, argv);
    layoutrun::LayoutRun bench;
    if (!bench.make("receipt_bench")) return 1;
    shell::Program& program = bench.program;
    const auto& ui = bench.ui;
    const auto& accounts = bench.accounts;
    const fs::path prog = bench.prog;

    receipts::ClientPrograms none;
    receipts::GeneralReceipt run(program, none);
    receipts::GeneralReceiptInput in;
    in.desde = "A0000";
    in.hasta = "Z9999";
    in.reporte = "MODELO";
    in.vencimiento = Date::fromYmd(kYear, 6, 15);
    const auto start = std::chrono::steady_clock::now();
    const auto result = run.aceptar(in);
    const double seconds = largedemo::seconds(start);
    if (result != receipts::GeneralReceipt::Result::Done || ui.pages == 0) {
        std::fprintf(stderr, "the run did not reach its layout: %s\n",
                     ui.messages().empty() ? "" : ui.lastMessage().text.c_str());
        fs::remove_all(prog);
        return 1;
    }
    std::printf(
        "general receipt: %zu properties, %zu receipt rows, %d pages laid out, in %.1f s "
        "(%.0f properties a second)\n",
        accounts.size(), run.data().crFacturaip.rows.size(), ui.pages, seconds,
        double(accounts.size()) / seconds);
    fs::remove_all(prog);
    return 0;
}
