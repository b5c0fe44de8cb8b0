#pragma once
// The billing report dialog "Informe Facturación General" (frmreporfac, IMP42): the year, the
// report date and the property range "Código Desde:" / "Código Hasta:" (look-up boxes `idcf4`
// with the purpose "REPORFAC"; a code no property has is refused). Modal, on top, not movable.
// No report is defined for it: "Aceptar" closes it as "Cancelar" and Esc do, and produces
// nothing.

#include <QDialog>
#include <QPoint>

#include "classlib/ui/services.h"

class QLineEdit;
class QPushButton;

namespace classlib::ui {
class Idcf4;
}
namespace desk {
class DateBox;
}

namespace billing::ui {

class FrmReporFac : public QDialog {
    Q_OBJECT
  public:
    FrmReporFac(const classlib::ui::Services& services, QWidget* parent = nullptr);

    // The check of a code box when it is left: false (after the message) for a code that no
    // property has.
    bool checkCode(QLineEdit& box);

  protected:
    void done(int r) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

  private:
    classlib::ui::Services services_;
    QLineEdit* year_;
    desk::DateBox* fecha_;
    classlib::ui::Idcf4* desde_;
    classlib::ui::Idcf4* hasta_;
    QPushButton* aceptar_;
    QPushButton* cancelar_;
    bool pinned_ = false;
    QPoint pinnedAt_;
};

}  // namespace billing::ui
