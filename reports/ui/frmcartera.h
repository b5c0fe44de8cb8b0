#pragma once
// The arrears by year's screen `frmcartera` ("Informe Cartera Vencida Anual"), modeless, a view
// over reports::ArrearsByYear (reports/arrears_by_year.h): "AÑO DESDE" and "AÑO HASTA"
// (`txtAñoDesde`, `txtAñoHasta`, mask "9999"), "PREDIO DESDE" and "PREDIO HASTA"
// (`txtPredioDesde`, `txtPredioHasta`, the property look-up "CARTERA1"/"CARTERA2" on F4 or on
// Enter while empty, which also fills `txtCuentaDesde`/`txtCuentaHasta`), the option group
// (`Optiongroup1`: "Informe Resumido", "Informe Detallado"), "CONCEPTOS" (`txtconceptos`),
// "Aceptar" (`Command1`) and "Cancelar" (`Command2`, which closes it, as Esc does). A refusal
// keeps it open, emptying and focusing the box it names; a run that wrote its file closes it.

#include <QButtonGroup>

#include "reports/arrears_by_year.h"
#include "reports/ui/report_dialog.h"

namespace reports::ui {

class FrmCartera : public ReportDialog {
    Q_OBJECT
  public:
    FrmCartera(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ArrearsInput input() const;
    void aceptar();
    const ArrearsByYear& report() const { return report_; }

  private:
    ArrearsByYear report_;
    QLineEdit *anoDesde_, *anoHasta_, *predioDesde_, *cuentaDesde_, *predioHasta_, *cuentaHasta_,
        *conceptos_;
    QButtonGroup* option_;
};

}  // namespace reports::ui
