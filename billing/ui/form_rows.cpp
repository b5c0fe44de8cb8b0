/*
 * Fills the grid layout of a small dialog: captioned boxes go in row by row, and the row number
 * handed back tells the caller where the two closing buttons belong.
 */
#include "billing/ui/form_rows.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace billing::ui {

int addCaptioned(QGridLayout* grid, std::initializer_list<std::pair<const char*, QWidget*>> rows,
                 int row) {
    for (const auto& [caption, box] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(caption), grid->parentWidget()), row, 0);
        // The count moves on after each box, so three pairs starting at row 0 fill rows 0 to 2 and
        // return 3.
        grid->addWidget(box, row++, 1);
    }
    return row;
}

std::pair<QPushButton*, QPushButton*> addAceptarCancelar(QGridLayout* grid, QDialog* dialog,
                                                         int row) {
    auto* buttons = new QHBoxLayout;
    auto* aceptar = new QPushButton("Aceptar", dialog);
    aceptar->setObjectName("Command1");
    auto* cancelar = new QPushButton("Cancelar", dialog);
    cancelar->setObjectName("Command2");
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    grid->addLayout(buttons, row, 0, 1, 2);
    // Aceptar is left unconnected for the caller to wire.
    QObject::connect(cancelar, &QPushButton::clicked, dialog, &QDialog::reject);
    return {aceptar, cancelar};
}

}  // namespace billing::ui
