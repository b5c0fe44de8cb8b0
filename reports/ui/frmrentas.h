#pragma once
// The revenue by age's screen `frmrentas` ("Informe de Rentas"), modal, a view over
// reports::RevenueByAge (reports/revenue_by_age.h): one digit a box, "Vigencia Anterior 1
// Desde :" (`Text1`) and "Hasta :" (`Text2`), "Vigencia Anterior 2  Desde :" (`Text3`, band 1 to
// plus one, not editable) and "Hasta :" (`Text4`), "Vigencia Anterior 3  Mayor de :" (`Text5`, a
// copy of `Text4`, not editable), each followed by "Años"; "Aceptar" and "Cancelar" (Esc).

#include "reports/revenue_by_age.h"
#include "reports/ui/report_dialog.h"

namespace reports::ui {

class FrmRentas : public ReportDialog {
    Q_OBJECT
  public:
    FrmRentas(const classlib::ui::Services& services, QWidget* parent = nullptr);

    RevenueInput input() const;
    void aceptar();
    const RevenueByAge& report() const { return report_; }

  private:
    RevenueByAge report_;
    QLineEdit *uno1_, *uno2_, *dos1_, *dos2_, *tres_;
};

void openFrmRentas(const classlib::ui::Services& services, QWidget* parent);

}  // namespace reports::ui
