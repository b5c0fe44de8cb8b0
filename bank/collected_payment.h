#pragma once
// The posting of one payment a bank collected (`LLENAR_PREDIAL`): the property's debt, just
// liquidated as of the bank's payment date, paid year by year, oldest first, with the amount
// received as one deposit, through the payments' own build of posting rows configured for the
// bank (rowSettings), then offered to the posting confirmation `frmabonos`, which posts it when
// accepted. The bank collection run calls it for every paid line.
//
//   bank::CollectedPayment p{cuentapre, codpre, fecha, amount, &debt};
//   switch (bank::LLENAR_PREDIAL(program, p, deposit, openConfirmation)) {
//   case bank::Step::EndRun: return;   // No to the numbering question: nothing more is posted
//   default: break;                    // posted, cancelled or refused: the next line
//   }
//
// No lock or hold is taken here: the numbering question is asked with none held, and the
// confirmation's "Aceptar" takes the hold, then the numbering lock, as every payment does.

#include <functional>
#include <string>

#include "payments/debt.h"
#include "payments/payment_posting.h"
#include "payments/payment_rows.h"
#include "payments/posting_confirmation.h"
#include "xbase/value.h"

namespace shell {
class Program;
}

namespace bank {

// The deposit every collected payment of a run is recorded as: the `codigo` of an IPEBADE
// entity of type "DP" and the deposit number (bank/deposit.h asks them once a run).
struct Deposit {
    std::string entity;
    std::string number;
};

// One property of the run, liquidated as of the payment date. The step marks every year of
// the debt; an accepted posting empties it, as the confirmation empties the debt table, so what
// is left of it afterwards is what was not posted.
struct CollectedPayment {
    std::string cuentapre;
    std::string codpre;  // named in the refusals
    xbase::Date fecha;   // the day the bank received the money
    double received = 0;
    payments::Debt* debt = nullptr;
};

// The payments' build as the bank configures it: the interest-step rows' budget pair crossed,
// rows after the deposit with no form of payment and `monto_ban` 0, no special discount.
payments::RowSettings rowSettings();

// Shows the posting confirmation modally and returns once it has closed. The bank's screen
// opens FrmAbonos over it; a test answers it.
using OpenConfirmation = std::function<void(payments::PostingConfirmation&)>;

enum class Step {
    Posted,     // accepted and posted
    NotPosted,  // refused with its message, or not accepted: the run goes on
    EndRun,     // No to the numbering question: the run ends before this property
};

inline const std::string kAboveDebtText = "El monto debe ser menor o igual a la Deuda Total";

// The posting step for one property. `caller` is handed to the posting (the run's check and
// tables).
Step LLENAR_PREDIAL(shell::Program& program, const CollectedPayment& payment,
                    const Deposit& deposit, const OpenConfirmation& open,
                    const payments::PostingCaller& caller = {});

}  // namespace bank
