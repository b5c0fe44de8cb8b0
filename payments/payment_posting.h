#pragma once
// The posting of one payment, prescription or annulment: the rows of payments/payment_rows.h
// stored in the ledger under the voucher fixed under the numbering lock, their cash, bank,
// receivable, interest, discount and budget lines staged, the voucher counter moved past the
// voucher, all in one transaction, then handed over to the suite. The confirmation screen
// `frmabonos` (FrmAbonos) and the bank collection call it; each says in a PostingCaller what it
// checks before any write, which of its tables join the transaction and how it resets.
//
//   payments::PostingCaller caller{check, {&myTable}, reset};
//   auto r = payments::postPayment(program, request, rows, caller);
//   if (r.outcome == payments::PostOutcome::MonthClosed) ...  // the dialog stays open
//
// No box is up while a lock or the hold is: what the posting has to say is shown once the
// session has ended, in the order it arose.

#include <functional>
#include <string>
#include <vector>

#include "payments/payment_rows.h"

namespace xbase {
class Table;
}

namespace payments {

struct PostingCaller {
    std::function<bool()> check;        // before any write; false: nothing is posted
    std::vector<xbase::Table*> tables;  // written with the posting, all or nothing
    std::function<void()> reset;        // after a posting
    // Writes the caller's rows of the voucher fixed into its joined tables, after the ledger
    // rows and before the commit.
    std::function<void(const std::string& voucher)> record;
};

enum class PostOutcome {
    Posted,
    MonthClosed,  // the payer row stays staged; the caller stays open
    Stale,        // the property moved on another workstation; nothing posted
    Refused,      // the caller's check, the numbers used up, an unbalanced voucher
};

struct PostResult {
    PostOutcome outcome = PostOutcome::Refused;
    bool declined = false;  // refused by the caller's check
    std::string voucher;    // the voucher stored
};

inline const std::string kStaleText =
    "El predio tuvo movimientos en otra estación después de liquidarlo; digite de nuevo el "
    "código del predio.";

PostResult postPayment(shell::Program& program, const PaymentRequest& request,
                       const PaymentRows& rows, const PostingCaller& caller = {});

// "Cancelar" of the confirmation: the voucher shown goes back to the pool IPCONSE as free ("E"),
// when the pool and the number are there.
void releaseShownVoucher(shell::Program& program, const std::string& voucher);

}  // namespace payments
