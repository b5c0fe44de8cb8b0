// The whole-month re-send of a large month: a ledger of 100,000 rows in March (three bills to a
// payment: about 250,000 lines), its old lines in the month file, re-sent through the staging
// table to the transfer stand-in.
//   build/bench/resend_bench [rows]
// Prints the lines per second read and built, staged (marks and lines in one transaction) and
// handed over (booked by the stand-in, then emptied).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/text_ui.h"
#include "bench/month_folder.h"
#include "integration/month_resend.h"
#include "posting/ledger_row.h"
#include "shell/program.h"
#include "suite/month_files.h"
#include "suite/reference_tables.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::stoi(argv[1]) : 100000;
    MonthFolder folder("resend_bench");
    const fs::path &prog = folder.prog, &data = folder.data;

    {
        auto ledger = xbase::Table::open(data / "IPTRAIDC.DBF");
        posting::LedgerWriter writer(*ledger);
        xbase::Transaction txn;
        txn.add(*ledger);
        for (int i = 0; i < rows; ++i) {
            char voucher[16], account[8];
            std::snprintf(voucher, sizeof voucher, "IP%06d", i / 2 + 1);
            std::snprintf(account, sizeof account, "A%04d", i % 9000);
            posting::LedgerRow r;
            r.codigo = i % 5 ? "13050501" : "13050502";
            r.apu_dir = account;
            r.emision = xbase::Date::fromYmd(2015, 3, 1 + i % 28);
            r.vence = xbase::Date::fromYmd(2015, 6, 30);
            r.numero = voucher;
            r.comproba = voucher;
            r.codcon = i % 2 ? "IMPRE" : "CAS";
            r.hora = "10:00:00";
            r.cod = {"0101", "0102", "0103", "0104", "0105", "0106"};
            posting::stampConstants(r);
            if (i % 4 == 3) {  // a payment with cash, interest and discount
                r.tipo = "CA";
                r.tipo_comp = "IN";
                r.monto = -100000;
                r.detalle = "Pago Impuesto Predial";
                r.cod_int = "42100501";
                r.interes = 5000;
                r.de = 2000;
                r.cod_de = "53050501";
                r.codigo_ban = "11050501";
                r.tipo_ban = "FE";
                r.numero_ban = "EFECTIVO";
                r.detall_ban = "EFECTIVO";
                r.monto_ban = 103000;
                r.comproba[1] = 'N';  // a voucher of its own
            } else {
                r.tipo = "FC";
                r.tipo_comp = "NC";
                r.monto = 1000 + i % 977;
                r.detalle = "Impuesto Predial Unificado";
                r.conta_cont = "41050501";
            }
            writer.append(r);
        }
        txn.commit();
        ledger->joinTransaction(nullptr);
    }
    {
        auto month = suite::openMonthFile(data, suite::MonthFile::AccountingLines, "03",
                                          suite::Flavour::Win);
        for (int i = 0; i < 1000; ++i)
            month->append({xbase::Value("13050501"), xbase::Value(1.0 * (i % 2 ? 1 : -1))});
    }

    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH");
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_periodo", std::string("2015"));
    program.set("xmes", std::string("03"));
    integration::MonthResend resend(program);
    auto start = std::chrono::steady_clock::now();
    resend.ReIntegrar();
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto& t = resend.last;
    std::printf("%zu rows, %zu lines\n", t.rows, t.lines);
    std::printf("read and built: %.2f s (%.0f lines/s)\n", t.read, t.lines / t.read);
    std::printf("staged:         %.2f s (%.0f lines/s)\n", t.staged, t.lines / t.staged);
    std::printf("handed over:    %.2f s (%.0f lines/s booked and emptied)\n", t.handedOver,
                t.lines / t.handedOver);
    std::printf("whole re-send:  %.2f s (%.0f lines/s)\n", total, t.lines / total);
    return 0;
}
