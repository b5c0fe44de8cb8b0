#pragma once
// The screen `frminfprescrip` ("Informe Prescripciones"), modal: the written-off debt's twin screen
// (reports/ui/write_off_screen.h) over reports::WriteOffReport (reports/write_off_report.h).

#include "reports/ui/write_off_screen.h"

namespace reports::ui {

class FrmInfPrescrip : public WriteOffScreen {
    Q_OBJECT
  public:
    explicit FrmInfPrescrip(const classlib::ui::Services& services, QWidget* parent = nullptr)
        : WriteOffScreen(services, WriteOffKind::Prescripcion, parent) {}
};

void openFrmInfPrescrip(const classlib::ui::Services& services, QWidget* parent);

}  // namespace reports::ui
