#pragma once
// "Anulación de Factura" (FRMANULAR): the bill number to void and the voucher, both proposed when
// the screen opens, the date (the system date to begin with), "Aceptar" and "Cancelar". Modal and
// on top; a thin view over billing/voiding.h.

#include <QDialog>

#include "classlib/ui/services.h"

class QLineEdit;
class QPushButton;

namespace desk {
class DateBox;
}

namespace billing::ui {

class FrmAnular : public QDialog {
    Q_OBJECT
  public:
    FrmAnular(const classlib::ui::Services& services, QWidget* parent = nullptr);

    // The numbering's proposal into the two number boxes (its questions are asked here).
    void propose();
    // "Aceptar": writes the voided row and closes; a refused number keeps the screen open.
    void aceptar();

  protected:
    void done(int r) override;

  private:
    classlib::ui::Services services_;
    QLineEdit* numero_;
    desk::DateBox* fecha_;
    QLineEdit* comproba_;
    QPushButton* aceptar_;
    QPushButton* cancelar_;
};

}  // namespace billing::ui
