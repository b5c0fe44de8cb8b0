#pragma once
// The cancellation screen `frmcancelado` ("Cancelaciones"), modeless: "FECHA DESDE" and "HASTA"
// (`Text1`, `Text2`, empty), "CUENTA DESDE" and "HASTA" (`TEXT3`, `TEXT4`, the property look-up
// "CANCELADO" on F4: the from account while it is empty, else the to account); "Aceptar"
// selects the cancellation rows, writes CANCELACIONES and shows the layout `cancelaciones`
// (reports/layout_reports.h, runCancellations). No "Cancelar": Esc closes.

#include "reports/layout_reports.h"
#include "reports/ui/report_dialog.h"

namespace reports::ui {

class FrmCancelado : public ReportDialog {
    Q_OBJECT
  public:
    FrmCancelado(const classlib::ui::Services& services, QWidget* parent = nullptr);
    CancellationInput input() const;
    void aceptar();

  private:
    desk::DateBox *desde_, *hasta_;
    QLineEdit *cuenta1_, *cuenta2_;
};

}  // namespace reports::ui
