#include "reports/ui/frmopcreporte.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "classlib/property_lookup.h"
#include "desk/boxes.h"
#include "shell/program.h"

namespace reports::ui {

FrmOpcReporte::FrmOpcReporte(const classlib::ui::Services& services, QWidget* parent)
    : ReportDialog(services, "frmopcreporte", "Opciones", false, parent) {
    shell::Program& program = services_.program;
    run([&] { reporte_ = savedHeading(program.dataFolder()); });
    const xbase::Date today = program.now().date;
    desde_ = dateBox("Text1", today);
    hasta_ = dateBox("Text2", today);
    cuenta1_ = textBox("TEXT3", 5);
    cuenta2_ = textBox("TEXT4", 5);
    heading_ = textBox("Text5", 60, false);
    heading_->setText(q(reporte_));
    line("Desde", desde_);
    line("Hasta", hasta_);
    line("Cuenta Desde", cuenta1_);
    line("Cuenta Hasta", cuenta2_);
    line("Nombre del Encabezado", heading_);
    auto* group = new QGroupBox(this);
    group->setObjectName("Optiongroup1");
    options_ = new QButtonGroup(group);
    auto* l = new QVBoxLayout(group);
    int id = 1;
    for (const auto& o : balanceOptions()) {
        auto* b = new QRadioButton(q(o.caption), group);
        b->setObjectName(QString("Option%1").arg(id));
        options_->addButton(b, id++);
        l->addWidget(b);
    }
    options_->button(1)->setChecked(true);
    layout_->addWidget(group);
    connect(options_, &QButtonGroup::idClicked, this, &FrmOpcReporte::optionClicked);
    auto lookUp = [this](int foco, QLineEdit* next) {
        propertyLookUp(classlib::property_purpose::Numpredio, [foco](classlib::Protocol& p) {
            p.setOpciones(true);
            p.setFoco(foco);
        });
        next->setFocus();
    };
    onF4(cuenta1_, [lookUp, this] { lookUp(1, cuenta2_); });
    onF4(cuenta2_, [lookUp, this] { lookUp(2, cuenta2_); });
    connect(buttons(), &QPushButton::clicked, this, &FrmOpcReporte::aceptar);
    resize(420, 0);
}

void FrmOpcReporte::optionClicked(int id) {
    if (id == 2 || id == 3) {
        desde_->setEnabled(true);
        desde_->setDate(services_.program.now().date);
    } else if (id == 4) {
        desde_->setEnabled(false);
        desde_->setDate({});
    }
}

BalanceInput FrmOpcReporte::input() const {
    BalanceInput in;
    in.desde = desde_->date();
    in.hasta = hasta_->date();
    in.cuenta1 = text(cuenta1_);
    in.cuenta2 = text(cuenta2_);
    in.reporte = text(heading_);
    in.option = options_->checkedId();
    return in;
}

void FrmOpcReporte::aceptar() {
    const BalanceInput in = input();
    reporte_ = in.reporte;
    run([&] { showLayout(services_.program, "frmopcreporte", balanceCall(in)); });
}

void FrmOpcReporte::done(int result) {
    run([&] { saveHeading(services_.program.dataFolder(), reporte_); });
    ReportDialog::done(result);
}

}  // namespace reports::ui
