#pragma once
// The account-chart look-up `frmf4mae` ("Directorio de Cuentas"): a modal window, always on top,
// centred, without maximise and minimise buttons, holding the list `Grid1` ("Código",
// "Descripción"), the search box `buscarf4` and the buttons "BUSCAR", "FILTRAR" and "ACEPTAR".
// The chart it lists and the target it writes follow `gridcolumna` and `F4DE`
// (classlib/account_lookup.h). Typing in the search box moves the list to the first row whose
// search field begins with the text; a click on a column header chooses that field. Enter in
// the list or "ACEPTAR" chooses; Esc closes without writing; every close lowers `F4`.

#include <QDialog>

#include "classlib/account_lookup.h"
#include "classlib/ui/services.h"

class QLineEdit;
class QPushButton;
class QTableView;

namespace classlib::ui {

class ListModel;

class FrmF4Mae : public QDialog {
    Q_OBJECT
  public:
    explicit FrmF4Mae(const Services& services, QWidget* parent = nullptr);

    // Reads the chart the protocol's values name and opens it on the target's code when asked;
    // false after saying why it cannot be read.
    bool load();

    AccountList& list() { return list_; }
    QTableView* grid() const { return grid_; }
    QLineEdit* searchBox() const { return buscarf4_; }
    QPushButton* buscarButton() const { return buscar_; }
    QPushButton* filtrarButton() const { return filtrar_; }
    QPushButton* aceptarButton() const { return aceptar_; }

    void buscar();
    void filtrar();
    void aceptar();

  protected:
    void done(int result) override;

  private:
    void showList(std::optional<size_t> at);
    void seek(const QString& text);
    Services services_;
    AccountList list_;
    ListModel* model_;
    QTableView* grid_;
    QLineEdit* buscarf4_;
    QPushButton* buscar_;
    QPushButton* filtrar_;
    QPushButton* aceptar_;
};

// Opens the account-chart look-up modally over `parent`; returns once it has closed.
bool showAccountLookup(const Services& services, QWidget* parent);

}  // namespace classlib::ui
