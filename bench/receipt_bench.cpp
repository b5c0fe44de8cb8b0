// The general receipt over the large folder (large_ledger.h): every property of the register
// liquidated as of a date, its years gathered into the receipt rows, and the stored layout laid
// out over them, as "Aceptar" runs it with the layout "MODELO"; then the same through the Tarmel
// branch, the text receipts of `recibotarmel1` written to their file. Run it on one core:
//   taskset -c 0 build-release/bench/receipt_bench

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "layout_run.h"
#include "platform/launcher.h"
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

    // The Tarmel branch: the text receipts to FACTURAS.txt (the viewer is not started).
    platform::RecordingLauncher viewer;
    program.launcher = &viewer;
    shell::NomFact nomfact;
    nomfact.g_nomfact = "RECIBOTARMEL1";
    nomfact.save(bench.data);
    receipts::ClientPrograms programs;
    receipts::registerClientPrograms(programs);
    receipts::GeneralReceipt tarmel(program, programs);
    in.reporte = "TARMEL";
    in.archivo = "FACTURAS";
    const auto textStart = std::chrono::steady_clock::now();
    const auto text = tarmel.aceptar(in);
    const double textSeconds = largedemo::seconds(textStart);
    std::ifstream file(bench.data / "FACTURAS.txt", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    size_t headers = 0;
    for (size_t at = 0; (at = bytes.find("FACTURA No. ", at)) != std::string::npos; ++at) ++headers;
    if (text != receipts::GeneralReceipt::Result::Done || bytes.empty()) {
        std::fprintf(stderr, "the Tarmel run wrote nothing: %s\n",
                     ui.messages().empty() ? "" : ui.lastMessage().text.c_str());
        fs::remove_all(prog);
        return 1;
    }
    std::printf(
        "recibotarmel1: %zu pages of receipts (headers), %zu bytes, in %.1f s (%.0f properties, "
        "%.0f headers a second)\n",
        headers, bytes.size(), textSeconds, double(accounts.size()) / textSeconds,
        double(headers) / textSeconds);
    fs::remove_all(prog);
    return 0;
}
