#include "integration/ui/frmborrar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "integration/entry_deletion.h"
#include "shell/unexpected.h"

namespace integration::ui {

FrmBorrar::FrmBorrar(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(services) {
    setObjectName("frmborrar");
    setWindowTitle("Borrar asientos");
    setModal(false);
    auto* grid = new QGridLayout(this);
    boxes_ = std::make_unique<RangeBoxes>(this, grid, 0);
    prefijo_ = new desk::TextBox(this, true);
    prefijo_->setObjectName("Prefijo");
    prefijo_->setMaxLength(8);
    grid->addWidget(new QLabel("Prefijo", this), 3, 0);
    grid->addWidget(prefijo_, 3, 1);
    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Aceptar");
    auto* cancelar = new QPushButton("Cancelar", this);
    cancelar->setObjectName("Cancelar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(aceptar, &QPushButton::clicked, this, &FrmBorrar::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::close);
    boxes_->desde->setFocus();
}

void FrmBorrar::aceptar() {
    AceptarResult result;
    shell::guarded(services_.program, {"Borrar asientos", "TRACON"}, [&] {
        result = EntryDeletion(services_.program)
                     .aceptar(boxes_->range(), prefijo_->text().toStdString());
    });
    if (result.done)
        close();
    else if (result.focus == Box::Prefijo)
        prefijo_->setFocus();
    else
        boxes_->focus(result.focus);
}

void FrmBorrar::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmBorrar::done(int r) {
    services_.screens.remove("frmborrar");
    QDialog::done(r);
}

}  // namespace integration::ui
