#pragma once
// The find window "Buscar" (`frmbuscar`) of the property register window: one property-code box
// `IDCF41` under "Código a buscar". F4, or Enter in the empty box, opens the property look-up
// with the purpose "FICHAS"; leaving the box with a code moves the register window to the first
// property, in code order, whose code begins with it and closes, or says "CODIGO NO EXISTE" and
// empties the box.

#include <QDialog>

#include "classlib/ui/services.h"

namespace classlib::ui {
class Idcf4;
}

namespace reg::ui {

class FrmFichas;

class FrmBuscar : public QDialog {
    Q_OBJECT
  public:
    FrmBuscar(const classlib::ui::Services& services, FrmFichas& fichas);

    classlib::ui::Idcf4* box() const { return box_; }

  private:
    bool codeLeft();

    classlib::ui::Services services_;
    FrmFichas& fichas_;
    classlib::ui::Idcf4* box_;
};

// Opens the find window over `fichas` (registered as `frmbuscar` while it is up) and returns
// once it has closed.
void showFrmBuscar(const classlib::ui::Services& services, FrmFichas& fichas);

}  // namespace reg::ui
