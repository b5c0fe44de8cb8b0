#pragma once
// "Facturación General" (FRMFACGRAL): the tax year, the process date, the two property-code boxes
// `idcf4` of the range with the account of each beside it, "Aceptar" and "Cancelar". Modal,
// always on top, fixed in place, without minimise and maximise buttons. A thin view over
// billing::RangeBilling (billing/range_billing.h); the run's progress shows in the Ui's progress
// window.

#include <QDialog>

#include "billing/range_billing.h"
#include "classlib/ui/services.h"

class QLineEdit;
class QPushButton;

namespace desk {
class DateBox;
}
namespace classlib::ui {
class Idcf4;
}

namespace billing::ui {

class FrmFacGral : public QDialog {
    Q_OBJECT
  public:
    explicit FrmFacGral(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmFacGral() override;

    RangeBilling& billing() { return billing_; }
    // "Aceptar": the run; the screen closes after a run that went to its end.
    void aceptar();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

  private:
    bool checkCode(classlib::ui::Idcf4& box, QLineEdit& account);

    classlib::ui::Services services_;
    RangeBilling billing_;
    QLineEdit* year_;
    desk::DateBox* proceso_;
    classlib::ui::Idcf4* from_;
    classlib::ui::Idcf4* to_;
    QLineEdit* fromAccount_;
    QLineEdit* toAccount_;
    QPushButton* aceptar_;
    QPushButton* cancelar_;
};

}  // namespace billing::ui
