// A cashier's workstation posting one payment, for the two-workstation and crash tests:
//   payment_child <program folder> <data name> <account> <ready file> <go file or ->
// The voucher is proposed and the account's ledger read (as the screen does when it liquidates);
// then the ready file is written and, when a go file is named, the child waits for it before
// "Aceptar". The payment: IMPRE 100,000 with interest 5,000 and discount 2,000 paid in cash, and
// CAS 20,000 by cheque, dated 15 June 2015. Prints the voucher stored; exits 0 when posted,
// 3 when the ledger moved, 4 when refused, 5 when the month is closed, 1 on an error.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "desk/scripted_ui.h"
#include "payments/payment_posting.h"
#include "posting/numbering.h"
#include "shell/program.h"

namespace {

using xbase::Date;

posting::LedgerRow row(const std::string& account, const std::string& codcon, double monto,
                       double interes, double de, const std::string& form, double cash) {
    posting::Settlement s;
    s.codigo = "1305" + codcon;
    s.apu_dir = account;
    s.numero = "IP000010";
    s.detalle = "Pago " + codcon;
    s.codcon = codcon;
    s.emision = Date::fromYmd(2015, 6, 15);
    s.prdopago = 2014;
    s.monto = monto;
    s.interes = interes;
    s.de = de;
    s.cod_int = "4105";
    s.cod_de = "5305";
    s.cod.prc = "PRC" + codcon;
    s.cod.prd = "PRD" + codcon;
    s.codigo_ban = form;
    s.tipo_ban = form == "110505" ? "FE" : "CH";
    s.numero_ban = s.detall_ban = form == "110505" ? "EFECTIVO" : "CHEQUE";
    s.monto_ban = cash;
    s.neto = monto + interes - de;
    return posting::paymentRow(s);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const std::string account = argv[3], ready = argv[4], go = argv[5];
    desk::ScriptedUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[1], argv[2]);
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_origen", std::string("Predial"));
    program.set("g_fecha", Date::fromYmd(2015, 6, 15));
    program.set("g_periodo", std::string("2015"));
    program.clock = [] {
        return xbase::expr::ClockReading{Date::fromYmd(2015, 6, 15), 10 * 3600000};
    };
    try {
        payments::PaymentRequest req;
        req.account = account;
        req.paymentDate = req.lafecha = Date::fromYmd(2015, 6, 15);
        auto shown = posting::proposeVoucher(program, posting::VoucherSequence::Income,
                                             posting::scanOf(program));
        if (!shown) return 4;
        req.voucher = *shown;
        req.stamp = payments::ledgerStamp(program, account);
        payments::PaymentRows rows;
        rows.built = true;
        rows.rows = {row(account, "IMPRE", 100000, 5000, 2000, "110505", 103000),
                     row(account, "CAS", 20000, 0, 0, "111005", 20000)};
        for (auto& r : rows.rows) r.comproba = r.rferen = req.voucher;
        std::ofstream(ready) << "ready\n";
        if (go != "-")
            while (!std::filesystem::exists(go))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto r = payments::postPayment(program, req, rows);
        std::cout << r.voucher << "\n";
        switch (r.outcome) {
            case payments::PostOutcome::Posted:
                return 0;
            case payments::PostOutcome::Stale:
                return 3;
            case payments::PostOutcome::Refused:
                return 4;
            case payments::PostOutcome::MonthClosed:
                return 5;
        }
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
