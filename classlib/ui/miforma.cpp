/*
 * Edits a table in a grid, one cell box at a time, with checks, look-ups and a record bar. editor_
 * holds the row order and the current row; the grid follows it. editCell opens a box through the
 * delegate, which reports it to cellOpened; leaveCell checks and stores the text, and must succeed
 * before the cursor moves on. box_ is null while the grid is at rest, whereas boxColumn_ outlives
 * the box so the cursor can return to its column. Columns count from 1 in the form and from 0 in
 * the model.
 */
#include "classlib/ui/miforma.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "classlib/pick_list.h"
#include "classlib/protocol.h"
#include "classlib/targets.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/frmf4con.h"
#include "classlib/ui/frmf4mae.h"
#include "desk/ui.h"
#include "shell/program.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace classlib::ui {

EditorModel::EditorModel(xbase::Table& table, std::vector<bool> readOnly, QObject* parent)
    : desk::TableModel(table, parent), readOnly_(std::move(readOnly)) {
    setEditable(true);
}

// readOnly_ goes by column position; a column beyond its end keeps the flags of the base model.
// editCell relies on this flag to decide whether a box may open.
Qt::ItemFlags EditorModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = desk::TableModel::flags(index);
    if (index.isValid() && size_t(index.column()) < readOnly_.size() && readOnly_[index.column()])
        f &= ~Qt::ItemIsEditable;
    return f;
}

// The cells' text boxes. The form commits them itself (leaving a cell, the bar's buttons), so
// a check runs once and a refused value keeps its box open.
class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(MiForma* form) : QStyledItemDelegate(form), form_(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* box = new QLineEdit(parent);
        box->setObjectName("Text1");
        const int field = form_->model_->fieldOf(index.column());
        const xbase::FieldDef& def = form_->editor_.table().fields()[size_t(field)];
        // A text box stops at the field's width, so typing cannot exceed what the record holds.
        if (def.type == 'C') box->setMaxLength(def.width);
        // A number cell takes at the keyboard only what its field holds: a sign, the whole
        // digits left beside the decimals, and the decimals.
        if (def.type == 'N' || def.type == 'F') {
            // A field 10 wide with 2 decimals leaves 10 - 3 = 7 whole digits, the point taking one
            // place. "-1234567.89" fits the pattern but has 11 characters, so the length limit of
            // 10 set below is needed too. A width of 2 with 2 decimals would give -1, and is
            // raised to 1.
            const int whole = std::max(1, def.width - (def.decimals > 0 ? def.decimals + 1 : 0));
            QString pattern = QString("-?\\d{0,%1}").arg(whole);
            if (def.decimals > 0) pattern += QString("(\\.\\d{0,%1})?").arg(def.decimals);
            box->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), box));
            box->setMaxLength(def.width);
        }
        // Tells the form about the box while the view is still opening it, before setEditorData
        // runs; editCell finds box_ set when openPersistentEditor returns.
        form_->cellOpened(index.column() + 1, box);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QLineEdit*>(editor);
        // Pending text is shown once in place of the stored value; the flag is lowered so that the
        // next box reads its cell again.
        if (form_->hasPending_) {
            box->setText(form_->pending_);
            form_->hasPending_ = false;
            return;
        }
        box->setText(form_->cellText(index.column() + 1));
    }
    // Left empty so that the view's own commit stores nothing: text reaches the table through
    // writeCell alone, after leaveCell has dealt with it.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    // The form's keys (F4, Escape, Enter) come before the delegate's own handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (form_->eventFilter(watched, event)) return true;
        return QStyledItemDelegate::eventFilter(watched, event);
    }

  private:
    MiForma* form_;
};

namespace {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace

MiForma::MiForma(const Services& services, TableEditor& editor, const QString& caption,
                 std::vector<EditorColumn> columns, QWidget* parent)
    : QDialog(parent), services_(services), editor_(editor), columns_(std::move(columns)) {
    setObjectName("Frmtabla");
    setWindowTitle(caption);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);

    // Both vectors are filled in the order of columns_, so position i means the same column in the
    // model, in readOnly and in columns_.
    std::vector<bool> readOnly;
    std::vector<desk::TableModel::Column> cols;
    for (const auto& c : columns_) {
        readOnly.push_back(c.readOnly);
        cols.push_back({c.field, c.caption});
    }
    model_ = new EditorModel(editor_.table(), readOnly, this);
    model_->setColumns(std::move(cols));

