#include "reports/ui/frmcaja.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "desk/boxes.h"
#include "shell/program.h"

namespace reports::ui {

FrmCaja::FrmCaja(const classlib::ui::Services& services, QWidget* parent)
    : ReportDialog(services, "frmcaja", "Cuadre de Caja", true, parent) {
    const xbase::Date today = services_.program.now().date;
    desde_ = dateBox("Text1", today);
    hasta_ = dateBox("Text2", today);
    observaciones_ = new QPlainTextEdit(this);
    observaciones_->setObjectName("Edit1");
    observaciones_->setTabChangesFocus(true);
    line("DESDE", desde_);
    line("HASTA", hasta_);
    line("Observaciones", observaciones_);
    connect(buttons(), &QPushButton::clicked, this, &FrmCaja::aceptar);
    resize(420, 0);
}

CashInput FrmCaja::input() const {
    return {desde_->date(), hasta_->date(), observaciones_->toPlainText().toStdString()};
}

void FrmCaja::aceptar() {
    const CashInput in = input();
    run([&] { showLayout(services_.program, "frmcaja", cashCall(in)); });
}

void openFrmCaja(const classlib::ui::Services& services, QWidget* parent) {
    FrmCaja w(services, parent);
    services.screens.add("frmcaja", &w);
    services.showModal(w);
    services.screens.remove("frmcaja");
}

}  // namespace reports::ui
