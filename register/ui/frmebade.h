#pragma once
// "Entidades Bancarias para Depósito" (`Frmebade`): the grid `Gridtabla1` with "Tipo",
// "Código", "Nombre", "Cuenta" and "Recibo", and the seven picture buttons.

#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>

#include "classlib/ui/services.h"
#include "register/numbering_params.h"
#include "register/ui/param_widgets.h"

class QTableView;
class QToolButton;

namespace desk {
class TableModel;
}

namespace xbase {
class Table;
}

namespace reg::ui {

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

}  // namespace reg::ui
