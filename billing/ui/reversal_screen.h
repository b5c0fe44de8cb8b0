#pragma once
// "Reversar" (FRMREVERSAR): the kind of voucher to reverse, the property box `NUMPREDIO`, the two
// voucher boxes (type and number written together), "Aceptar" and "Cancelar"; modeless, with a
// maximise button and no minimise button. Enter on an empty voucher box opens the picker
// "Reversar Movimientos" (FRMPESQREVER) over the working month's vouchers. A thin view over
// billing::Reversal.

#include <QDialog>
#include <vector>

#include "billing/reversal.h"
#include "classlib/ui/services.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace billing::ui {

// The voucher picker: a read-only grid of the list; "Aceptar" or Enter in the grid writes the
// current row's type and voucher into `target` and closes.
class VoucherPickerScreen : public QDialog {
    Q_OBJECT
  public:
    VoucherPickerScreen(std::vector<VoucherRow> list, QLineEdit* target, QWidget* parent = nullptr);

    QTableWidget* grid() const { return grid_; }
    void aceptar();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    std::vector<VoucherRow> list_;
    QLineEdit* target_;
    QTableWidget* grid_;
};

class ReversalScreen : public QDialog {
    Q_OBJECT
  public:
    explicit ReversalScreen(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~ReversalScreen() override;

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
