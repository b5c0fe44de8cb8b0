#pragma once
// The screens of the parameter list over the numbering and money-channel tables: first
// document numbers `frmconse` (IPCONSEC and the seed of IPCONSE), instalment due dates
// `frmfecven` (IPFCHVEN), cash boxes and banks `frmebade` (IPEBADE) and the certificate
// numbering `frmconsesalvo` (IPCONSEP and four fields of the parameter record). The two grids
// edit their tables in place: each change is written as it is made.

#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>

#include "classlib/ui/services.h"
#include "register/numbering_params.h"
#include "register/ui/param_widgets.h"

class QCalendarWidget;
class QLineEdit;
class QTableView;
class QToolButton;

namespace desk {
class TableModel;
}

namespace xbase {
class Table;
}

namespace reg::ui {

// "Parametrización de Consecutivos".
class FrmConse : public QDialog {
    Q_OBJECT
  public:
    explicit FrmConse(const classlib::ui::Services& services, QWidget* parent = nullptr);
    QLineEdit* factura() const { return boxes_[0]; }
    QLineEdit* nota() const { return boxes_[1]; }
    QLineEdit* ingreso() const { return boxes_[2]; }
    void guardar();

  private:
    classlib::ui::Services services_;
    QLineEdit* boxes_[3];
};

// "Fechas de Vencimiento para la Liquidación": the twelve instalments with a calendar bound to
// the due date of the grid's current row.
class FrmFecVen : public QDialog {
    Q_OBJECT
  public:
    explicit FrmFecVen(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmFecVen() override;
    QTableView* grid() const { return grid_; }
    QCalendarWidget* calendar() const { return calendar_; }
    // A day picked in the calendar: the current row's due date.
    void pick(const QDate& day);

  private:
    void follow();
    classlib::ui::Services services_;
    std::unique_ptr<xbase::Table> table_;
    desk::TableModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
};

// "Entidades Bancarias para Depósito" (`Frmebade`): the grid `Gridtabla1` with "Tipo",
// "Código", "Nombre", "Cuenta" and "Recibo", and the seven picture buttons.
class FrmEbade : public QDialog {
    Q_OBJECT
  public:
    explicit FrmEbade(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmEbade() override;
    QTableView* grid() const { return grid_; }
    desk::TableModel* model() const { return model_; }
    QToolButton* button(const QString& tooltip) const;  // "Primero" … "Guardar\Salir"

    void nuevo();
    void eliminar();
    void move(int row);
    // F4 in a "Código" cell of row `row`: the bank-account look-up.
    void lookup(int row);
    // A code typed into the "Código" cell of `row`, as the cell is left: stored when it passes.
    bool typedCode(int row, const QString& code);

  private:
    classlib::ui::Services services_;
    std::unique_ptr<xbase::Table> table_;
    desk::TableModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
};

// "Consecutivo Paz y Salvo" (modeless). `ready()` is false when the certificate has no price:
// the message has been shown and the screen is to be closed at once.
class FrmConseSalvo : public QDialog {
    Q_OBJECT
  public:
    explicit FrmConseSalvo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    bool ready() const { return ready_; }
    QLineEdit* inicial() const { return inicial_; }
    QLineEdit* valor() const { return valor_; }
    OptionGroup& imprimir() { return imprimir_; }
    QLineEdit* presentacion() const { return presentacion_; }
    QLineEdit* actual() const { return actual_; }
    void aceptar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    classlib::ui::Services services_;
    OptionGroup imprimir_;
    QLineEdit* inicial_;
    QLineEdit* valor_;
    QLineEdit* presentacion_;
    QLineEdit* actual_;
    bool ready_ = false;
};

}  // namespace reg::ui
