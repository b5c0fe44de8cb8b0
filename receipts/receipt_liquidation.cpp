// The general receipt's run of the debt liquidation: its settings, and the engine's result as
// the receipt reads it.

#include <memory>

#include "payments/debt.h"
#include "receipts/general_receipt.h"
#include "shell/program.h"

namespace receipts {

using S = payments::DebtSettings;

payments::DebtSettings receiptSettings(shell::Program& program, xbase::Date asOf) {
    S s;
    s.asOf = asOf;
    // Charges in order of due date, one concept row per due date and tax year, each tax year
    // closed once over all its charges.
    s.chargeOrder = S::ChargeOrder::DueDate;
    s.grouping = S::Grouping::DueDateRows;
    s.closeYearOnce = true;
    s.netting = S::Netting::BillOnly;
    s.interestPaid = S::InterestPaid::RowByRow;
    s.agreementFreeze = false;
    s.surcharge = S::Surcharge::InterestBaseOnly;
    s.partialPaymentRule = true;
    s.priorityCheck = false;
    s.corpoExclusion = S::CorpoExclusion::Always;
    s.atPaymentInVectors = false;
    s.atPaymentRun = S::AtPaymentRun::EveryOwing;
    // The automatic reduction as it stands: start-up's, or the payments screen's last values.
    s.reduction = S::Reduction{program.number("G_AUTODESC") == 1, program.number("G_PORCENTA")};
    s.onceOnly = true;
    return s;
}

Liquidation receiptView(const payments::Debt& d) {
    Liquidation l;
    l.columns = d.columns;
    for (const auto& y : d.years)
        l.years.push_back({std::atoi(y.periodo.c_str()), y.vlrliq, y.emision, y.vence, y.interes,
                           y.descuen, y.neto, y.dias, y.inimpre, y.incon2});
    for (const auto& c : d.conceptRows) l.conceptRows.push_back({c.ano, c.vence, c.amounts});
    return l;
}

ReceiptLiquidator receiptLiquidator(shell::Program& program, xbase::Date asOf) {
    auto engine = std::make_shared<payments::DebtEngine>(program, receiptSettings(program, asOf));
    return [engine](const PropertyRow& p) -> std::optional<Liquidation> {
        const payments::Debt d = engine->liquidate(p.cuentapre, p.recno);
        if (!d.liquidated || d.yapago || d.years.empty()) return std::nullopt;
        return receiptView(d);
    };
}

}  // namespace receipts