    grid_ = new QTableView(this);
    grid_->setObjectName("Gridtabla1");
    grid_->setModel(model_);
    grid_->setItemDelegate(new CellDelegate(this));
    // The view never opens an editor by itself. Each box comes from editCell, which keeps box_,
    // boxIndex_ and boxColumn_ in step.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(false);
    grid_->verticalHeader()->setDefaultSectionSize(22);
    connect(
        grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& now, const QModelIndex& before) {
            if (!now.isValid()) return;
            // Noted before anything below can close the box, since it decides whether a box opens
            // in the new cell.
            const bool editing = box_ != nullptr;
            // The cursor has moved already, but editor_ is still on the old row, so leaveCell
            // stores the text in the row it was typed in. setCurrent has to stay after it.
            if (box_ && before.isValid() && now != before && boxColumn_ == before.column() + 1) {
                if (!leaveCell(boxColumn_, box_->text())) {
                    // The selection cannot sensibly be turned back while it is announcing its
                    // change, so the return to the refused cell waits for the event loop.
                    QTimer::singleShot(0, this, [this, before] {
                        grid_->selectionModel()->setCurrentIndex(
                            before, QItemSelectionModel::ClearAndSelect);
                        if (box_) box_->setFocus();
                    });
                    return;
                }
            }
            editor_.setCurrent(now.row());
            // A grid at rest stays at rest as the cursor moves; an open box moves with it.
            if (editing)
                editCell(now.column() + 1);
            else
                closeBox();
        });
    // A click opens the cell it lands on.
    connect(grid_, &QAbstractItemView::pressed, this, [this](const QModelIndex& at) {
        // A click on the cell that is already current changes no selection, so this signal is what
        // opens it.
        if (!at.isValid() || box_) return;  // an open box moved with the cursor already
        editor_.setCurrent(at.row());
        editCell(at.column() + 1);
    });
    // Brings the keys pressed on the grid at rest to eventFilter; those of an open box arrive
    // through the delegate.
    grid_->installEventFilter(this);

    buildBar();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(bar_);
    fitColumns();

    services_.screens.add("Frmtabla", this);
    // The grid opens at rest on its first row: no box open, nothing selected to be typed over.
    boxColumn_ = editor_.isTabco() ? 2 : 1;
    // Takes its column from boxColumn_, which therefore has to be set first.
    showRows();
    grid_->setFocus();
}

// The record bar `mibarra` under the grid: its picture buttons, each calling its action.
void MiForma::buildBar() {
    bar_ = new QWidget(this);
    bar_->setObjectName("Mibarra1");
    auto* barLayout = new QHBoxLayout(bar_);
    barLayout->setContentsMargins(0, 0, 0, 0);
    struct B {
        const char* tip;
        QStyle::StandardPixmap icon;
        void (MiForma::*act)();
    };
    const B buttons[] = {{"Primero", QStyle::SP_MediaSkipBackward, &MiForma::primero},
                         {"Anterior", QStyle::SP_MediaSeekBackward, &MiForma::anterior},
                         {"Siguiente", QStyle::SP_MediaSeekForward, &MiForma::siguiente},
                         {"Ultimo", QStyle::SP_MediaSkipForward, &MiForma::ultimo},
                         {"Nuevo", QStyle::SP_FileIcon, &MiForma::nuevo},
                         {"Eliminar", QStyle::SP_TrashIcon, &MiForma::eliminar},
                         {"Guardar y Salir", QStyle::SP_DialogSaveButton, &MiForma::guardarYSalir}};
    for (const B& b : buttons) {
        auto* t = new QToolButton(bar_);
        t->setToolTip(b.tip);
        // "Guardar y Salir" gives the object name "GuardarySalir"; button() searches by the
        // tooltip, where the spaces remain.
        t->setObjectName(QString(b.tip).remove(' '));
        t->setIcon(style()->standardIcon(b.icon));
        t->setIconSize(QSize(24, 24));
        t->setAutoRaise(false);
        // Copied because the array of buttons is gone by the time one of them is clicked.
        auto act = b.act;
        connect(t, &QToolButton::clicked, this, [this, act] { (this->*act)(); });
        barLayout->addWidget(t);
    }
    barLayout->addStretch();
}

