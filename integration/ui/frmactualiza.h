#pragma once
// "Actualizar Códigos Presupuestales" (FRMACTUALIZA): the label, "Actualizar", which asks and
// then runs the budget-code update, and "Cancelar" (or Esc), which closes it. Modeless; a thin
// view over integration/budget_update.h, whose tables are opened on "Actualizar". The screen
// stays open after the update.

#include <QDialog>

#include "classlib/ui/services.h"
#include "integration/progress_windows.h"

class QPushButton;

namespace integration::ui {

class FrmActualiza : public QDialog {
    Q_OBJECT
  public:
    FrmActualiza(const classlib::ui::Services& services, QWidget* parent = nullptr);

    // "Actualizar": true when the update ran and was committed.
    bool actualizar();

    std::chrono::milliseconds stepDelay = kProgressStep;

  protected:
    void done(int r) override;

  private:
    classlib::ui::Services services_;
    QPushButton* actualizar_;
    QPushButton* cancelar_;
};

}  // namespace integration::ui
