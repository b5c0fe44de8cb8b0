#pragma once
// The payment bill's print options `pagosopciones`, "Opciones de impresión": modal, always on
// top, a view over payments::PaymentBillOptions (payments/print_options.h). The option group
// "Escoja una de las opciones:" ("Vigencia actual" at opening) with "Desde" and "Hasta" (1970 to
// 2050, usable with "Intervalo" only), "Nombre del Reporte", "Pague en", "Emision" (a click on
// the window's background sets it back to today) and "Vencimiento", "Aceptar" (the default
// button: the bill, then the window closes) and "Cancelar". Either close writes nomrepor.mem
// and pagaen.mem. The payments screen opens it with the property on the screen.

#include <QDialog>

#include "payments/print_options.h"

class QButtonGroup;
class QLineEdit;
class QSpinBox;

namespace desk {
class DateBox;
}

namespace payments::ui {

class FrmPagosOpciones : public QDialog {
    Q_OBJECT
  public:
    FrmPagosOpciones(shell::Program& program, BillProperty property, BarCodeSheet sheet = {},
                     QWidget* parent = nullptr);

    BillOptionsInput input() const;
    void aceptar();
    const PaymentBillOptions& options() const { return options_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void done(int result) override;

  private:
    void optionChanged();

    shell::Program& program_;
    PaymentBillOptions options_;
    BillProperty property_;
    QButtonGroup* group_;
    QSpinBox *desde_, *hasta_;
    QLineEdit *reporte_, *pagaEn_;
    desk::DateBox *emision_, *vence_;
};

}  // namespace payments::ui