// Each column as wide as its field or its caption, within reason; the window as wide as its
// columns, up to a screen's width.
void MiForma::fitColumns() {
    const QFontMetrics fm = grid_->fontMetrics();
    int total = grid_->verticalHeader()->sizeHint().width() + 40;
    for (size_t i = 0; i < columns_.size(); ++i) {
        const int field = model_->fieldOf(int(i));
        const int chars = editor_.table().fields()[size_t(field)].width;
        // If a digit is 7 pixels wide, a field of 10 needs 77; a caption of 90 pixels asks for 110
        // and wins. A field of 60 would need 427 and is cut to 260, and the narrowest column gets
        // 50.
        const int w = std::clamp(std::max(fm.horizontalAdvance('0') * (chars + 1),
                                          fm.horizontalAdvance(columns_[i].caption) + 20),
                                 50, 260);
        grid_->setColumnWidth(int(i), w);
        total += w;
    }
    resize(std::min(total, 1200), 420);
}

MiForma::~MiForma() {
    // Undoes the constructor's add, so the name no longer leads to this window once it is gone.
    services_.screens.remove("Frmtabla");
}

// The tooltip must match exactly, spaces included; otherwise the result is null.
QToolButton* MiForma::button(const QString& tooltip) const {
    for (auto* b : bar_->findChildren<QToolButton*>())
        if (b->toolTip() == tooltip) return b;
    return nullptr;
}

// Brings the grid into line with editor_ after its rows or current row changed. The box is closed
// first because its index belongs to the old order. Text in it is dropped, so callers wanting it
// stored go through leaveCell beforehand.
void MiForma::showRows() {
    const int col = std::max(1, boxColumn_);
    closeBox();
    model_->setRecordOrder(editor_.rows());
    if (editor_.current() >= 0) {
        // Blocked so that the currentChanged handler does not take this for a move by the user and
        // act on the cell.
        const QSignalBlocker block(grid_->selectionModel());
        grid_->selectionModel()->setCurrentIndex(model_->index(editor_.current(), col - 1),
                                                 QItemSelectionModel::ClearAndSelect);
    }
}

QString MiForma::cellText(int column) const {
    // The row comes from editor_ and not from the grid's cursor; the two differ for a moment while
    // the selection is changing.
    const QVariant v = model_->index(editor_.current(), column - 1).data(Qt::EditRole);
    // Fifteen significant digits without trailing zeros: 12.50 is shown as "12.5", and 0.1 without
    // the noise of its binary form.
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    // A text field's padding is not part of what the box shows.
    QString s = v.toString();
    while (s.endsWith(' ')) s.chop(1);
    return s;
}

// Closes without checking or storing. boxColumn_ is deliberately not cleared: showRows and rest
// use it to put the cursor back in the same column.
void MiForma::closeBox() {
    if (boxIndex_.isValid()) grid_->closePersistentEditor(boxIndex_);
    boxIndex_ = QPersistentModelIndex();
    box_ = nullptr;
}

QLineEdit* MiForma::cellBox() const {
    return box_;
}

void MiForma::cellOpened(int column, QLineEdit* box) {
    box_ = box;
    boxColumn_ = column;
    // The first two columns remember their value on entry for Escape. Column 2 reopened after a
    // look-up keeps the earlier one: a box opened on "01" that a look-up changed to "05" still
    // goes back to "01". Column 1 takes the new value instead.
    if (column == 1 || column == 2) {
        if (column == 2 && backFromLookup_)
            f4_ = false;
        else
            oldvalor_ = cellText(column);
    }
    backFromLookup_ = false;
}

void MiForma::editCell(int column, bool selectText) {
    // With no current row, or a column outside 1 to the number of columns, nothing changes and an
    // open box stays open.
    if (editor_.current() < 0 || column < 1 || column > int(columns_.size())) return;
    const QModelIndex idx = model_->index(editor_.current(), column - 1);
    closeBox();
    {
        // The move is made silently; otherwise the currentChanged handler would call editCell
        // again from inside this call.
        const QSignalBlocker block(grid_->selectionModel());
        grid_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    }
    boxColumn_ = column;
    // A read-only cell gets the cursor but no box, so the grid is at rest there and box_ is null.
    if (!(model_->flags(idx) & Qt::ItemIsEditable)) return;
    boxIndex_ = idx;
    grid_->openPersistentEditor(idx);
    if (box_) {
        box_->setFocus();
        // Selected text is replaced by the next key typed, which suits moving from cell to cell.
        // Otherwise the cursor goes to the end, and typing adds to the value.
        if (selectText)
            box_->selectAll();
        else
            box_->end(false);
    }
}

