#pragma once
// "Captura de Saldos" (FRMCAPTUSALDO): the grid `Grid1` of the balances typed per year, property
// and concept ("Año", "Predio", "Avalúo", "Concepto", "Número", "Monto"), the picture buttons
// "Nuevo", "Guardar", "Primero", "Anterior", "Siguiente", "Ultimo", "Eliminar" and
// "Guardar\Salir", and "Procesar". Enter on an empty "Predio" opens the property look-up
// ("CAPTUSALDO"), on an empty "Concepto" the concept look-up; entering "Número" proposes the
// number; Enter in "Monto" adds a row. Modeless; a thin view over billing::BalanceCapture
// (billing/opening.h).

#include <QDialog>

#include "billing/opening.h"
#include "classlib/ui/services.h"

class QTableWidget;
class QToolButton;
class QPushButton;

namespace billing::ui {

class FrmCaptuSaldo : public QDialog {
    Q_OBJECT
  public:
    FrmCaptuSaldo(const classlib::ui::Services& services, QWidget* parent = nullptr);

    BalanceCapture& capture() { return capture_; }
    QTableWidget* grid() const { return grid_; }

    void nuevo();
    void guardar();
    void eliminar();
    void procesar();
    void moveTo(int row);  // the navigation buttons
    // Enter in a cell, once its editor has closed.
    void enterOn(int row, int column);
    // The text the "Número" editor starts with for `row`.
    QString numberFor(int row);

    enum Column { Ano, Predio, Avaluo, Concepto, Numero, Monto };

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

  private:
    void refill();
    void showRow(int row);
    void takeRow(int row);
    void setNavigation(bool on);
    void editCell(int row, int column);

    classlib::ui::Services services_;
    BalanceCapture capture_;
    QTableWidget* grid_;
    QToolButton* nuevo_;
    QToolButton* guardar_;
    QToolButton* primero_;
    QToolButton* anterior_;
    QToolButton* siguiente_;
    QToolButton* ultimo_;
    QToolButton* eliminar_;
    QToolButton* salir_;
    QPushButton* procesar_;
    bool filling_ = false;
};

}  // namespace billing::ui
