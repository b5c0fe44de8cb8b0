#include "integration/ui/frmguardar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "integration/direct_posting.h"
#include "shell/unexpected.h"

namespace integration::ui {

FrmGuardar::FrmGuardar(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(services) {
    setObjectName("frmguardar");
    setWindowTitle("Guardar asientos");
    setModal(false);
    auto* grid = new QGridLayout(this);
    boxes_ = std::make_unique<RangeBoxes>(this, grid, 0);
    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Aceptar");
    auto* cancelar = new QPushButton("Cancelar", this);
    cancelar->setObjectName("Cancelar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    grid->addLayout(buttons, 3, 0, 1, 2);
    connect(aceptar, &QPushButton::clicked, this, &FrmGuardar::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::close);
    boxes_->desde->setFocus();
}

void FrmGuardar::aceptar() {
    AceptarResult result;
    shell::guarded(services_.program, {"Guardar asientos", "TRACON"},
                   [&] { result = DirectPosting(services_.program).aceptar(boxes_->range()); });
    if (result.done)
        close();
    else
        boxes_->focus(result.focus);
}

void FrmGuardar::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmGuardar::done(int r) {
    services_.screens.remove("frmguardar");
    QDialog::done(r);
}

}  // namespace integration::ui
