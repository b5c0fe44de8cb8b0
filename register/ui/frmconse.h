/*
 * Declares a dialog that keeps three line edits in one array and hands each out under its own
 * name, with guardar() as its public action.
 */
#pragma once
// "Parametrización de Consecutivos".

#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>

#include "classlib/ui/services.h"
#include "register/numbering_params.h"
#include "register/ui/param_widgets.h"

class QLineEdit;

namespace reg::ui {

class FrmConse : public QDialog {
    Q_OBJECT
  public:
    explicit FrmConse(const classlib::ui::Services& services, QWidget* parent = nullptr);
    QLineEdit* factura() const { return boxes_[0]; }
    QLineEdit* nota() const { return boxes_[1]; }
    QLineEdit* ingreso() const { return boxes_[2]; }
    void guardar();

  private:
    classlib::ui::Services services_;
    // Position carries the meaning: 0 is factura, 1 nota and 2 ingreso.
    QLineEdit* boxes_[3];
};

}  // namespace reg::ui