// Leaves the grid without a box, its cursor on the current row in the last used column, and the
// focus in the grid so that its keys work.
void MiForma::rest() {
    closeBox();
    if (editor_.current() >= 0) {
        const QSignalBlocker block(grid_->selectionModel());
        grid_->selectionModel()->setCurrentIndex(
            model_->index(editor_.current(), std::max(1, boxColumn_) - 1),
            QItemSelectionModel::ClearAndSelect);
    }
    grid_->setFocus();
}

int MiForma::columnOf(QObject* box) const {
    // Zero means the object is not the open box, which is how eventFilter tells box keys from the
    // rest.
    return box == box_ ? boxColumn_ : 0;
}

bool MiForma::writeCell(int column, const QString& text) {
    const QModelIndex idx = model_->index(editor_.current(), column - 1);
    // With no such cell there is nothing to store, and this counts as success; false is kept for a
    // value the model refuses.
    if (!idx.isValid()) return true;
    return model_->setData(idx, text, Qt::EditRole);
}

// Returns whether the text may be stored, and may rewrite it on the way. Blank text passes without
// a check, so a cell can be emptied whatever its rule.
bool MiForma::runCheck(int column, QString& text) {
    const CellRule rule = cellRule(editor_.code(), column);
    const std::string t = text.toStdString();
    if (trimmed(t).empty() || rule.check == CellCheck::None) return true;
    const auto folder = services_.program.dataFolder();
    desk::Ui& ui = services_.ui;
    try {
        switch (rule.check) {
            case CellCheck::Account:
                return checkAccount(folder, column, t, ui);
            case CellCheck::Budget:
                return checkBudget(folder, t, ui);
            case CellCheck::ConceptList: {
                std::string s = t;
                const bool ok = checkConceptList(folder, s, ui);
                // The text is handed back even when the list is refused, since leaveCell compares
                // it with what was typed.
                text = q(s);
                return ok;
            }
            case CellCheck::Condition: {
                // Without an environment to test the condition in, it is accepted as typed.
                if (!conditionEnv) return true;
                return checkCondition(t, *conditionEnv, ui);
            }
            case CellCheck::None:
                return true;
        }
    } catch (const std::exception& e) {
        // A check that could not be carried out counts as a refusal, so the value is not stored
        // and the box stays open.
        ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        return false;
    }
    return true;
}

// Checks and stores the text of a cell in the current row. True means the cursor may move on;
// false means a refusal, with the focus put back in the box. It does not close the box, which is
// left to the caller.
bool MiForma::leaveCell(int column, const QString& typed) {
    if (editor_.current() < 0) return true;
    QString text = typed;
    // While a concept look-up is in progress the text is stored unchecked and leaving is allowed,
    // so no message comes up in the middle of it.
    if (f4_) {
        writeCell(column, text);
        return true;
    }
    const QString before = text;
    bool ok = runCheck(column, text);
    // A refused value is stored only if the check rewrote it. If "01,99" came back as "01" with a
    // refusal, "01" would go into the record and the box while the focus stayed; a refused text
    // left as typed is not stored.
    if ((ok || text != before) && !writeCell(column, text)) {
        // What the field cannot hold is refused by name; the cell keeps its value.
        const xbase::FieldDef& def = editor_.table().fields()[size_t(model_->fieldOf(column - 1))];
        const char* what = def.type == 'D'   ? " no es una fecha válida"
                           : def.type == 'L' ? " no es un valor lógico válido"
                                             : " no es un número válido";
        services_.ui.inform("\"" + columns_[size_t(column - 1)].caption.toStdString() + "\"" + what,
                            desk::kTitle, desk::Icon::Stop);
        ok = false;
    }
    if (!ok) {
        if (box_ && boxColumn_ == column) {
            // Shows the text as the check left it, which may differ from what was typed.
            box_->setText(text);
            box_->setFocus();
        }
        return false;
    }
    return true;
}

