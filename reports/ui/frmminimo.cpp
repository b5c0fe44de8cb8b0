#include "reports/ui/frmminimo.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>

#include "desk/boxes.h"
#include "shell/program.h"

namespace reports::ui {

FrmMinimo::FrmMinimo(const classlib::ui::Services& services, QWidget* parent)
    : ReportDialog(services, "frmminimo", "Deudores", false, parent) {
    setEscapeCloses(false);
    QGroupBox* group =
        optionGroup("Optiongroup1", "Rango", {"Mayores a", "Valores entre"}, range_, true);
    layout_->insertWidget(0, group);
    valor1_ = textBox("Text1", 20, false);
    valor2_ = textBox("Text2", 20, false);
    titulo_ = textBox("Text3", 80, false);
    excel_ = textBox("Text4", 80, false);
    line("Valor No 1", valor1_);
    line("Valor No 2", valor2_);
    line("Titulo del Informe", titulo_);
    line("Nombre Excel", excel_);
    valor2_->setEnabled(false);
    connect(range_, &QButtonGroup::idToggled, this,
            [this] { valor2_->setEnabled(range_->checkedId() == 2); });
    for (QLineEdit* b : {valor1_, valor2_}) b->installEventFilter(this);
    QPushButton* aceptar = buttons();
    auto* excel = new QPushButton("Excel", this);
    excel->setObjectName("Command3");
    excel->setAutoDefault(false);
    static_cast<QHBoxLayout*>(layout_->itemAt(layout_->count() - 1)->layout())
        ->insertWidget(2, excel);
    connect(aceptar, &QPushButton::clicked, this, &FrmMinimo::aceptar);
    connect(excel, &QPushButton::clicked, this, &FrmMinimo::excel);
    resize(420, 0);
}

bool FrmMinimo::eventFilter(QObject* watched, QEvent* event) {
    // Leaving an amount empty warns and lets the user go on.
    if (event->type() == QEvent::FocusOut && (watched == valor1_ || watched == valor2_) &&
        static_cast<QLineEdit*>(watched)->isEnabled() &&
        static_cast<QLineEdit*>(watched)->text().trimmed().isEmpty())
        services_.ui.inform(std::string(debtor_text::NoAmount));
    return ReportDialog::eventFilter(watched, event);
}

DebtorInput FrmMinimo::input() const {
    return {range_->checkedId() == 1, text(valor1_), text(valor2_), text(titulo_), text(excel_)};
}

void FrmMinimo::aceptar() {
    const DebtorInput in = input();
    run([&] {
        const ReportRows rows = debtorBalances(services_.program.dataFolder());
        showLayout(services_.program, "frmminimo", debtorCall(in), &rows);
    });
}

void FrmMinimo::excel() {
    const DebtorInput in = input();
    run([&] { exportDebtors(services_.program, in); });
}

}  // namespace reports::ui
