#pragma once
// The balance screen `frmopcreporte` ("Opciones"), modeless: "Desde" and "Hasta" (`Text1`,
// `Text2`, the system date), "Cuenta Desde" and "Cuenta Hasta" (`TEXT3`, `TEXT4`, five
// characters, upper-case, the property look-up on F4), "Nombre del Encabezado" (`Text5`, the
// heading kept in nomreport.mem) and the seven layouts (`Optiongroup1`); "Aceptar" shows the
// chosen layout with `f_desde`, `f_hasta`, `CodigoDeUsuario1`, `CodigoDeUsuario2` and `REPORTE`
// (reports/layout_reports.h, balanceCall). Closing saves the heading the last run took.

#include <QButtonGroup>

#include "reports/layout_reports.h"
#include "reports/ui/report_dialog.h"

namespace reports::ui {

class FrmOpcReporte : public ReportDialog {
    Q_OBJECT
  public:
    FrmOpcReporte(const classlib::ui::Services& services, QWidget* parent = nullptr);
    BalanceInput input() const;
    void aceptar();
    const std::string& reporte() const { return reporte_; }

  protected:
    void done(int result) override;

  private:
    void optionClicked(int id);

    desk::DateBox *desde_, *hasta_;
    QLineEdit *cuenta1_, *cuenta2_, *heading_;
    QButtonGroup* options_;
    std::string reporte_;  // REPORTE: changes only on "Aceptar"
};

}  // namespace reports::ui
