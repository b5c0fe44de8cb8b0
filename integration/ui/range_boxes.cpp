/*
 * Lays out two date boxes and a type list, each beside its label, on three consecutive grid rows,
 * then reads them back as one EntryRange or moves the cursor to one of them.
 */
#include "integration/ui/range_boxes.h"

#include <QLabel>

namespace integration::ui {

RangeBoxes::RangeBoxes(QWidget* owner, QGridLayout* grid, int row) {
    desde = new desk::DateBox(owner);
    desde->setObjectName("Fec_desde");
    hasta = new desk::DateBox(owner);
    hasta->setObjectName("Fec_hasta");
    tipo = new QComboBox(owner);
    tipo->setObjectName("Tipo_comp");
    tipo->addItems({"IN", "NC"});
    // Filling an empty combo box selects its first entry; -1 undoes that, so range gives an empty
    // type until one is picked.
    tipo->setCurrentIndex(-1);
    grid->addWidget(new QLabel("Fecha desde", owner), row, 0);
    grid->addWidget(desde, row, 1);
    grid->addWidget(new QLabel("Fecha hasta", owner), row + 1, 0);
    grid->addWidget(hasta, row + 1, 1);
    grid->addWidget(new QLabel("Tipo Comprobante", owner), row + 2, 0);
    grid->addWidget(tipo, row + 2, 1);
}

EntryRange RangeBoxes::range() const {
    return {desde->date(), hasta->date(), tipo->currentText().trimmed().toStdString()};
}

void RangeBoxes::focus(Box box) const {
    switch (box) {
        case Box::FechaDesde:
            desde->setFocus();
            break;
        case Box::FechaHasta:
            hasta->setFocus();
            break;
        case Box::TipoComprobante:
            tipo->setFocus();
            break;
        default:
            break;
    }
}

}  // namespace integration::ui
