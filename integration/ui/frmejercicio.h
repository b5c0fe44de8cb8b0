#pragma once
// "Cierre del Ejercicio Año 20nn" (FRMEJERCICIO): the question of the closing and "Aceptar",
// which runs it, and "Cancelar". Modeless; a thin view over integration/year_closing.h, which
// opens its tables when "Aceptar" is pressed. The screen closes after a closing that was done
// and stays open on every other outcome.

#include <QDialog>

#include "classlib/ui/services.h"
#include "integration/year_closing.h"

class QPushButton;

namespace integration::ui {

class FrmEjercicio : public QDialog {
    Q_OBJECT
  public:
    FrmEjercicio(const classlib::ui::Services& services, QWidget* parent = nullptr);

    // "Aceptar": the closing; its outcome.
    YearClosing::Outcome aceptar();

    // The progress windows' step (one second in the application).
    std::chrono::milliseconds stepDelay = kProgressStep;

  protected:
    void done(int r) override;

  private:
    classlib::ui::Services services_;
    QPushButton* aceptar_;
    QPushButton* cancelar_;
};

}  // namespace integration::ui
