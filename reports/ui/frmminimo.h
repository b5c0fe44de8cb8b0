#pragma once
// The debtor screen `frmminimo` ("Deudores"), modeless: "Rango" (`Optiongroup1`: "Mayores a",
// "Valores entre"), "Valor No 1" (`Text1`), "Valor No 2" (`Text2`, usable only with "Valores
// entre"), "Titulo del Informe" (`Text3`), "Nombre Excel" (`Text4`); "Aceptar" shows the layout
// `deudores` with `vlruno`, `vlrdos`, `titulo` and `opcion1`, "Excel" writes the debtor balances
// under the typed name (reports/layout_reports.h), "Cancelar" closes (Esc does not).

#include <QButtonGroup>

#include "reports/layout_reports.h"
#include "reports/ui/report_dialog.h"

namespace reports::ui {

class FrmMinimo : public ReportDialog {
    Q_OBJECT
  public:
    FrmMinimo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    DebtorInput input() const;
    void aceptar();
    void excel();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QButtonGroup* range_;
    QLineEdit *valor1_, *valor2_, *titulo_, *excel_;
};

}  // namespace reports::ui
