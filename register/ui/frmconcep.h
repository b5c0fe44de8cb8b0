#pragma once
// The concepts screen `frmconcep` ("Conceptos"): the grid `Grid1` over IPCONCEP ("Cógido",
// "Descripción", "Contabilizar", "Generar"; edits stored as each cell is left), the buttons
// "Primero", "Anterior", "Siguiente", "Ultimo", "Nuevo", "Eliminar", "Guardar\Salir" and the
// rate-table button (tooltip "Nuevo", a table picture) that opens the current concept's rate
// table in the generic table editor. Esc or closing drops the concepts left without a code.
// While it is open the main window's toolbar is unavailable.

#include <QDialog>
#include <QPersistentModelIndex>
#include <functional>
#include <memory>

#include "classlib/ui/services.h"
#include "register/concepts.h"

class QTableView;
class QToolButton;

namespace classlib::ui {
class MiForma;
}
namespace desk {
class TableModel;
}

namespace reg::ui {

class FrmConcep : public QDialog {
    Q_OBJECT
  public:
    FrmConcep(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmConcep() override;

    QTableView* grid() const { return grid_; }
    Concepts& concepts() { return *concepts_; }
    QToolButton* button(const QString& objectName) const;
    // The concept on the current row.
    Concept current();
    int currentRow() const;
    void setCurrentRow(int row);
    bool codeEditable() const { return newRow_ != 0; }

    void primero();
    void anterior();
    void siguiente();
    void ultimo();
    void nuevo();
    void eliminar();
    void guardarSalir();
    // The rate-table button.
    void abrirTabla();
    // Leaving a cell of the current row (column 1 "Cógido" … 4 "Generar") with `text`; false
    // keeps the focus there.
    bool leaveCell(int column, const QString& text);
    // The code of `row` given: its description's box opens.
    void toDescription(int row);

    // Called with the rate-table editor just built, before it is shown.
    std::function<void(classlib::ui::MiForma&)> onEditor;
    std::function<void(bool available)> setToolbar;

  protected:
    void done(int result) override;

  private:
    friend class ConceptDelegate;
    void refresh(int row);
    classlib::ui::Services services_;
    std::unique_ptr<Concepts> concepts_;
    desk::TableModel* model_;
    QTableView* grid_;
    QWidget* buttons_;
    uint32_t newRow_ = 0;  // the concept whose code is being given
    bool closing_ = false;
    bool destroying_ = false;
};

}  // namespace reg::ui
