#pragma once
// "Reversar" (FRMREVERSAR): the kind of voucher to reverse, the property box `NUMPREDIO`, the two
// voucher boxes (type and number written together), "Aceptar" and "Cancelar"; modeless, with a
// maximise button and no minimise button. Enter on an empty voucher box opens the picker
// "Reversar Movimientos" (FrmPesqRever, billing/ui/frmpesqrever.h) over the working month's
// vouchers. A thin view over billing::Reversal (billing/reversal.h).

#include <QDialog>
#include <vector>

#include "billing/reversal.h"
#include "classlib/ui/services.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace billing::ui {

class FrmReversar : public QDialog {
    Q_OBJECT
  public:
    explicit FrmReversar(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmReversar() override;

    ReversalKind kind() const;
    // The picker for a voucher box, over a list built afresh.
    void pick(QLineEdit* box);
    void aceptar();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

  private:
    void lookUpProperty();

    classlib::ui::Services services_;
    QRadioButton* bills_;
    QRadioButton* payments_;
    QLineEdit* predio_;
    QLineEdit* from_;
    QLineEdit* to_;
    QPushButton* aceptar_;
    QPushButton* cancelar_;
};

}  // namespace billing::ui
