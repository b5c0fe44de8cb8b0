#pragma once
// "Parametrizar Factura de Pago y/o Impresion": the receipt-program name; every close saves
// `g_nomfact` into ipnomfact.mem ("Aceptar" first sets it to the box's text).

#include <QDialog>
#include <array>
#include <memory>

#include "classlib/record_bar.h"
#include "classlib/ui/services.h"
#include "xbase/context.h"

class QLineEdit;

namespace classlib::ui {}

namespace reg::ui {

class FrmFacturaTexto : public QDialog {
    Q_OBJECT
  public:
    explicit FrmFacturaTexto(const classlib::ui::Services& services, QWidget* parent = nullptr);
    QLineEdit* text1() const { return text1_; }
    void aceptar();

  protected:
    void done(int result) override;

  private:
    classlib::ui::Services services_;
    QLineEdit* text1_;
    bool saved_ = false;
};

}  // namespace reg::ui
