// "Guardar asientos" over a month of payments: a ledger of 100,000 payment rows in March, each
// with cash, interest and discount and its budget codes, the interest account mapped, the
// balance files holding every account; posted straight into the month files in one transaction.
//   build-release/bench/direct_posting_bench [rows]
// Prints the lines and balance moves per second worked out and written, and the peak memory.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/text_ui.h"
#include "bench/month_folder.h"
#include "integration/direct_posting.h"
#include "posting/ledger_row.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "suite/reference_tables.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::stoi(argv[1]) : 100000;
    MonthFolder folder("direct_bench");
    const fs::path &prog = folder.prog, &data = folder.data;
    auto balanceRows = [&](suite::MonthFile f, std::initializer_list<const char*> accounts) {
        auto t = xbase::Table::open(data / suite::monthFileName(f, "03", suite::Flavour::Win));
        for (const char* a : accounts)
            t->append({xbase::Value(a), xbase::Value(""), xbase::Value(0.0), xbase::Value(0.0),
                       xbase::Value(0.0)});
    };
    balanceRows(suite::MonthFile::AccountingBalances,
                {"11050501", "13050501", "13050502", "42100501", "53050501"});
    balanceRows(suite::MonthFile::BudgetBalances, {"0101", "0102", "0201", "0202"});
    balanceRows(suite::MonthFile::BankBalances, {"11050501"});
    {
        auto k = xbase::Table::open(data / "KVINTPRE.DBF");
        k->append({xbase::Value("42100501"), xbase::Value("0201"), xbase::Value("0202")});
    }
    {
        auto ledger = xbase::Table::open(data / "IPTRAIDC.DBF");
        posting::LedgerWriter writer(*ledger);
        xbase::Transaction txn;
        txn.add(*ledger);
        for (int i = 0; i < rows; ++i) {
            char voucher[16], account[8];
            std::snprintf(voucher, sizeof voucher, "IN%06d", i / 3 + 1);
            std::snprintf(account, sizeof account, "A%04d", i % 9000);
            posting::LedgerRow r;
            r.codigo = i % 5 ? "13050501" : "13050502";
            r.apu_dir = account;
            r.emision = xbase::Date::fromYmd(2015, 3, 1 + (i / 3) % 28);
            r.vence = xbase::Date::fromYmd(2015, 6, 30);
            r.numero = voucher;
            r.comproba = voucher;
            r.codcon = i % 2 ? "IMPRE" : "CAS";
            r.hora = "10:00:00";
            r.cod = {"0101", "0102", "0103", "0104", "0105", "0106"};
            posting::stampConstants(r);
            r.tipo = "CA";
            r.tipo_comp = "IN";
            r.monto = -100000 - i % 977;
            r.detalle = "Pago Impuesto Predial";
            r.cod_int = "42100501";
            r.interes = 5000;
            r.de = 2000;
            r.cod_de = "53050501";
            r.codigo_ban = "11050501";
            r.tipo_ban = "FE";
            r.numero_ban = "EFECTIVO";
            r.detall_ban = "EFECTIVO";
            r.monto_ban = 103000 + i % 977;
            writer.append(r);
        }
        txn.commit();
        ledger->joinTransaction(nullptr);
    }

    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH");
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_origen", std::string("Predial"));
    integration::DirectPosting posting(program);
    auto start = std::chrono::steady_clock::now();
    auto result = posting.aceptar(
        {xbase::Date::fromYmd(2015, 3, 1), xbase::Date::fromYmd(2015, 3, 31), "IN"});
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto& f = posting.last;
    struct rusage u {};
    getrusage(RUSAGE_SELF, &u);
    std::printf("%s: %zu rows, %zu lines, %zu balance moves\n", result.done ? "posted" : "REFUSED",
                f.rows, f.lines, f.moves);
    std::printf("worked out: %.2f s (%.0f lines/s)\n", f.built, f.lines / f.built);
    std::printf("written:    %.2f s (%.0f lines/s, one transaction)\n", f.written,
                f.lines / f.written);
    std::printf("whole run:  %.2f s (%.0f lines/s, %.0f lines and moves/s)\n", total,
                f.lines / total, (f.lines + f.moves) / total);
    std::printf("peak memory: %.0f MB\n", static_cast<double>(u.ru_maxrss) / 1024.0);
    return 0;
}
