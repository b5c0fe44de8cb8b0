#pragma once
// The bank collection screen "Recaudo Bancos" (`pagosbancos`), modal and centred on the main
// window, a view over bank::CollectionReceipts (bank/collection_receipts.h): "Archivo Banco"
// (`nomfactura`, upper case), "Fecha" (`Text4`, the system date), "Proceso"
// (`proceso_recaudo`, upper case, "RECAUDO_MERLAT"), "Aceptar" (`BtnAceptar`) and "Cancelar"
// (`BtnCancelar`, Esc). A refusal keeps the screen open with what was typed; every other
// "Aceptar" closes it.

#include <QDialog>

#include "bank/collection_receipts.h"
#include "classlib/ui/services.h"

class QLineEdit;

namespace desk {
class DateBox;
}

namespace bank::ui {

class PagosBancos : public QDialog {
    Q_OBJECT
  public:
    PagosBancos(const classlib::ui::Services& services, const receipts::ClientPrograms& programs,
                CollectionSteps steps, QWidget* parent = nullptr);

    // What the boxes hold, as "Aceptar" takes it.
    CollectionInput input() const;
    // "Aceptar": the work; the screen closes unless it was refused.
    void aceptar();
    const CollectionReceipts& work() const { return work_; }

  private:
    classlib::ui::Services services_;
    CollectionReceipts work_;
    QLineEdit *nomfactura_, *proceso_;
    desk::DateBox* fecha_;
};

// Opens the screen modally under `parent`, registered as `pagosbancos` while it is open.
void openPagosBancos(const classlib::ui::Services& services,
                     const receipts::ClientPrograms& programs, CollectionSteps steps,
                     QWidget* parent);

}  // namespace bank::ui
