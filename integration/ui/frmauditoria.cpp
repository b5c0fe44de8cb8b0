#include "integration/ui/frmauditoria.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "integration/ledger_audit.h"
#include "shell/unexpected.h"

namespace integration::ui {

FrmAuditoria::FrmAuditoria(const classlib::ui::Services& services, QWidget* parent)
    : ProcessScreen(services, "frmauditoria", "Auditoria", parent) {
    // Digits only, as many as the box takes.
    auto box = [&](const char* name, const char* caption, int digits, int row) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        b->setMaxLength(digits);
        b->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QString("[0-9]{0,%1}").arg(digits)), b));
        grid_->addWidget(new QLabel(caption, this), row, 0);
        grid_->addWidget(b, row, 1);
        return b;
    };
    desde_ = box("Mes_desde", "Mes desde", 2, 0);
    hasta_ = box("Mes_hasta", "Mes Hasta", 2, 1);
    ano_ = box("Ano", "Año a auditar", 4, 2);
    addButtons(3);
    desde_->setFocus();
}

void FrmAuditoria::aceptar() {
    LedgerAudit audit(services_.program);
    bool done = false;
    shell::guarded(services_.program, {"Auditoria", "IPTRAIDC"}, [&] {
        done = audit.aceptar(desde_->text().toStdString(), hasta_->text().toStdString(),
                             ano_->text().toStdString());
    });
    if (done) {
        close();
        return;
    }
    QLineEdit* focus = audit.focus == AuditBox::MesDesde   ? desde_
                       : audit.focus == AuditBox::MesHasta ? hasta_
                       : audit.focus == AuditBox::Ano      ? ano_
                                                           : nullptr;
    if (focus) focus->setFocus();
}

}  // namespace integration::ui
