#pragma once
// "Auditoria" (`frmauditoria`, Procesos > Otros Procesos > "Auditoria"), modeless: "Mes desde"
// (`Mes_desde`, two digits), "Mes Hasta" (`Mes_hasta`, two digits), "Año a auditar" (`Ano`,
// four digits), "Aceptar" and "Cancelar" (Esc). A thin view over integration::LedgerAudit
// (integration/ledger_audit.h): "Aceptar" runs the audit and closes the screen; a refusal or a
// missing month file keeps it open.

#include "integration/ui/process_screen.h"

class QLineEdit;

namespace integration::ui {

class FrmAuditoria : public ProcessScreen {
    Q_OBJECT
  public:
    explicit FrmAuditoria(const classlib::ui::Services& services, QWidget* parent = nullptr);
    void aceptar() override;

  private:
    QLineEdit *desde_, *hasta_, *ano_;
};

}  // namespace integration::ui
