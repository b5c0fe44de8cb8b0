#pragma once
// "Reversar Movimientos" (FRMPESQREVER), the voucher picker of "Reversar" (FrmReversar,
// billing/ui/frmreversar.h): a read-only grid of the working month's vouchers that
// billing::Reversal (billing/reversal.h) lists.

#include <QDialog>
#include <vector>

#include "billing/reversal.h"

class QLineEdit;
class QTableWidget;

namespace billing::ui {

// The voucher picker: a read-only grid of the list; "Aceptar" or Enter in the grid writes the
// current row's type and voucher into `target` and closes.
class FrmPesqRever : public QDialog {
    Q_OBJECT
  public:
    FrmPesqRever(std::vector<VoucherRow> list, QLineEdit* target, QWidget* parent = nullptr);

    QTableWidget* grid() const { return grid_; }
    void aceptar();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    std::vector<VoucherRow> list_;
    QLineEdit* target_;
    QTableWidget* grid_;
};

}  // namespace billing::ui
