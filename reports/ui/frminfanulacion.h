#pragma once
// The screen `frminfanulacion` ("Informe Anulaciones"), modal: the written-off debt's twin screen
// (reports/ui/write_off_screen.h) over reports::WriteOffReport (reports/write_off_report.h).

#include "reports/ui/write_off_screen.h"

namespace reports::ui {

class FrmInfAnulacion : public WriteOffScreen {
    Q_OBJECT
  public:
    explicit FrmInfAnulacion(const classlib::ui::Services& services, QWidget* parent = nullptr)
        : WriteOffScreen(services, WriteOffKind::Anulacion, parent) {}
};

void openFrmInfAnulacion(const classlib::ui::Services& services, QWidget* parent);

}  // namespace reports::ui
