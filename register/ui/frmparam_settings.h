#pragma once
// The screens of the parameter list that keep their values outside the parameter record: the
// concepts liquidated only once `frmconceptos` (AUXICONCEPTO.MEM), the receipt-program name
// `frmfacturatexto` (ipnomfact.mem) and the layouts of the distribution report `frmrecibo`
// (IPDISTRI, with a record bar).

#include <QDialog>
#include <array>
#include <memory>

#include "classlib/record_bar.h"
#include "classlib/ui/services.h"
#include "xbase/context.h"

class QLabel;
class QLineEdit;

namespace classlib::ui {
class TxtBtns;
}

namespace reg::ui {

// "Conceptos": one box of concept codes; F4 appends a concept after a comma.
class FrmConceptos : public QDialog {
    Q_OBJECT
  public:
    explicit FrmConceptos(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmConceptos() override;
    QLineEdit* text1() const { return text1_; }
    void lookup();
    void aceptar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    classlib::ui::Services services_;
    QLineEdit* text1_;
};

// "Parametrizar Factura de Pago y/o Impresion": the receipt-program name; every close saves
// `g_nomfact` into ipnomfact.mem ("Aceptar" first sets it to the box's text).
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

// "Parametrizar recibo" (modeless): the rows of IPDISTRI through a record bar; the boxes are
// editable only while a row is added or edited, and F4 in a column box then offers the
// concepts.
class FrmRecibo : public QDialog, public classlib::RecordBarHost {
    Q_OBJECT
  public:
    explicit FrmRecibo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmRecibo() override;

    classlib::RecordBar& bar() { return *bar_; }
    classlib::ui::TxtBtns* txtbtns() const { return txtbtns_; }
    QLineEdit* nombre() const { return nombre_; }
    QLineEdit* column(int n) const { return columns_[size_t(n - 1)]; }  // 1..9

    void nuevo();
    void grabar();
    void editar();
    void deshacer();
    // F4 in the box of column `n`: false when it offers nothing (browse mode).
    bool lookup(int n);

    void actualizagrid() override;
    void limpiargrid() override {}
    void refreshControls() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void gatherRow();
    classlib::ui::Services services_;
    xbase::TableContext context_;
    std::unique_ptr<classlib::RecordBar> bar_;
    classlib::ui::TxtBtns* txtbtns_ = nullptr;
    QLineEdit* nombre_ = nullptr;
    std::array<QLineEdit*, 9> columns_{};
};

}  // namespace reg::ui
