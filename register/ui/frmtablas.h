#pragma once
// The parameter-tables list `frmtablas` ("Parametrización de Tablas"): the rows of IPTABLAS,
// read-only; Enter or a double click opens the row's table in the generic table editor, set up
// for its code (the liquidation lines on a working copy written back by "Guardar y Salir");
// Escape closes. While it is open the main window's toolbar is unavailable.

#include <QDialog>
#include <functional>
#include <vector>

#include "classlib/ui/services.h"
#include "register/parameter_tables.h"

class QTableWidget;

namespace classlib::ui {
class MiForma;
}

namespace reg::ui {

class FrmTablas : public QDialog {
    Q_OBJECT
  public:
    FrmTablas(const classlib::ui::Services& services, QWidget* parent = nullptr);

    QTableWidget* list() const { return list_; }
    const std::vector<ParameterTable>& tables() const { return tables_; }

    // Opens the table of row `row` (0-based); returns when its editor has closed.
    void abrir(int row);

    // Called with the editor just built, before it is shown (tests work it from here).
    std::function<void(classlib::ui::MiForma&)> onEditor;
    // The toolbar of the main window: unavailable while the list is open.
    std::function<void(bool available)> setToolbar;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;

  private:
    void showEditor(classlib::ui::MiForma& form);
    void abrirLineas(const ParameterTable& t);
    void abrirEnSitio(const ParameterTable& t);

    classlib::ui::Services services_;
    std::vector<ParameterTable> tables_;
    QTableWidget* list_;
};

}  // namespace reg::ui
