#pragma once
// The generic table editor window: `miforma` (a modal dialog, always on top, without close,
// maximise or minimise buttons, known as `Frmtabla` while it is open) holding the grid
// `gridtabla` (`Gridtabla1`, one text box `Text1` per cell) over the edited table and the record
// bar `mibarra` (`Mibarra1`: "Primero", "Anterior", "Siguiente", "Ultimo", "Nuevo",
// "Eliminar", "Guardar y Salir"). What F4 opens and what leaving a cell checks follow the table
// code (classlib/table_editor.h). "Guardar y Salir" runs the caller's save rule and closes;
// Escape on the window closes without it.
//
//   classlib::TableEditor rules(ui, table, "ZONAS");
//   classlib::ui::MiForma form(services, rules, "Zonas", {{"codigo", "Código"}, ...});
//   services.showModal(form);

#include <QDialog>
#include <QPersistentModelIndex>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "classlib/table_editor.h"
#include "classlib/ui/services.h"
#include "desk/table_model.h"

class QTableView;
class QToolButton;
class QLineEdit;

namespace xbase::expr {
class Environment;
}

namespace classlib::ui {

struct EditorColumn {
    std::string field;
    QString caption;
    bool readOnly = false;
};

// The grid's model: the edited table's rows in the editor's order, some columns read-only.
class EditorModel : public desk::TableModel {
    Q_OBJECT
  public:
    EditorModel(xbase::Table& table, std::vector<bool> readOnly, QObject* parent);
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    std::vector<bool> readOnly_;
};

class MiForma : public QDialog {
    Q_OBJECT
  public:
    MiForma(const Services& services, TableEditor& editor, const QString& caption,
            std::vector<EditorColumn> columns, QWidget* parent = nullptr);
    ~MiForma() override;

    // Set by the caller before showing.
    std::function<bool()> onSave;  // the save rule of "Guardar y Salir"; false stays open
    xbase::expr::Environment* conditionEnv = nullptr;  // names a rate row's condition may use
    int conceptOrden = 0;  // the edited concept's `orden`, for the base column's pick list
    std::string nocerrar;  // the caller's table that stays open

    TableEditor& editor() { return editor_; }
    QTableView* grid() const { return grid_; }
    EditorModel* model() const { return model_; }
    QToolButton* button(const QString& tooltip) const;
    bool f4() const { return f4_; }
    const QString& oldvalor() const { return oldvalor_; }
    bool saved() const { return saved_; }

    // The bar's buttons.
    void primero();
    void anterior();
    void siguiente();
    void ultimo();
    void nuevo();
    void eliminar();
    void guardarYSalir();

    // Puts the cursor in `column` (1-based) of the current row with its text box open, its
    // text selected when the clerk came by the keyboard from the cell before.
    void editCell(int column, bool selectText = false);
    // Closes the open box: the grid at rest, its cursor on the current row.
    void rest();
    // The text of `column` on the current row as its box shows it.
    QString cellText(int column) const;
    // The open text box, or null.
    QLineEdit* cellBox() const;
    // Leaving the cell `column` of the current row with `text`: runs its check and writes the
    // value; false (the box keeps the focus) when the check refused it.
    bool leaveCell(int column, const QString& text);
    // F4 in `column` of the current row: opens the look-up the table code names there.
    void openLookup(int column);
    // Escape typed in the cell box of `column`: in columns 1 and 2 the value on entry comes
    // back; otherwise (or when it is back already) the window closes as Escape on it does.
    void escapeInCell(int column);

    // Escape on the window: closes without the save rule.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildBar();
    void fitColumns();
    friend class CellDelegate;
    void showRows();
    void closeBox();
    void cellOpened(int column, QLineEdit* box);
    bool runCheck(int column, QString& text);
    bool writeCell(int column, const QString& text);  // false: the field cannot hold it
    int columnOf(QObject* box) const;

    Services services_;
    TableEditor& editor_;
    std::vector<EditorColumn> columns_;
    QTableView* grid_;
    EditorModel* model_;
    QWidget* bar_;
    QString oldvalor_;
    QPointer<QLineEdit> box_;
    QPersistentModelIndex boxIndex_;
    int boxColumn_ = 0;
    bool f4_ = false;
    bool backFromLookup_ = false;
    bool saved_ = false;
    QString pending_;  // the refused text the reopened box shows
    bool hasPending_ = false;
};

}  // namespace classlib::ui
