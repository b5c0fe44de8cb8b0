// The ledger reports over the large folder (large_ledger.h): each from "Aceptar" to its file
// written (continued on further sheets where it passes one), its tables written (the bulletin)
// or its layout laid out and rendered to a PDF, with the rows and sheets it gave. Run it on one
// core:
//   taskset -c 0 build-release/bench/reports_bench
// IP_BENCH_ONLY=name runs only the reports whose name begins so (e.g. "arrears").
// IP_BENCH_PAINTED=1 paints every PDF page as the printer does, for comparison.
// IP_BENCH_KEEP=1 keeps the folder and prints where it is (for using the screens over it).

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include "desk/scripted_ui.h"
#include "large_demo.h"
#include "large_ledger.h"
#include "platform/report_document.h"
#include "platform/spreadsheet_app.h"
#include "reports/arrears_by_year.h"
#include "reports/delinquent_bulletin.h"
#include "reports/layout_reports.h"
#include "reports/money_distribution.h"
#include "reports/revenue_by_age.h"
#include "reports/write_off_report.h"
#include "shell/parameters.h"
#include "shell/program.h"

namespace fs = std::filesystem;
using xbase::Date;

namespace {

const int kYear = 2026;

// Renders every previewed document to a PDF and keeps its page count; with IP_BENCH_PAINTED=1
// every page is painted, for comparison.
class PdfUi : public desk::ScriptedUi {
  public:
    fs::path pdf;
    int pages = 0;
    bool painted = std::getenv("IP_BENCH_PAINTED") != nullptr;
    void preview(platform::ReportDocument& doc) override {
        pages = doc.pageCount();
        if (painted)
            platform::paintToPdf(doc, pdf.string());
        else
            platform::renderToPdf(doc, pdf.string());
    }
};

// The spreadsheet program's steps, done by nobody.
class NoSpreadsheet : public platform::SpreadsheetApp {
  public:
    void start() override {}
    void setVisible(bool) override {}
    void openWorkbook(const fs::path&) override {}
    void selectSheet(const std::string&) override {}
    void setCellValue(const std::string&, const std::string&) override {}
    void setInteriorColorIndex(const std::string&, int) override {}
    void setBold(const std::string&, bool) override {}
    void autoFitColumns() override {}
    void leaveOpen() override {}
};

size_t sheetsOf(const fs::path& file) {
    return platform::readXlsBook(file).size();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qt(argc, argv);
    const fs::path prog = largedemo::makeProgramFolder("reports_bench");
    if (prog.empty()) return 1;
    const fs::path data = prog / "BENCH26";
    const auto accounts = largeledger::registerAccounts(data);
    auto start = std::chrono::steady_clock::now();
    largeledger::printCounts(largeledger::makeLedger(data, accounts, kYear));
    std::printf("made in %.1f s\n", largedemo::seconds(start));

    PdfUi ui;
    ui.pdf = prog / "report.pdf";
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH26");
    program.set("g_prefusua", std::string("AA"));
    program.set("g_fecha", Date::fromYmd(kYear, 6, 15));
    program.set("g_periodo", std::to_string(kYear));
    program.clock = [] {
        return xbase::expr::ClockReading{Date::fromYmd(kYear, 6, 15), 10 * 3600000};
    };
    program.setParameters(shell::ParameterRecord::read(data));
    const reports::SpreadsheetFactory none = [] { return std::make_unique<NoSpreadsheet>(); };

    int failures = 0;
    const char* only = std::getenv("IP_BENCH_ONLY");
    auto time = [&](const char* name, const std::function<std::string()> run) {
        if (only && std::string(name).rfind(only, 0) != 0) return;
        const auto t0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        std::string what;
        try {
            what = run();
        } catch (const std::exception& e) {
            what = std::string("FAILED: ") + e.what();
            ++failures;
        }
        const double s = largedemo::seconds(t0);
        // The processor time beside the elapsed one: on a loaded machine it is what the run
        // would take alone.
        const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
        std::printf("%-28s %6.1f s (cpu %.1f s)  %s%s\n", name, s, cpu, what.c_str(),
                    s < 60 ? "" : "  (over 60 s)");
        std::fflush(stdout);
    };
    auto book = [&](size_t rows, const fs::path& file) {
        return std::to_string(rows) + " rows, " + std::to_string(sheetsOf(file)) + " sheets";
    };
    time("arrears (summary)", [&] {
        std::string lo, hi;
        for (const auto& [a, o] : reports::registerByAccount(data)) {
            if (lo.empty() || o.codpre < lo) lo = o.codpre;
            hi = std::max(hi, o.codpre);
        }
        reports::ArrearsByYear r(program, none);
        const auto t0 = std::chrono::steady_clock::now();
        if (!r.aceptar({"1900", std::to_string(kYear), lo, hi}))
            throw std::runtime_error(ui.lastMessage().text);
        const double s = largedemo::seconds(t0);
        char rate[64];
        std::snprintf(rate, sizeof rate, ", %.0f properties liquidated a second",
                      double(accounts.size()) / s);
        return book(r.result().rows.size(), data / "CarteraResumida.XLS") + rate;
    });
    time("bulletin (personas naturales)", [&] {
        reports::DelinquentBulletin b(program);
        const auto t0 = std::chrono::steady_clock::now();
        if (b.run(reports::BulletinType::PersonasNaturales) !=
            reports::DelinquentBulletin::Outcome::Done)
            throw std::runtime_error(ui.lastMessage().text);
        const double s = largedemo::seconds(t0);
        char rate[128];
        std::snprintf(rate, sizeof rate,
                      "%zu owing properties, %zu debt rows, %zu debtors, %.0f properties "
                      "liquidated a second",
                      b.owingProperties(), b.debtRows(), b.debtors(),
                      double(b.owingProperties()) / s);
        return std::string(rate);
    });
    time("distribution (detallado)", [&] {
        reports::MoneyDistribution r(program, none);
        r.aceptar({"GENERAL", reports::DistributionType::Detallado, Date::fromYmd(2000, 1, 1),
                   Date::fromYmd(kYear, 12, 31), reports::Grouping::Predio, reports::Years::Todas});
        return book(r.result().rows.size(), data / "DistribucionDinero.XLS");
    });
    time("distribution (by property)", [&] {
        reports::MoneyDistribution r(program, none);
        r.aceptar({"GENERAL", reports::DistributionType::Resumido, Date::fromYmd(2000, 1, 1),
                   Date::fromYmd(kYear, 12, 31), reports::Grouping::Predio, reports::Years::Todas});
        return book(r.result().rows.size(), data / "DistribucionDinero.XLS");
    });
    time("revenue by age", [&] {
        reports::RevenueByAge r(program, none);
        r.aceptar({"1", "3", "4", "5", "5"});
        return book(r.result().rows.size(), data / "SALDOSRENTAS.XLS");
    });
    for (auto kind : {reports::WriteOffKind::Prescripcion, reports::WriteOffKind::Anulacion}) {
        const auto& twin = reports::writeOffTwin(kind);
        time(kind == reports::WriteOffKind::Prescripcion ? "prescriptions" : "annulments", [&] {
            reports::WriteOffReport r(program, kind, none);
            const std::string first = reports::registerByAccount(data).begin()->second.codpre;
            std::string lo = first, hi = first;
            for (const auto& [a, o] : reports::registerByAccount(data)) {
                lo = std::min(lo, o.codpre);
                hi = std::max(hi, o.codpre);
            }
            r.aceptar({lo, hi, "1900", "2100"});
            return book(r.result().rows.size(), data / (std::string(twin.baseName) + ".XLS"));
        });
    }
    time("debtor balances export", [&] {
        reports::exportDebtors(program, {true, "1", "", "", "DEUDORES"});
        return book(reports::debtorExport(reports::debtorBalances(data), {true, "1", "", "", ""})
                        .rows.size(),
                    data / "DEUDORES.XLS");
    });
    time("cancellations", [&] {
        const auto rows =
            reports::runCancellations(program, {{}, Date::fromYmd(kYear, 12, 31), "", ""});
        return book(rows.rows.size(), data / "CANCELACIONES.XLS") + ", " +
               std::to_string(ui.pages) + " pages";
    });
    auto layout = [&](const char* screen, const reports::LayoutCall& call,
                      const reports::ReportRows* rows = nullptr) {
        ui.pages = 0;
        reports::showLayout(program, screen, call, rows);
        if (ui.pages == 0) throw std::runtime_error(ui.lastMessage().text);
        return std::to_string(ui.pages) + " pages";
    };
    time("cash (recibodecaja, a year)", [&] {
        return layout("frmcaja", reports::cashCall({Date::fromYmd(kYear - 1, 1, 1),
                                                    Date::fromYmd(kYear - 1, 12, 31), ""}));
    });
    for (int option = 1; option <= 7; ++option) {
        const reports::LayoutCall call = reports::balanceCall(
            {Date::fromYmd(2000, 1, 1), Date::fromYmd(kYear, 12, 31), "", "", "ALCALDIA", option});
        time(call.layout.c_str(), [&] { return layout("frmopcreporte", call); });
    }
    time("deudores", [&] {
        const auto rows = reports::debtorBalances(data);
        return layout("frmminimo", reports::debtorCall({true, "1", "", "DEUDORES", ""}), &rows);
    });

    if (std::getenv("IP_BENCH_KEEP")) {
        std::printf("kept: %s\n", prog.string().c_str());
    } else {
        fs::remove_all(prog);
    }
    return failures == 0 ? 0 : 1;
}
