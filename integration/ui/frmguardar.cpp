#include "integration/ui/frmguardar.h"

#include "integration/direct_posting.h"
#include "shell/unexpected.h"

namespace integration::ui {

FrmGuardar::FrmGuardar(const classlib::ui::Services& services, QWidget* parent)
    : ProcessScreen(services, "frmguardar", "Guardar asientos", parent),
      boxes_(std::make_unique<RangeBoxes>(this, grid_, 0)) {
    addButtons(3);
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

}  // namespace integration::ui
