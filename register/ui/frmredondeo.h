#pragma once
// "Parametrizar Redondeos": the general and the liquidation rounding. "Aceptar" stores both
// and applies them; a box holding text that is none of the choices is refused, naming it.

#include <QDialog>
#include <functional>

#include "classlib/ui/services.h"
#include "register/general_params.h"
#include "register/ui/param_widgets.h"

class QComboBox;

namespace reg::ui {

class FrmRedondeo : public QDialog {
    Q_OBJECT
  public:
    explicit FrmRedondeo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    QComboBox* general() const { return general_; }
    QComboBox* liquidacion() const { return liquidacion_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    QComboBox* general_;
    QComboBox* liquidacion_;
};

}  // namespace reg::ui
