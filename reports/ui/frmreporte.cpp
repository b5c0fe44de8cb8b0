#include "reports/ui/frmreporte.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desk/boxes.h"
#include "shell/program.h"

namespace reports::ui {

FrmReporte::FrmReporte(const classlib::ui::Services& services, QWidget* parent)
    : ReportDialog(services, "frmreporte", "Reporte", true, parent),
      report_(services.program, [this] { return spreadsheet()(); }) {
    shell::Program& program = services_.program;
    nombre_ = new QComboBox(this);
    nombre_->setObjectName("Combo1");
    run([&] {
        for (const auto& n : distributionNames(program.dataFolder())) nombre_->addItem(q(n));
    });
    if (nombre_->count() == 0) nombre_->addItem("");
    const xbase::Date today = program.now().date;
    desde_ = dateBox("Text1", today);
    hasta_ = dateBox("Text2", today);
    line("Nombre del Informe", nombre_);
    layout_->addWidget(
        optionGroup("Optiongroup1", "Tipo de informe", {"Detallado", "Resumido"}, tipo_));
    auto* dates = new QGridLayout;
    dates->addWidget(new QLabel("Desde", this), 0, 0);
    dates->addWidget(desde_, 0, 1);
    dates->addWidget(new QLabel("Hasta", this), 0, 2);
    dates->addWidget(hasta_, 0, 3);
    layout_->addLayout(dates);
    groupingLabel_ = new QLabel("Agrupado Por : ", this);
    groupingLabel_->setObjectName("Label4");
    layout_->addWidget(groupingLabel_);
    groupingBox_ = optionGroup("Optiongroup2", "",
                               {"Código de Predio", "Conceptos", "Conceptos + Vigencia",
                                "Intereses", "Descuentos", "Paz y Salvo"},
                               grouping_);
    layout_->addWidget(groupingBox_);
    layout_->addWidget(optionGroup("Optiongroup3", "Vigencias ",
                                   {"Vigencia Actual", "Vigencia Anterior", "Todas las Vigencias"},
                                   years_));
    connect(tipo_, &QButtonGroup::idToggled, this, [this] { typeChanged(); });
    typeChanged();
    connect(buttons(), &QPushButton::clicked, this, &FrmReporte::aceptar);
    resize(420, 0);
}

void FrmReporte::typeChanged() {
    const bool resumido = tipo_->checkedId() == 2;
    groupingBox_->setEnabled(resumido);
    groupingLabel_->setEnabled(resumido);
}

DistributionInput FrmReporte::input() const {
    DistributionInput in;
    in.nombre = nombre_->currentText().toStdString();
    in.tipo = static_cast<DistributionType>(tipo_->checkedId());
    in.desde = desde_->date();
    in.hasta = hasta_->date();
    in.grouping = static_cast<Grouping>(grouping_->checkedId());
    in.years = static_cast<Years>(years_->checkedId());
    return in;
}

void FrmReporte::aceptar() {
    const DistributionInput in = input();
    run([&] { report_.aceptar(in); });
}

void openFrmReporte(const classlib::ui::Services& services, QWidget* parent) {
    FrmReporte w(services, parent);
    services.screens.add("frmreporte", &w);
    services.showModal(w);
    services.screens.remove("frmreporte");
}

}  // namespace reports::ui