void MiForma::escapeInCell(int column) {
    // In the first two columns Escape puts back the value the cell had on entry; a cell that
    // holds it already, and every other column, hand Escape to the window, which closes
    // without the save rule (what was typed in the open box is not stored).
    const bool restores =
        (column == 1 || column == 2) && box_ && boxColumn_ == column && box_->text() != oldvalor_;
    if (!restores) {
        reject();
        return;
    }
    // Written to the record as well, because a look-up may already have stored another value
    // there. The box then equals oldvalor_, so a second Escape closes the window.
    writeCell(column, oldvalor_);
    box_->setText(oldvalor_);
}

// Stores what is typed, sets the protocol for the look-up the cell's rule names, runs it modally
// and reopens the cell from the record. A column without a look-up is left untouched.
void MiForma::openLookup(int column) {
    if (editor_.current() < 0) return;
    const CellRule rule = cellRule(editor_.code(), column);
    if (rule.lookup == CellLookup::None) return;
    // The cell is reopened from the record afterwards, so unsaved typing would be lost if the user
    // left the look-up without choosing. No check runs at this point.
    if (box_ && boxColumn_ == column) writeCell(column, box_->text());
    Protocol protocol = services_.protocol();
    const bool conceptLookup = rule.lookup == CellLookup::Concept ||
                               rule.lookup == CellLookup::ConceptList ||
                               rule.lookup == CellLookup::EarlierConcepts;
    // Raised before the window opens, so that a leaveCell during the look-up skips its check.
    if (conceptLookup) f4_ = true;
    const std::string target = cellPath(column) + ".text1.value";
    try {
        switch (rule.lookup) {
            case CellLookup::Concept:
                protocol.setF4concepto(false);
                showConceptLookup(services_, this);
                break;
            case CellLookup::Accounts:
            case CellLookup::AccountsOnCode:
            case CellLookup::BudgetOnCode:
                // The three account look-ups share one window and one target, the text of this
                // cell. They differ in F4, which is raised for the two that start on a code.
                protocol.setGridcolumna(target);
                protocol.setF4(rule.lookup != CellLookup::Accounts);
                showAccountLookup(services_, this);
                break;
            case CellLookup::ConceptList: {
                protocol.setF4de(purpose::Conceptos);
                protocol.setElcodigo(editor_.code());
                PickListSpec spec;
                spec.caption = "Tabla de Conceptos";
                // The filter travels inside the table text; it leaves out the concept coded
                // 'OPERA'.
                spec.tabla = "ipconcep where codcon <> 'OPERA'";
                spec.campos = "codcon,descripcio";
                spec.elcampo = "codcon";
                spec.columns = {{"Código", 60}, {"Descripción", 300}};
                showPickList(services_, spec, this);
                break;
            }
            case CellLookup::EarlierConcepts: {
                protocol.setF4de("");
                PickListSpec spec;
                spec.caption = "Tabla de Conceptos";
                // With conceptOrden 5 the text reads "ipconcep where orden < 5 .AND. codcon <>
                // 'OPERA'", so the concept with orden 5 itself is not offered.
                spec.tabla = "ipconcep where orden < " + std::to_string(conceptOrden) +
                             " .AND. codcon <> 'OPERA'";
                spec.campos = "codcon,descripcio";
                spec.elcampo = "codcon";
                // Here the cell to fill is named in the list's own configuration.
                spec.eltext = cellPath(column);
                spec.columns = {{"Código", 60}, {"Descripcio", 300}};
                showPickList(services_, spec, this);
                break;
            }
            case CellLookup::None:
                break;
        }
    } catch (const std::exception& e) {
        // After the message the code below still runs, so the cell is reopened and the flags are
        // settled as after a normal look-up.
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
    }
    // The focus comes back to the cell, showing what the look-up wrote.
    backFromLookup_ = true;
    // Read before editCell, because in column 2 cellOpened lowers f4_ itself as the box opens; for
    // the other columns it is lowered here.
    const bool keepF4 = f4_ && column == 2;
    editCell(column);
    if (!keepF4) f4_ = false;
    backFromLookup_ = false;
}

