#pragma once
// "Cálculos de días ": interest from the emission or the due date, by days or months. A click
// stores the choice in the row; a click on "Días" or "Meses" applies it at once. "Aceptar"
// stores and applies both choices shown.

#include <QDialog>
#include <functional>

#include "classlib/ui/services.h"
#include "register/general_params.h"
#include "register/ui/param_widgets.h"

namespace reg::ui {

class FrmCinmo : public QDialog {
    Q_OBJECT
  public:
    explicit FrmCinmo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    OptionGroup& fecha() { return fecha_; }
    OptionGroup& calculo() { return calculo_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    OptionGroup fecha_;
    OptionGroup calculo_;
};

}  // namespace reg::ui
