// The deposit's window: see deposit_dialog.h.
#include "bank/ui/deposit_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace bank::ui {

QHBoxLayout* buttonRow(QDialog* dialog, QPushButton*& aceptar) {
    auto* buttons = new QHBoxLayout;
    aceptar = new QPushButton("Aceptar", dialog);
    aceptar->setObjectName("Command1");
    aceptar->setDefault(true);
    auto* cancelar = new QPushButton("Cancelar", dialog);
    cancelar->setObjectName("Command2");
    QObject::connect(cancelar, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    return buttons;
}

DepositDialog::DepositDialog(const classlib::PickList& entities, bool entityChosen,
                             const DepositAnswer& proposed, QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmdeposito");
    setWindowTitle(QString::fromUtf8(entities.spec().caption.empty()
                                         ? "Entidades Bancarias para Depósito"
                                         : entities.spec().caption.c_str()));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    const int columns = entities.shownColumns();
    grid_ = new QTableWidget(int(entities.size()), columns, this);
    grid_->setObjectName("Grid1");
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    QStringList headers;
    for (int c = 0; c < columns; ++c) {
        const auto& cols = entities.spec().columns;
        headers << QString::fromStdString(size_t(c) < cols.size() ? cols[size_t(c)].caption
                                                                  : std::string());
        if (size_t(c) < cols.size() && cols[size_t(c)].width > 0)
            grid_->setColumnWidth(c, cols[size_t(c)].width);
    }
    grid_->setHorizontalHeaderLabels(headers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    for (size_t r = 0; r < entities.size(); ++r)
        for (int c = 0; c < columns; ++c)
            grid_->setItem(int(r), c,
                           new QTableWidgetItem(QString::fromStdString(entities.cellText(r, c))));
    grid_->selectRow(int(proposed.entityRow));
    grid_->setEnabled(!entityChosen);
    layout->addWidget(grid_);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8("Número del depósito"), this));
    number_ = new QLineEdit(QString::fromStdString(proposed.number), this);
    number_->setObjectName("Text1");
    row->addWidget(number_);
    layout->addLayout(row);

    QPushButton* aceptar = nullptr;
    layout->addLayout(buttonRow(this, aceptar));
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 300);
}

DepositAnswer DepositDialog::answer() const {
    DepositAnswer a;
    int row = grid_->currentRow();
    a.entityRow = row < 0 ? 0 : size_t(row);
    a.number = number_->text().toStdString();
    return a;
}

std::optional<DepositAnswer> DepositPromptWindow::ask(const classlib::PickList& entities,
                                                      bool entityChosen,
                                                      const DepositAnswer& proposed) {
    DepositDialog dialog(entities, entityChosen, proposed, parent_);
    services_.showModal(dialog);
    if (dialog.result() != QDialog::Accepted) return std::nullopt;
    return dialog.answer();
}

}  // namespace bank::ui
