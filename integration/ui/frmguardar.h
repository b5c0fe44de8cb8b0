#pragma once
// "Guardar asientos" (`frmguardar`, module IMP59), modeless: "Fecha desde", "Fecha hasta",
// "Tipo Comprobante", "Aceptar" and "Cancelar" (Esc). A thin view over integration::DirectPosting
// (integration/direct_posting.h): "Aceptar" posts and closes the screen, or, refused, keeps it
// open with the cursor on the box the message names.

#include <QDialog>
#include <memory>

#include "classlib/ui/services.h"
#include "integration/ui/range_boxes.h"

class QPushButton;

namespace integration::ui {

class FrmGuardar : public QDialog {
    Q_OBJECT
  public:
    explicit FrmGuardar(const classlib::ui::Services& services, QWidget* parent = nullptr);
    void aceptar();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

  private:
    classlib::ui::Services services_;
    std::unique_ptr<RangeBoxes> boxes_;
};

}  // namespace integration::ui
