#include "reports/ui/frmcartera.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "classlib/property_lookup.h"
#include "desk/boxes.h"

namespace reports::ui {

FrmCartera::FrmCartera(const classlib::ui::Services& services, QWidget* parent)
    : ReportDialog(services, "frmcartera", "Informe Cartera Vencida Anual", false, parent),
      report_(services.program, [this] { return spreadsheet()(); }) {
    anoDesde_ = textBox("txtAñoDesde", 4, false);
    anoHasta_ = textBox("txtAñoHasta", 4, false);
    for (QLineEdit* b : {anoDesde_, anoHasta_}) b->setInputMask("9999");
    predioDesde_ = textBox("txtPredioDesde", 15);
    predioHasta_ = textBox("txtPredioHasta", 15);
    cuentaDesde_ = textBox("txtCuentaDesde", 5);
    cuentaHasta_ = textBox("txtCuentaHasta", 5);
    for (QLineEdit* b : {cuentaDesde_, cuentaHasta_}) {
        b->setReadOnly(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    conceptos_ = textBox("txtconceptos", 200);
    line("AÑO DESDE", anoDesde_);
    line("AÑO HASTA", anoHasta_);
    line("PREDIO DESDE", predioDesde_, cuentaDesde_);
    line("PREDIO HASTA", predioHasta_, cuentaHasta_);
    QGroupBox* group =
        optionGroup("Optiongroup1", "", {"Informe Resumido", "Informe Detallado"}, option_, true);
    layout_->addWidget(group);
    auto* concepts = new QHBoxLayout;
    concepts->addWidget(new QLabel("CONCEPTOS", this));
    concepts->addWidget(conceptos_);
    layout_->addLayout(concepts);
    onF4(
        predioDesde_,
        [this] {
            if (predioDesde_->text().trimmed().isEmpty())
                propertyLookUp(classlib::property_purpose::Cartera1);
        },
        true);
    onF4(
        predioHasta_,
        [this] {
            if (predioHasta_->text().trimmed().isEmpty())
                propertyLookUp(classlib::property_purpose::Cartera2);
        },
        true);
    QPushButton* ok = buttons();
    ok->setText("&Aceptar");
    connect(ok, &QPushButton::clicked, this, &FrmCartera::aceptar);
    resize(460, 0);
}

ArrearsInput FrmCartera::input() const {
    return {text(anoDesde_),    text(anoHasta_),           text(predioDesde_),
            text(predioHasta_), option_->checkedId() == 1, text(conceptos_)};
}

void FrmCartera::aceptar() {
    const ArrearsInput in = input();
    bool done = false;
    ArrearsRefusal refused;
    run([&] {
        refused = report_.refusal(in);
        done = report_.aceptar(in);
    });
    if (done) {
        accept();
        return;
    }
    QLineEdit* box = nullptr;
    QLineEdit* beside = nullptr;
    switch (refused.focus) {
        case ArrearsRefusal::Box::AnoDesde:
            box = anoDesde_;
            break;
        case ArrearsRefusal::Box::AnoHasta:
            box = anoHasta_;
            break;
        case ArrearsRefusal::Box::PredioDesde:
            box = predioDesde_;
            beside = cuentaDesde_;
            break;
        case ArrearsRefusal::Box::PredioHasta:
            box = predioHasta_;
            beside = cuentaHasta_;
            break;
        case ArrearsRefusal::Box::None:
            break;
    }
    if (!box) return;
    if (refused.empty) {
        box->clear();
        if (beside) beside->clear();
    }
    box->setFocus();
}

}  // namespace reports::ui
