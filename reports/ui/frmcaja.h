#pragma once
// The daily cash screen `frmcaja` ("Cuadre de Caja"), modal: "DESDE" and "HASTA" (`Text1`,
// `Text2`, the system date) and "Observaciones" (`Edit1`); "Aceptar" shows the layout
// `recibodecaja` with `fec_desde`, `fec_hasta` and `observaciones` (reports/layout_reports.h,
// cashCall); "Cancelar" or Esc closes. It stays open after a run.

#include "reports/layout_reports.h"
#include "reports/ui/report_dialog.h"

class QPlainTextEdit;

namespace reports::ui {

class FrmCaja : public ReportDialog {
    Q_OBJECT
  public:
    FrmCaja(const classlib::ui::Services& services, QWidget* parent = nullptr);
    CashInput input() const;
    void aceptar();

  private:
    desk::DateBox *desde_, *hasta_;
    QPlainTextEdit* observaciones_;
};

void openFrmCaja(const classlib::ui::Services& services, QWidget* parent);

}  // namespace reports::ui
