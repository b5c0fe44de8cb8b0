#pragma once
// "Guardar asientos" (`frmguardar`, module IMP59), modeless: "Fecha desde", "Fecha hasta",
// "Tipo Comprobante", "Aceptar" and "Cancelar" (Esc). A thin view over integration::DirectPosting
// (integration/direct_posting.h): "Aceptar" posts and closes the screen, or, refused, keeps it
// open with the cursor on the box the message names.

#include <memory>

#include "integration/ui/process_screen.h"
#include "integration/ui/range_boxes.h"

namespace integration::ui {

class FrmGuardar : public ProcessScreen {
    Q_OBJECT
  public:
    explicit FrmGuardar(const classlib::ui::Services& services, QWidget* parent = nullptr);
    void aceptar() override;

  private:
    std::unique_ptr<RangeBoxes> boxes_;
};

}  // namespace integration::ui