// Handles keys in two states: first those of the open box, then those of the grid when no box is
// open. Returning true keeps the key from the widget.
bool MiForma::eventFilter(QObject* watched, QEvent* event) {
    const int column = columnOf(watched);
    if (column > 0 && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
            case Qt::Key_F4:
                openLookup(column);
                return true;
            case Qt::Key_Escape:
                escapeInCell(column);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Tab:
                // Enter and Tab go right, then to column 1 of the next row: with 4 columns, column
                // 4 of row 0 leads to column 1 of row 1. In the last cell of the last row the
                // value is stored and the box stays open. A refused value stops the move.
                if (leaveCell(column, box_->text())) {
                    if (column < int(columns_.size()))
                        editCell(column + 1, true);
                    else if (editor_.current() + 1 < int(editor_.rows().size())) {
                        editor_.setCurrent(editor_.current() + 1);
                        editCell(1, true);
                    }
                }
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down: {
                const int to = editor_.current() + (k->key() == Qt::Key_Up ? -1 : 1);
                // At the first or last row the key is swallowed before leaveCell, so nothing is
                // checked or stored.
                if (to < 0 || to >= int(editor_.rows().size())) return true;
                if (!leaveCell(column, box_->text())) return true;
                // Follows leaveCell, which writes to the current row; the other way round the text
                // would land in the neighbouring row.
                editor_.setCurrent(to);
                editCell(column, true);
                return true;
            }
            default:
                break;
        }
    }
    // The grid at rest: Enter or F2 opens the current cell, F4 its look-up, and a typed
    // character opens it and goes after what it holds.
    if (watched == grid_ && !box_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QModelIndex at = grid_->currentIndex();
        if (!at.isValid() || editor_.current() < 0) return QDialog::eventFilter(watched, event);
        const int column = at.column() + 1;
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_F2:
                editCell(column);
                return true;
            case Qt::Key_F4:
                openLookup(column);
                return true;
            default:
                break;
        }
        const QString text = k->text();
        // Control and Alt combinations are let through, so shortcuts do not open a cell.
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            editCell(column);
            // The key that opened the box is sent on to it, so "3" typed on a cell holding "12"
            // gives "123". On a read-only cell no box opens and the character is dropped.
            if (box_) QApplication::sendEvent(box_, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// The bar acts only once the open cell is left (its check passed).
template <typename F>
void afterCell(MiForma* form, int column, QLineEdit* box, F act) {
    // With no box open there is nothing to check and the action runs at once. After a refusal the
    // action is skipped and the user stays in the cell.
    if (box && !form->leaveCell(column, box->text())) return;
    act();
}

}  // namespace

void MiForma::primero() {
    // The text is stored while editor_ is still on the old row; only then does the row change and
    // the grid follow. The other three moves keep the same order.
    afterCell(this, boxColumn_, box_, [this] {
        editor_.primero();
        showRows();
        rest();
    });
}

void MiForma::anterior() {
    afterCell(this, boxColumn_, box_, [this] {
        editor_.anterior();
        showRows();
        rest();
    });
}

void MiForma::siguiente() {
    afterCell(this, boxColumn_, box_, [this] {
        editor_.siguiente();
        showRows();
        rest();
    });
}

void MiForma::ultimo() {
    afterCell(this, boxColumn_, box_, [this] {
        editor_.ultimo();
        showRows();
        rest();
    });
}

void MiForma::nuevo() {
    afterCell(this, boxColumn_, box_, [this] {
        try {
            // Gives the column where typing starts. showRows must come before editCell, as the new
            // record has no place in the model until its order is set again.
            const int column = editor_.nuevo();
            showRows();
            editCell(column);
        } catch (const std::exception& e) {
            services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        }
    });
}

void MiForma::eliminar() {
    // Here the open box is closed without leaveCell, so a value that fails its check cannot stand
    // in the way of deleting its row.
    closeBox();
    try {
        editor_.eliminar();
    } catch (const std::exception& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
    }
    // Also runs after a failure, so the grid again shows whatever rows editor_ has.
    showRows();
    rest();
}

void MiForma::guardarYSalir() {
    afterCell(this, boxColumn_, box_, [this] {
        // A false from onSave keeps the window open with saved_ unchanged. When no onSave is set,
        // the window closes as saved.
        if (onSave && !onSave()) return;
        saved_ = true;
        closeBox();
        accept();
    });
}

void MiForma::reject() {
    // Drops the text in the open box without checking it, so a refused value does not prevent
    // leaving.
    closeBox();
    QDialog::reject();
}

}  // namespace classlib::ui
