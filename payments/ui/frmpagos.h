#pragma once
// The payments screen `pagos`, open under the program-wide name `frmprescrip`: modal, one of
// three modes by the module code ("Pagos", "Prescripción de Deuda", "Anulación de Deuda"). A
// view over payments::PaymentSession (payments/payment_session.h): the date box `Text1`, the
// property box `PREDIO` with its look-up, the years grid `Grid1` (marked years in green; Enter
// marks, "T" finishes, F5-F9 take the forms of payment, Esc closes), the concept grids `Grid2`
// and `Grid4` with their arrows, the totals, the forms grid `Grid3`, and the buttons. The form
// dialogs are assembled at run time from the class library's `miforma1`; the override prompt is
// `clave`. "Aceptar" opens the posting confirmation `frmabonos`; the print button the print
// options `pagosopciones`.

#include <QDialog>
#include <memory>

#include "classlib/ui/services.h"
#include "payments/payment_session.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace desk {
class DateBox;
class TableModel;
}  // namespace desk
namespace xbase {
class Table;
}
namespace classlib::ui {
class Idcf4;
}

namespace payments::ui {

class FrmPagos : public QDialog {
    Q_OBJECT
  public:
    FrmPagos(const classlib::ui::Services& services, std::string_view moduleCode,
             QWidget* parent = nullptr);
    ~FrmPagos() override;

    PaymentSession& session() { return session_; }

    // What the keys and buttons do.
    bool loadProperty();
    void enter();  // Enter in the years grid
    void formKey(FormKind kind);
    void limpiar();
    void aceptar();
    void print();
    void cancelar();

    // The prompt `clave`: what it returns, ten blanks when closed otherwise.
    std::string askCode();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

  private:
    void bindGrids();
    void showConcepts();
    void refreshTotals();
    void refreshForms();
    void resetScreen();
    void scrollConcepts(int step);

    classlib::ui::Services services_;
    PaymentSession session_;
    desk::DateBox* text1_;
    classlib::ui::Idcf4* predio_;
    QLineEdit *text3_, *text7_, *text4_, *text5_, *text6_, *text2_;
    QLabel *label5_, *label8_, *label1_;
    QTableView *grid1_, *grid2_, *grid4_, *grid3_;
    QPushButton *keys_[5], *limpiar_, *print_, *aceptar_, *cancelar_;
    std::unique_ptr<xbase::Table> years_, concepts_, sums_, forms_;
    std::unique_ptr<desk::TableModel> yearsModel_, conceptsModel_, sumsModel_, formsModel_;
    xbase::Date lastDate_;
    bool closing_ = false;
};

}  // namespace payments::ui
