#pragma once
// The posting rows of one payment, prescription or annulment: the marked years of the debt
// (payments/debt.h) turned into rows of the ledger's shape, the money received applied year by
// year in marking order, within a year to every concept's interest first and then to the
// concepts' capital, both in the order of the payment priorities. The payments screen and the
// bank collection fill a PaymentRequest; the posting confirmation (payments/payment_posting.h)
// stores what the build returns.
//
//   auto sources = payments::readRowSources(program, request);   // priorities, lines, ledger
//   payments::PaymentRows rows = payments::buildPaymentRows(request, sources);
//   if (!rows.built) ui.message(rows.stop);                       // nothing to post
//
// The build is a pure function of the request and the sources: it never changes the request's
// year vectors, so a second build after a cancelled confirmation gives the same rows.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desk/ui.h"
#include "liquidation/line_accounts.h"
#include "payments/debt.h"
#include "posting/ledger_row.h"

namespace shell {
class Program;
}

namespace payments {

enum class PaymentMode { Payment, Prescription, Annulment };

// One form of payment (arrforpag): the entity (an IPEBADE account), "FE", "TJ", "CH" or "DP",
// the amount, the number and the detail.
struct FormOfPayment {
    std::string entity, tipo;
    double monto = 0;
    std::string numero, detalle;
};

// A marked year: its row number in the debt table and the year.
struct MarkedYear {
    int fila = 0;
    int year = 0;
};

// What the screen (or the bank) hands over for one payment.
struct PaymentRequest {
    PaymentMode mode = PaymentMode::Payment;
    std::string account;              // the property account, trimmed
    std::vector<MarkedYear> marked;   // in marking order
    std::vector<YearVector> vectors;  // copies of the year vectors as the screen leaves them
    std::vector<FormOfPayment> forms;
    double specialDiscount = 0;  // descuentoF9: zero or negative
    bool specialGiven = false;   // dctoF9
    double received = 0;         // the total of the forms of payment
    double shown = 0;            // "Neto a Pagar": the payment is partial when above `received`
    double sumacum = 0;          // the net of the marked years (prescription and annulment)
    xbase::Date paymentDate;     // G_FEC_CA
    xbase::Date lafecha;         // the date box: its month is the posting's accounting month
    LedgerStamp stamp;           // the account's ledger when it was liquidated
    std::string voucher;         // the voucher number the build's rows carry
};

// Where the bank collection differs from the payments screen (bank/collected_payment.h).
struct RowSettings {
    // Interest-step rows take the year's budget codes by name (false), or with the prdo and prco
    // pair crossed: `cod_prdo` the prco code, `cod_prco` the prdo code (true).
    bool crossFirstPassCodes = false;
    // Rows past the forms keep the last form's amount in `monto_ban` (true), or 0 (false).
    bool formAfterLast = true;
    bool receiptMinimum = true;  // the official-receipt minimum on a single-year debt
    bool specialDiscount = true;
};

// What the build reads from the data folder.
struct RowSources {
    std::vector<std::string> priorities;                // IPPRRIDA by numeprio
    std::vector<liquidation::ConceptLine> lines;        // IPMLQPRV, first line of each concept
    std::set<std::string> atPaymentConcepts;            // IPCONCEP cntblzar "P", generar "P"
    std::set<std::pair<int, std::string>> paidBefore;   // (year, codcon) paid or noted
    bool parameterRow = false;                          // IPPARAME has a row
    std::string prescriptionAccount, annulmentAccount;  // codprscrp, codanulac
    int periodo = 0;                                    // g_periodo
    std::string hora;                                   // the time the rows carry
    const liquidation::ConceptLine* line(const std::string& codcon) const;
};

RowSources readRowSources(shell::Program& program, const PaymentRequest& request);

// One row of the summary the confirmation shows (`relacion`).
struct SummaryRow {
    std::string detalle, codigo, codcon;
    double monto = 0, intereses = 0, descuentos = 0, neto = 0;
};

struct PaymentRows {
    bool built = false;
    desk::Message stop;  // why not, when not built
    std::vector<posting::LedgerRow> rows;
    // Forms of payment no row carries: each is still staged, on the last row's values.
    std::vector<FormOfPayment> formsLeft;
    std::vector<SummaryRow> relacion() const;
};

PaymentRows buildPaymentRows(const PaymentRequest& request, const RowSources& sources,
                             const RowSettings& settings = {});

}  // namespace payments
