#pragma once
// The property look-up window "Predios" (`frmf4`): modal, always on top, centred, without
// maximise and minimise buttons. It lists the register (classlib/property_lookup.h) in the
// columns "Código del Predio", "Apellidos", "Nombres", "No. Identificación", "Cuenta",
// "Direccion"; a header click sorts by that column's tag, the search box `buscarf4` moves to
// the first property whose search field begins with its (upper-case) text, "FILTRAR" shows the
// word filter's result, and "ACEPTAR" or Enter writes the highlighted property into the opener
// by the purpose `F4DE` and closes. Esc closes without writing.
//
//   classlib::ui::showPropertyLookup(services, parentWindow);

#include <QDialog>
#include <string>

#include "classlib/property_lookup.h"
#include "classlib/ui/services.h"

class QLineEdit;
class QPushButton;
class QTableView;

namespace classlib::ui {

class ListModel;

class FrmF4Predios : public QDialog {
    Q_OBJECT
  public:
    explicit FrmF4Predios(const Services& services, QWidget* parent = nullptr);
    ~FrmF4Predios() override;

    // Reads the register and positions the list (the opener's code, sorted by account); false
    // after saying why it cannot be read.
    bool load();

    PropertyList& list() { return list_; }
    QTableView* grid() const { return grid_; }
    QLineEdit* searchBox() const { return buscarf4_; }
    QPushButton* filtrarButton() const { return filtrar_; }
    QPushButton* aceptarButton() const { return aceptar_; }
    // The highlighted property's position in the list; -1 when none.
    int current() const;

    void sortByColumn(int column);  // 0-based, as a header click
    void filtrar();
    void aceptar();

  private:
    void setCurrent(size_t row);
    void searchChanged(const QString& text);
    std::string elfoco() const;

    Services services_;
    PropertyList list_;
    ListModel* model_;
    QTableView* grid_;
    QLineEdit* buscarf4_;
    QPushButton* filtrar_;
    QPushButton* aceptar_;
};

// Creates the window over `parent`, loads it and shows it modally; returns once it has closed.
// False when the register could not be read (after the message).
bool showPropertyLookup(const Services& services, QWidget* parent);

}  // namespace classlib::ui
