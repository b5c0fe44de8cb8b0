#include "reports/ui/frmcancelado.h"

#include <QPushButton>

#include "classlib/property_lookup.h"
#include "desk/boxes.h"

namespace reports::ui {

FrmCancelado::FrmCancelado(const classlib::ui::Services& services, QWidget* parent)
    : ReportDialog(services, "frmcancelado", "Cancelaciones", false, parent) {
    desde_ = dateBox("Text1", {});
    hasta_ = dateBox("Text2", {});
    cuenta1_ = textBox("TEXT3", 5);
    cuenta2_ = textBox("TEXT4", 5);
    line("FECHA DESDE", desde_);
    line("HASTA", hasta_);
    line("CUENTA DESDE", cuenta1_);
    line("HASTA", cuenta2_);
    onF4(cuenta1_, [this] {
        propertyLookUp(classlib::property_purpose::Cancelado);
        cuenta2_->setFocus();
    });
    onF4(cuenta2_, [this] { propertyLookUp(classlib::property_purpose::Cancelado); });
    connect(buttons(false), &QPushButton::clicked, this, &FrmCancelado::aceptar);
    resize(380, 0);
}

CancellationInput FrmCancelado::input() const {
    return {desde_->date(), hasta_->date(), text(cuenta1_), text(cuenta2_)};
}

void FrmCancelado::aceptar() {
    const CancellationInput in = input();
    run([&] { runCancellations(services_.program, in); });
}

}  // namespace reports::ui
