#pragma once
// The posting confirmation `frmabonos` (screen FrmAbonos, payments/ui/frmabonos.h), headless:
// what it shows of a built payment (the summary `relacion`, the bill and voucher numbers of the
// first row) and its two buttons. The payments screen and the bank collection open it with
// their own PostingCaller (check, tables, reset); the bank, which shows no window, drives it
// directly:
//
//   payments::PostingConfirmation c(program, request, rows, caller);
//   if (c.aceptar() == payments::PostingConfirmation::Next::Close) ...   // posted, or stale
//   c.cancelar();                        // the voucher shown goes back to the pool
//
// One confirmation posts at most once: "Aceptar" after a posting does nothing.

#include <string>
#include <vector>

#include "payments/payment_posting.h"
#include "payments/payment_rows.h"

namespace shell {
class Program;
}

namespace payments {

class PostingConfirmation {
  public:
    PostingConfirmation(shell::Program& program, PaymentRequest request, PaymentRows rows,
                        PostingCaller caller = {});

    const std::vector<SummaryRow>& relacion() const { return relacion_; }
    // "Factura número:  " and "Comprobante número:  " of the first posting row.
    std::string factura() const;
    std::string comprobante() const;

    // What the window does after a button.
    enum class Next { StayOpen, Close };
    // Closes when posted, when the property moved on another workstation (nothing posted, the
    // caller's screen as it was) or when the caller's check refused; stays open on a closed
    // month or another refusal.
    Next aceptar();
    Next cancelar();

    const PostResult& result() const { return result_; }
    bool posted() const { return result_.outcome == PostOutcome::Posted; }

  private:
    shell::Program& program_;
    PaymentRequest request_;
    PaymentRows rows_;
    PostingCaller caller_;
    std::vector<SummaryRow> relacion_;
    PostResult result_;
};

}  // namespace payments
