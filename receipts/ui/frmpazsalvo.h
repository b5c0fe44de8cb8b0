#pragma once
// The certificate of no debt's screen "Paz y Salvo" (`frmpazsalvo`), modeless, a view over
// receipts::Certificate (receipts/certificate.h): "Cuenta" (`TEXT1`, upper case, the property
// look-up on F4 or Enter while empty, which also fills the hidden code box `text3`), "Nombre del
// informe" (`Text2`, from nomreport.mem, "MODELO" without it), "Aceptar" (`Command1`), the
// buttons of the cash and deposit dialogs shown disabled, and Esc to close. The layout name of
// the last run is saved to nomreport.mem when the screen closes.

#include <QDialog>

#include "classlib/ui/services.h"
#include "receipts/certificate.h"

class QLineEdit;

namespace receipts::ui {

class FrmPazSalvo : public QDialog {
    Q_OBJECT
  public:
    FrmPazSalvo(const classlib::ui::Services& services, QWidget* parent = nullptr);

    CertificateInput input() const;
    // "Aceptar": the certificate; the screen closes when printing is not allowed.
    void aceptar();
    const Certificate& certificate() const { return certificate_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;

  private:
    classlib::ui::Services services_;
    Certificate certificate_;
    QLineEdit *cuenta_, *codigo_, *reporte_;
};

}  // namespace receipts::ui
