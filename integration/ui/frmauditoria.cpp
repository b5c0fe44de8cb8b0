#include "integration/ui/frmauditoria.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "integration/ledger_audit.h"
#include "shell/unexpected.h"

namespace integration::ui {

FrmAuditoria::FrmAuditoria(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(services) {
    setObjectName("frmauditoria");
    setWindowTitle("Auditoria");
    setModal(false);
    auto* grid = new QGridLayout(this);
    auto box = [&](const char* name, const char* caption, int digits, int row) {
        auto* b = new QLineEdit(this);
        b->setObjectName(name);
        b->setMaxLength(digits);
        b->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QString("[0-9]{0,%1}").arg(digits)), b));
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(b, row, 1);
        return b;
    };
    desde_ = box("Mes_desde", "Mes desde", 2, 0);
    hasta_ = box("Mes_hasta", "Mes Hasta", 2, 1);
    ano_ = box("Ano", "Año a auditar", 4, 2);
    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Aceptar");
    auto* cancelar = new QPushButton("Cancelar", this);
    cancelar->setObjectName("Cancelar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(aceptar, &QPushButton::clicked, this, &FrmAuditoria::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::close);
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
    switch (audit.focus) {
        case AuditBox::MesDesde:
            desde_->setFocus();
            break;
        case AuditBox::MesHasta:
            hasta_->setFocus();
            break;
        case AuditBox::Ano:
            ano_->setFocus();
            break;
        case AuditBox::None:
            break;
    }
}

void FrmAuditoria::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmAuditoria::done(int r) {
    services_.screens.remove("frmauditoria");
    QDialog::done(r);
}

}  // namespace integration::ui
