// The posting of a collected payment: see collected_payment.h.
#include "bank/collected_payment.h"

#include <cmath>

#include "payments/payment_tables.h"
#include "posting/numbering.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/field.h"
#include "xbase/table.h"

namespace bank {

using payments::FormOfPayment;
using templates::trimmed;
using xbase::Value;

namespace {

// The forms-of-payment working table (TEMPREDIAL) with the deposit's one row. A table that
// cannot be written never stops the payment: the confirmation posts from the request.
void writeForms(shell::Program& program, const FormOfPayment& deposit) {
    try {
        namespace F = templates::IPFRMPGO;
        const std::string name = shell::Arctemp(program);
        xbase::FieldList fields = {xbase::makeField(std::string(F::tipo.name), 'C', 2),
                                   xbase::makeField(std::string(F::numero.name), 'C', 20),
                                   xbase::makeField(std::string(F::detalle.name), 'C', 60),
                                   xbase::makeField(std::string(F::monto.name), 'N', 20, 2)};
        auto t = xbase::Table::create(program.dataFolder() / (name + ".DBF"), fields, {}, true);
        uint32_t r = t->appendBlank();
        t->put(r, int(F::tipo.index), Value(deposit.tipo));
        t->put(r, int(F::numero.index), Value(std::string("DEPOSITO")));
        t->put(r, int(F::detalle.index), Value(deposit.detalle));
        t->put(r, int(F::monto.index), Value(deposit.monto));
        program.set("TEMPREDIAL", Value(name));
    } catch (const std::exception& e) {
        shell::logLine(program, {"Recaudo bancario", "TEMPREDIAL"}, e.what());
    }
}

}  // namespace

payments::RowSettings rowSettings() {
    payments::RowSettings s;
    s.crossFirstPassCodes = true;
    s.formAfterLast = false;
    s.receiptMinimum = true;
    s.specialDiscount = false;
    return s;
}

Step LLENAR_PREDIAL(shell::Program& program, const CollectedPayment& payment,
                    const Deposit& deposit, const OpenConfirmation& open,
                    const payments::PostingCaller& caller) {
    auto& ui = program.ui();
    if (!payment.debt) return Step::NotPosted;
    payments::Debt& debt = *payment.debt;

    // Every year marked, oldest first; the payment is partial below the total net due.
    payments::PaymentRequest req;
    req.mode = payments::PaymentMode::Payment;
    req.account = trimmed(payment.cuentapre);
    double total = 0;
    for (auto& y : debt.years) {
        y.marcar = true;
        req.marked.push_back({y.fila, std::stoi(y.periodo)});
        total += y.neto;
    }
    req.vectors = debt.vectors;
    req.received = payment.received;
    req.shown = total;
    req.paymentDate = req.lafecha = payment.fecha;
    req.stamp = debt.stamp;

    // The collection as one deposit of the amount received.
    const FormOfPayment form{trimmed(deposit.entity), "DP", payment.received,
                             trimmed(deposit.number), "DEPOSITO"};
    req.forms = {form};
    writeForms(program, form);

    payments::RowSources sources = payments::readRowSources(program, req);
    if (sources.priorities.empty()) {
        ui.message(
            {"No se ha parametrizado la tabla de prioridades", desk::kTitle, desk::Icon::Stop});
        return Step::NotPosted;
    }
    // More than is owed would debit the bank for more than the rows credit.
    if (std::round(payment.received * 100) > std::round(total * 100)) {
        ui.message({kAboveDebtText + ": " + trimmed(payment.codpre), desk::kTitle,
                    desk::Icon::Exclamation});
        return Step::NotPosted;
    }
    // The voucher from the working year's numbering row, whatever the payment date's year.
    auto voucher = posting::proposeVoucher(program, posting::VoucherSequence::Income,
                                           posting::scanOf(program));
    if (!voucher) return Step::EndRun;
    req.voucher = *voucher;

    payments::PaymentRows rows = payments::buildPaymentRows(req, sources, rowSettings());
    if (!rows.built) {
        ui.message(rows.stop);
        return Step::NotPosted;
    }
    payments::PaymentTables::write(program, rows);

    program.set("lafecha", Value(payment.fecha));
    program.set("g_fec_ca", Value(payment.fecha));
    program.set("esprescripcion", Value(false));
    program.set("varprescri", Value(true));
    payments::PostingConfirmation confirmation(program, req, std::move(rows), caller);
    if (open) open(confirmation);
    program.vars().release("lafecha");
    if (!confirmation.posted()) return Step::NotPosted;
    debt.years.clear();
    debt.conceptRows.clear();
    debt.sums.clear();
    debt.vectors.clear();
    return Step::Posted;
}

}  // namespace bank
