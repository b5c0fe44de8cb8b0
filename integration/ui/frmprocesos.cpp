#include "integration/ui/frmprocesos.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace integration::ui {

FrmProcesos::FrmProcesos(const classlib::ui::Services& services, shell::Dispatcher& dispatcher,
                         QWidget* parent)
    : ProcessScreen(services, "frmprocesos", "Procesos", parent),
      console_(services.program, dispatcher) {
    console_.open();
    nombre_ = new QLineEdit(this);
    nombre_->setObjectName("Nombre");
    mes_ = new QLineEdit(this);
    mes_->setObjectName("Mes");
    mes_->setMaxLength(2);
    mes_->setMaximumWidth(mes_->fontMetrics().horizontalAdvance("000000"));
    grid_->addWidget(new QLabel("Nombre Proceso", this), 0, 0);
    grid_->addWidget(nombre_, 0, 1);
    grid_->addWidget(new QLabel("MES", this), 1, 0);
    grid_->addWidget(mes_, 1, 1, Qt::AlignLeft);
    auto* ok = new QPushButton("Aceptar", this);
    ok->setObjectName("Aceptar");
    ok->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    grid_->addLayout(buttons, 2, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] { aceptar(); });
    nombre_->setFocus();
}

void FrmProcesos::aceptar() {
    console_.aceptar(nombre_->text().toStdString(), mes_->text().toStdString(), [this] { hide(); });
    // Closed while hidden: out of the open screens, and deleted when it deletes on close.
    QPointer<FrmProcesos> self(this);
    done(QDialog::Accepted);
    if (self && testAttribute(Qt::WA_DeleteOnClose)) deleteLater();
}

}  // namespace integration::ui
