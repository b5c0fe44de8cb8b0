#include "reports/ui/frminfprescrip.h"

namespace reports::ui {

void openFrmInfPrescrip(const classlib::ui::Services& services, QWidget* parent) {
    FrmInfPrescrip w(services, parent);
    openWriteOffScreen(w, services, "frminfprescrip");
}

}  // namespace reports::ui
