#include "integration/ui/frmborrar.h"

#include <QLabel>

#include "integration/entry_deletion.h"
#include "shell/unexpected.h"

namespace integration::ui {

FrmBorrar::FrmBorrar(const classlib::ui::Services& services, QWidget* parent)
    : ProcessScreen(services, "frmborrar", "Borrar asientos", parent),
      boxes_(std::make_unique<RangeBoxes>(this, grid_, 0)),
      prefijo_(new desk::TextBox(this, true)) {
    prefijo_->setObjectName("Prefijo");
    prefijo_->setMaxLength(8);
    grid_->addWidget(new QLabel("Prefijo", this), 3, 0);
    grid_->addWidget(prefijo_, 3, 1);
    addButtons(4);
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

}  // namespace integration::ui
