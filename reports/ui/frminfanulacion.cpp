#include "reports/ui/frminfanulacion.h"

namespace reports::ui {

void openFrmInfAnulacion(const classlib::ui::Services& services, QWidget* parent) {
    FrmInfAnulacion w(services, parent);
    openWriteOffScreen(w, services, "frminfanulacion");
}

}  // namespace reports::ui
