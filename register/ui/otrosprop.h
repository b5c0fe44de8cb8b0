#pragma once
// The co-owner window "Otros Propietarios" (`otrosprop`), opened by the property register
// window for its current property in every mode: a grid the user types the further owners into,
// the buttons "Primero", "Anterior", "Siguente", "Ultimo", "Nuevo", "Eliminar" and "Salir".
// "Salir" is the only way out: it rewrites the property's rows of IPOTRPRO at once, whatever the
// register window's mode, and refreshes that window's co-owner list. The rows being edited are
// the window's own copy, kept in memory for the run.

#include <QDialog>
#include <string>

#include "classlib/ui/services.h"

class QTableWidget;
class QPushButton;

namespace reg::ui {

class FrmFichas;

class OtrosProp : public QDialog {
    Q_OBJECT
  public:
    OtrosProp(const classlib::ui::Services& services, FrmFichas& fichas);

    QTableWidget* grid() const { return grid_; }
    QPushButton* button(const QString& tooltip) const;  // by its tooltip
    const std::string& code() const { return code_; }
    // The current row of the grid (-1 when none).
    int current() const;

    void primero();
    void anterior();
    void siguiente();
    void ultimo();
    void nuevo();
    void eliminar();
    void salir();

  protected:
    void reject() override {}  // no close box, no Esc: "Salir" is the way out
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void go(int row);
    std::vector<int> liveRows() const;

    classlib::ui::Services services_;
    FrmFichas& fichas_;
    std::string code_;
    QTableWidget* grid_;
    std::vector<bool> deleted_;
};

// The stored co-owners of the code in the register window's code box into its co-owner list.
void showCoOwners(FrmFichas& fichas);

}  // namespace reg::ui
