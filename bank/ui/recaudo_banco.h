#pragma once
// The dialog "Recaudo Banco" (`recaudo_banco`, window FRMOPCIONES), a view over the bank
// collection run bank::recaudo_bancos (bank/collection_run.h): modal and on top, "Nombre del
// Archivo" (`nomreporte`), "Aceptar" (default) runs the file of that name in the data folder
// ("Archivo no existe " and the path when there is none) and stays open; "Cancelar" closes. The
// run's deposit is asked in bank/ui/deposit_dialog.h, each payment confirmed in
// payments::ui::FrmAbonos.

#include <QDialog>

#include "bank/collected_payment.h"
#include "classlib/ui/services.h"

class QLineEdit;

namespace bank::ui {

class RecaudoBanco : public QDialog {
    Q_OBJECT
  public:
    explicit RecaudoBanco(const classlib::ui::Services& services, QWidget* parent = nullptr);
    void aceptar();

  private:
    classlib::ui::Services services_;
    QLineEdit* nomreporte_;
};

// The posting confirmation of a run with a screen: FrmAbonos shown modally over `parent`.
OpenConfirmation confirmationOpener(const classlib::ui::Services& services, QWidget* parent);

void openRecaudoBanco(const classlib::ui::Services& services, QWidget* parent);

}  // namespace bank::ui
