#pragma once
// The posting confirmation `frmabonos`, "Relación pagos / abonos": modal, no close box, a view
// over payments::PostingConfirmation (payments/posting_confirmation.h). The read-only grid of the
// summary ("Descripción", "Monto", "Interéses", "Descuentos", "Neto"), the first row's bill and
// voucher numbers, "Aceptar" (the posting; it closes once posted or when the property moved on
// another workstation) and "Cancelar" (the voucher shown goes back to the pool). The payments
// screen and the bank collection open it.

#include <QDialog>

#include "payments/posting_confirmation.h"

class QTableWidget;

namespace payments::ui {

class FrmAbonos : public QDialog {
    Q_OBJECT
  public:
    explicit FrmAbonos(PostingConfirmation& confirmation, QWidget* parent = nullptr);

    void aceptar();
    void cancelar();

  protected:
    void reject() override;  // Esc is "Cancelar"

  private:
    PostingConfirmation& confirmation_;
};

}  // namespace payments::ui
