#pragma once
// "Tablas Auxiliares" (frmf4aux): the look-up over an auxiliary field's code table, opened by F4
// in the field's box on the register window's auxiliary page (register/ui/auxiliares.h); the
// rows come from register/auxiliary.h.

#include <QDialog>
#include <string>

#include "classlib/list_source.h"

class QPushButton;
class QTableView;

namespace reg::ui {

class FrmF4Aux : public QDialog {
    Q_OBJECT
  public:
    FrmF4Aux(classlib::ListRows rows, QWidget* parent = nullptr);

    QTableView* grid() const { return grid_; }
    QPushButton* aceptarButton() const { return aceptar_; }
    // The code chosen with "Aceptar" or Enter; empty otherwise.
    const std::string& choice() const { return choice_; }
    void aceptar();

  private:
    classlib::ListRows rows_;
    QTableView* grid_;
    QPushButton* aceptar_;
    std::string choice_;
};

}  // namespace reg::ui
