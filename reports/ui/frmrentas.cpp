#include "reports/ui/frmrentas.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "desk/boxes.h"

namespace reports::ui {

FrmRentas::FrmRentas(const classlib::ui::Services& services, QWidget* parent)
    : ReportDialog(services, "frmrentas", "Informe de Rentas", true, parent),
      report_(services.program, [this] { return spreadsheet()(); }) {
    auto digit = [this](const char* name, bool editable) {
        QLineEdit* b = textBox(name, editable ? 1 : 2, false);
        if (editable)
            b->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]?"), b));
        b->setReadOnly(!editable);
        b->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
        b->setMaximumWidth(40);
        return b;
    };
    uno1_ = digit("Text1", true);
    uno2_ = digit("Text2", true);
    dos1_ = digit("Text3", false);
    dos2_ = digit("Text4", true);
    tres_ = digit("Text5", false);
    connect(uno2_, &QLineEdit::textChanged, this,
            [this](const QString& t) { dos1_->setText(q(bandTwoFrom(t.toStdString()))); });
    connect(dos2_, &QLineEdit::textChanged, this, [this](const QString& t) { tres_->setText(t); });
    line("Vigencia Anterior 1  Desde :", uno1_, new QLabel("Años", this));
    line("Hasta :", uno2_, new QLabel("Años", this));
    line("Vigencia Anterior 2  Desde :", dos1_, new QLabel("Años", this));
    line("Hasta :", dos2_, new QLabel("Años", this));
    line("Vigencia Anterior 3  Mayor de :", tres_, new QLabel("Años", this));
    connect(buttons(), &QPushButton::clicked, this, &FrmRentas::aceptar);
}

RevenueInput FrmRentas::input() const {
    return {text(uno1_), text(uno2_), text(dos1_), text(dos2_), text(tres_)};
}

void FrmRentas::aceptar() {
    const RevenueInput in = input();
    run([&] { report_.aceptar(in); });
}

void openFrmRentas(const classlib::ui::Services& services, QWidget* parent) {
    FrmRentas w(services, parent);
    services.screens.add("frmrentas", &w);
    services.showModal(w);
    services.screens.remove("frmrentas");
}

}  // namespace reports::ui
