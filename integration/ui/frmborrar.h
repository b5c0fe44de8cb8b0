#pragma once
// "Borrar asientos" (`frmborrar`, module IMP58), modeless: "Fecha desde", "Fecha hasta", "Tipo
// Comprobante", "Prefijo" (`Prefijo`, letters shown in upper case), "Aceptar" and "Cancelar"
// (Esc). A thin view over integration::EntryDeletion (integration/entry_deletion.h): "Aceptar"
// marks the lines and closes the screen, or, refused, keeps it open with the cursor on the box
// the message names.

#include <memory>

#include "integration/ui/process_screen.h"
#include "integration/ui/range_boxes.h"

namespace integration::ui {

class FrmBorrar : public ProcessScreen {
    Q_OBJECT
  public:
    explicit FrmBorrar(const classlib::ui::Services& services, QWidget* parent = nullptr);
    void aceptar() override;

  private:
    std::unique_ptr<RangeBoxes> boxes_;
    desk::TextBox* prefijo_;
};

}  // namespace integration::ui
