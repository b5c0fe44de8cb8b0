#pragma once
// "Autorizar Descuentos": whether the reduction of late-payment interest is authorised, by
// what percentage and up to which tax year. Every way out (Aceptar, Escape, the close box)
// checks the values before they are stored: refused values give the message and the values of
// the opening stay.

#include <QDialog>
#include <functional>

#include "classlib/ui/services.h"
#include "register/general_params.h"
#include "register/ui/param_widgets.h"

class QLineEdit;

namespace reg::ui {

class FrmAudes : public QDialog {
    Q_OBJECT
  public:
    explicit FrmAudes(const classlib::ui::Services& services, QWidget* parent = nullptr);
    OptionGroup& autoriza() { return autoriza_; }
    QLineEdit* porcentaje() const { return porcentaje_; }
    QLineEdit* anio() const { return anio_; }
    Discount shown() const;
    void aceptar() { accept(); }

  protected:
    void done(int result) override;

  private:
    void enableBoxes(bool on);
    classlib::ui::Services services_;
    OptionGroup autoriza_;
    QLineEdit* porcentaje_;
    QLineEdit* anio_;
    Discount opened_;
    bool checked_ = false;
};

}  // namespace reg::ui
