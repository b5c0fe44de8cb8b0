#pragma once
// The distribution of money's screen `frmreporte` ("Reporte"), modal, a view over
// reports::MoneyDistribution (reports/money_distribution.h): "Nombre del Informe" (`Combo1`: a
// blank entry, then the names of IPDISTRI), "Tipo de informe" (`Optiongroup1`: "Detallado",
// "Resumido"), "Desde" and "Hasta" (`Text1`, `Text2`, the system date), "Agrupado Por : "
// (`Optiongroup2`, six groupings, enabled only with "Resumido"), "Vigencias " (`Optiongroup3`),
// "Aceptar" and "Cancelar" (Esc). The screen stays open after a run.

#include <QButtonGroup>

#include "reports/money_distribution.h"
#include "reports/ui/report_dialog.h"

class QComboBox;
class QGroupBox;
class QLabel;

namespace reports::ui {

class FrmReporte : public ReportDialog {
    Q_OBJECT
  public:
    FrmReporte(const classlib::ui::Services& services, QWidget* parent = nullptr);

    DistributionInput input() const;
    void aceptar();
    const MoneyDistribution& report() const { return report_; }

  private:
    void typeChanged();

    MoneyDistribution report_;
    QComboBox* nombre_;
    QButtonGroup *tipo_, *grouping_, *years_;
    QGroupBox* groupingBox_;
    QLabel* groupingLabel_;
    desk::DateBox *desde_, *hasta_;
};

void openFrmReporte(const classlib::ui::Services& services, QWidget* parent);

}  // namespace reports::ui
