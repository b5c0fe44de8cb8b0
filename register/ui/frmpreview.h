#pragma once
// "Vista Previa": whether the payment receipt is shown on the screen before it is printed or
// goes straight to the printer (the marker ipreview.mem of the data folder).

#include <QDialog>
#include <functional>

#include "classlib/ui/services.h"
#include "register/general_params.h"
#include "register/ui/param_widgets.h"

namespace reg::ui {

class FrmPreview : public QDialog {
    Q_OBJECT
  public:
    explicit FrmPreview(const classlib::ui::Services& services, QWidget* parent = nullptr);
    OptionGroup& salida() { return salida_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    OptionGroup salida_;
};

}  // namespace reg::ui
