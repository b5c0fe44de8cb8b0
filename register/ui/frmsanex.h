#pragma once
// "Sanción por Extemporaneidad": the date from which the sanction is charged. "Aceptar" stores
// and applies it (an empty date too); a text that is no date is refused, naming the box.

#include <QDialog>
#include <functional>

#include "classlib/ui/services.h"
#include "register/general_params.h"
#include "register/ui/param_widgets.h"

namespace desk {
class DateBox;
}

namespace reg::ui {

class FrmSanex : public QDialog {
    Q_OBJECT
  public:
    explicit FrmSanex(const classlib::ui::Services& services, QWidget* parent = nullptr);
    desk::DateBox* fecha() const { return fecha_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    desk::DateBox* fecha_;
};

}  // namespace reg::ui
