#pragma once
// The general receipt's screen "Opciones de impresión" (`pagosopciones2`), modal, a view over
// receipts::GeneralReceipt (receipts/general_receipt.h): the account bounds "Cuenta Desde"
// (`Text1`) and "Cuenta Hasta" (`Text2`), each with the property look-up on F4; "Reporte"
// (`Text3`, the layout name kept in nomfactura.mem, "MODELO" without it); "Consecutivo del
// Recibo:" (`Text4`, 1 at each opening); "Pague en" (`Text5`, kept in pagueen.mem);
// "Vencimiento" (`Text6`, the system date); "Archivo de Salida:" (`Text7`); the year option
// group "Escoja una de las opciones:" (`Optiongroup1`) with "Desde"/"Hasta" (`Spinner1`,
// `Spinner2`, 1970 to 2050, usable with "Intervalo" only); "Aceptar" and "Cancelar" (Esc).
// "Aceptar" runs once and closes; a refusal keeps the screen open with what was typed. Every
// close writes the two settings files with the values the last run took, else those read at
// opening.

#include <QDialog>
#include <string>

#include "classlib/ui/services.h"
#include "receipts/client_programs.h"
#include "receipts/general_receipt.h"

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace desk {
class DateBox;
}

namespace receipts::ui {

class FrmPagosOpciones2 : public QDialog {
    Q_OBJECT
  public:
    FrmPagosOpciones2(const classlib::ui::Services& services, const ClientPrograms& programs,
                      QWidget* parent = nullptr,
                      std::function<ReceiptLiquidator(xbase::Date)> liquidator = {});

    // What the boxes hold, as "Aceptar" takes it.
    GeneralReceiptInput input() const;
    // "Aceptar": the run; the screen closes unless it was refused.
    void aceptar();
    // The last run (for the tests).
    const GeneralReceipt& run() const { return run_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

  private:
    void optionChanged();

    classlib::ui::Services services_;
    GeneralReceipt run_;
    QLineEdit *desde_, *hasta_, *reporte_, *consecutivo_, *pague_, *archivo_;
    desk::DateBox* vence_;
    QButtonGroup* options_;
    QSpinBox *desdeAno_, *hastaAno_;
    std::string nomfactura_, pague_text_;  // what the settings files get at the close
};

// Opens the screen modally under `parent`, registered as `pagosopciones2` while it is open.
void openPagosOpciones2(const classlib::ui::Services& services, const ClientPrograms& programs,
                        QWidget* parent);

}  // namespace receipts::ui
