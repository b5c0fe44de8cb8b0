// The posting confirmation: see posting_confirmation.h. FrmAbonos (payments/ui/frmabonos.cpp)
// is its screen.
#include "payments/posting_confirmation.h"

#include "shell/program.h"

namespace payments {

PostingConfirmation::PostingConfirmation(shell::Program& program, PaymentRequest request,
                                         PaymentRows rows, PostingCaller caller)
    : program_(program),
      request_(std::move(request)),
      rows_(std::move(rows)),
      caller_(std::move(caller)),
      relacion_(rows_.relacion()) {}

std::string PostingConfirmation::factura() const {
    return rows_.rows.empty() ? std::string() : rows_.rows.front().numero;
}

std::string PostingConfirmation::comprobante() const {
    return rows_.rows.empty() ? std::string() : rows_.rows.front().comproba;
}

PostingConfirmation::Next PostingConfirmation::aceptar() {
    if (posted()) return Next::Close;
    result_ = postPayment(program_, request_, rows_, caller_);
    switch (result_.outcome) {
        case PostOutcome::Posted:
        case PostOutcome::Stale:
            return Next::Close;
        case PostOutcome::Refused:
            // The caller's check says why; the caller goes on without this payment.
            if (result_.declined) return Next::Close;
            break;
        case PostOutcome::MonthClosed:
            break;
    }
    return Next::StayOpen;
}

PostingConfirmation::Next PostingConfirmation::cancelar() {
    if (!posted()) releaseShownVoucher(program_, comprobante());
    return Next::Close;
}

}  // namespace payments
