#pragma once
// A modeless switch of one field of the record: a click stores the choice in the row;
// "Aceptar" stores it and applies it; "Cancelar" and Escape leave this workstation's value as
// it was. `frmvalidar` ("Validar") and `frmsobta` ("Calcula interés sobretasa ambiental").

#include <QDialog>
#include <functional>

#include "classlib/ui/services.h"
#include "register/general_params.h"
#include "register/ui/param_widgets.h"

namespace reg::ui {

class FrmSwitch : public QDialog {
    Q_OBJECT
  public:
    using Field = double shell::ParameterRecord::*;
    FrmSwitch(const classlib::ui::Services& services, const char* name, const QString& caption,
              const QStringList& labels, const QString& groupTitle,
              const std::vector<std::pair<QString, int>>& options, Field field,
              QWidget* parent = nullptr);
    OptionGroup& option() { return option_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    OptionGroup option_;
    Field field_;
};
FrmSwitch* makeFrmValidar(const classlib::ui::Services& services, QWidget* parent);
FrmSwitch* makeFrmSobta(const classlib::ui::Services& services, QWidget* parent);

}  // namespace reg::ui
