#pragma once
// The boxes "Guardar asientos" (FrmGuardar) and "Borrar asientos" (FrmBorrar) share: the date
// boxes "Fecha desde" (`Fec_desde`) and "Fecha hasta" (`Fec_hasta`), and the drop-down list
// "Tipo Comprobante" (`Tipo_comp`) with "IN" and "NC", all empty at opening.

#include <QComboBox>
#include <QGridLayout>

#include "desk/boxes.h"
#include "integration/entry_range.h"

namespace integration::ui {

struct RangeBoxes {
    desk::DateBox* desde;
    desk::DateBox* hasta;
    QComboBox* tipo;

    // Adds the three rows to `grid` from `row` on.
    RangeBoxes(QWidget* owner, QGridLayout* grid, int row);
    EntryRange range() const;
    // The cursor to the box a refusal names.
    void focus(Box box) const;
};

}  // namespace integration::ui
