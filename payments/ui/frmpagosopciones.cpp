// The payment bill's print options screen: see frmpagosopciones.h.
#include "payments/ui/frmpagosopciones.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "desk/boxes.h"
#include "shell/program.h"

namespace payments::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The options in the order the group shows them.
const BillYears kOptions[] = {BillYears::CurrentAndEarlier, BillYears::Current, BillYears::Earlier,
                              BillYears::Marked, BillYears::Interval};

}  // namespace

FrmPagosOpciones::FrmPagosOpciones(shell::Program& program, BillProperty property,
                                   BarCodeSheet sheet, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      program_(program),
      options_(program, std::move(sheet)),
      property_(std::move(property)) {
    setObjectName(kPrintOptionsScreen);
    setWindowTitle("Opciones de impresión");
    setModal(true);
    const BillOptionsInput at = options_.opening();

    auto* box = new QGroupBox("Escoja una de las opciones:", this);
    box->setObjectName("Optiongroup1");
    group_ = new QButtonGroup(this);
    auto* options = new QVBoxLayout(box);
    const char* captions[] = {"Actual y anteriores", "Vigencia actual", "Años anteriores",
                              "Años seleccionados", "Intervalo"};
    for (int i = 0; i < 5; ++i) {
        auto* o = new QRadioButton(QString::fromUtf8(captions[i]), box);
        o->setObjectName(QString("Option%1").arg(i + 1));
        group_->addButton(o, i);
        options->addWidget(o);
    }
    group_->button(1)->setChecked(true);
    auto spinner = [&](const char* name, int value) {
        auto* s = new QSpinBox(box);
        s->setObjectName(name);
        s->setRange(1970, 2050);
        s->setValue(value);
        return s;
    };
    desde_ = spinner("Spinner1", at.desde);
    hasta_ = spinner("Spinner2", at.hasta);
    auto* years = new QHBoxLayout;
    years->addWidget(new QLabel("Desde", box));
    years->addWidget(desde_);
    years->addWidget(new QLabel("Hasta", box));
    years->addWidget(hasta_);
    options->addLayout(years);
    connect(group_, &QButtonGroup::idToggled, this, [this] { optionChanged(); });
    optionChanged();

    reporte_ = new desk::TextBox(this, false);
    reporte_->setObjectName("Text1");
    reporte_->setText(q(at.reporte));
    pagaEn_ = new desk::TextBox(this, false);
    pagaEn_->setObjectName("Text2");
    pagaEn_->setText(q(at.pagaEn));
    emision_ = new desk::DateBox(this);
    emision_->setObjectName("Text3");
    emision_->setDate(at.emision);
    vence_ = new desk::DateBox(this);
    vence_->setObjectName("Text4");
    vence_->setDate(at.vence);

    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Command1");
    aceptar->setDefault(true);
    auto* cancelar = new QPushButton("Cancelar", this);
    cancelar->setObjectName("Command2");
    cancelar->setAutoDefault(false);
    connect(aceptar, &QPushButton::clicked, this, &FrmPagosOpciones::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QGridLayout;
    int row = 0;
    auto line = [&](const char* caption, QWidget* w) {
        form->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
        form->addWidget(w, row++, 1);
    };
    line("Nombre del Reporte", reporte_);
    line("Pague en", pagaEn_);
    line("Emision", emision_);
    line("Vencimiento", vence_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 0);
}

void FrmPagosOpciones::optionChanged() {
    const bool interval = group_->checkedId() == 4;
    desde_->setEnabled(interval);
    hasta_->setEnabled(interval);
}

BillOptionsInput FrmPagosOpciones::input() const {
    BillOptionsInput in;
    in.option = kOptions[std::max(0, group_->checkedId())];
    in.desde = desde_->value();
    in.hasta = hasta_->value();
    in.reporte = reporte_->text().toStdString();
    in.pagaEn = pagaEn_->text().toStdString();
    in.emision = emision_->date();
    in.vence = vence_->date();
    return in;
}

void FrmPagosOpciones::aceptar() {
    if (options_.aceptar(input(), property_) == PaymentBillOptions::Result::Refused) return;
    accept();
}

void FrmPagosOpciones::mousePressEvent(QMouseEvent* event) {
    // A click on the background: the emission date back to today.
    emision_->setDate(program_.now().date);
    QDialog::mousePressEvent(event);
}

void FrmPagosOpciones::done(int result) {
    options_.close();
    QDialog::done(result);
}

}  // namespace payments::ui
