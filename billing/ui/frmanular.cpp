/*
 * Asks for a bill number, a voucher and a date, and hands them to voidNumber(). propose() fills
 * the two number boxes beforehand, and aceptar() closes the dialog only when the result is
 * Written. Any other result leaves the typed values in place for correction.
 */
#include "billing/ui/frmanular.h"

#include <tuple>

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "billing/ui/form_rows.h"
#include "billing/voiding.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "shell/program.h"

namespace billing::ui {

FrmAnular::FrmAnular(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName("frmanular");
    setWindowTitle("Anulación de Factura");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    auto* grid = new QGridLayout(this);
    numero_ = new QLineEdit(this);
    numero_->setObjectName("Text1");
    numero_->setMaxLength(8);
    fecha_ = new desk::DateBox(this);
    fecha_->setObjectName("Text2");
    fecha_->setDate(services_.program.now().date);
    comproba_ = new QLineEdit(this);
    comproba_->setObjectName("Text3");
    comproba_->setMaxLength(8);
    // Three captioned rows take 0 to 2, so the buttons land on row 3.
    int row = addCaptioned(grid, {{"Número de Factura a Anular    :", numero_},
                                  {"Fecha de Emisión                    :", fecha_},
                                  {"Número de Comprobante        :   ", comproba_}});
    std::tie(aceptar_, cancelar_) = addAceptarCancelar(grid, this, row);
    connect(aceptar_, &QPushButton::clicked, this, &FrmAnular::aceptar);
    desk::enterMovesOn(this);
    numero_->setFocus();
}

void FrmAnular::propose() {
    auto p = proposeVoiding(services_.program);
    numero_->setText(QString::fromStdString(p.numero));
    comproba_->setText(QString::fromStdString(p.comproba));
}

void FrmAnular::aceptar() {
    auto r = voidNumber(services_.program, numero_->text().toStdString(),
                        comproba_->text().toStdString(), fecha_->date());
    if (r == VoidResult::Written) {
        accept();
        return;
    }
    // BadDate sends the user back to the date and any other refusal to the number. The cast gives
    // both branches the same pointer type.
    QLineEdit* back = r == VoidResult::BadDate ? static_cast<QLineEdit*>(fecha_) : numero_;
    back->setFocus();
    back->selectAll();
}

void FrmAnular::done(int r) {
    // accept() and reject() both end in done(), so the screen's entry is removed whichever way it
    // closes.
    services_.screens.remove("frmanular");
    QDialog::done(r);
}

}  // namespace billing::ui
