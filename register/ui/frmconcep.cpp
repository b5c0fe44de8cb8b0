/*
 * Shows the concept table in an editable grid and handles moving, adding, deleting and opening a
 * concept's rate table. Typed text goes from the delegate to leaveCell, which hands codes to
 * Concepts and writes the other columns through the model; a false result brings the box back with
 * its text. newRow_ ties the parts together: nuevo sets it, the model opens the code column for
 * that record alone, and an accepted code or a deletion clears it. Closing goes through done,
 * which drops concepts without a code and calls setToolbar before the dialog ends.
 */
#include "register/ui/frmconcep.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "classlib/table_editor.h"
#include "classlib/ui/miforma.h"
#include "desk/table_model.h"
#include "register/parameter_tables.h"
#include "register/table_rows.h"
#include "shell/program.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace reg::ui {

namespace C = templates::IPCONCEP;

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The grid's model: the code column takes typing only on the concept being created.
class ConceptModel : public desk::TableModel {
  public:
    ConceptModel(xbase::Table& t, std::function<uint32_t()> newRow, QObject* parent)
        : desk::TableModel(t, parent), newRow_(std::move(newRow)) {
        setEditable(true);
    }
    // Clears the editable flag in the code column for every record but the one newRow_ returns,
    // asking anew on each call. Between creations that is 0, which leaves existing codes
    // read-only; the other columns keep the base flags.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = desk::TableModel::flags(index);
        if (index.isValid() && index.column() == 0 && recnoAt(index.row()) != newRow_())
            f &= ~Qt::ItemIsEditable;
        return f;
    }

  private:
    std::function<uint32_t()> newRow_;
};

}  // namespace

// Cells are stored through the screen, which checks them first.
class ConceptDelegate : public QStyledItemDelegate {
  public:
    explicit ConceptDelegate(FrmConcep* screen) : QStyledItemDelegate(screen), screen_(screen) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, index);
        if (auto* box = qobject_cast<QLineEdit*>(w)) {
            box->setObjectName("Text1");
            if (index.column() == 0) {
                box->setMaxLength(5);
                // The mask takes up to five letters or digits and turns them into capitals, so
                // "ab1" is read back as "AB1".
                box->setInputMask(">nnnnn");
            }
        }
        return w;
    }
    // Leaves the model argument unused: leaveCell decides and stores, with columns counted from 1,
    // so index column 2 goes in as 3.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        auto* box = qobject_cast<QLineEdit*>(editor);
        if (!box) return;
        const QString text = box->text();
        const QPersistentModelIndex at(index);
        if (!screen_->leaveCell(index.column() + 1, text)) {
            // The view closes this box once the commit returns, so reopening waits for the next
            // turn of the event loop. The persistent index turns invalid if the model is reset or
            // its row goes, and then nothing is reopened. A new box is filled from the model, so
            // the refused text is put back by hand.
            QTimer::singleShot(0, screen_, [s = screen_, at, text] {
                if (!at.isValid()) return;
                s->grid()->setCurrentIndex(at);
                s->grid()->edit(at);
                if (auto* b = qobject_cast<QLineEdit*>(s->grid()->focusWidget())) b->setText(text);
            });
        }
    }

  protected:
    // Leaving the new code's box by the keyboard: the code is checked and stored first, then
    // its box is closed and the description's box opened in one step, so the keys typed next
    // land in the description. A refused code keeps its box open with what was typed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (box && event->type() == QEvent::KeyPress &&
            screen_->grid()->currentIndex().column() == 0) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Backtab is treated like Tab, so from a new code either one leads on to the
            // description.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
                key == Qt::Key_Enter) {
                const int row = screen_->currentRow();
                if (!screen_->leaveCell(1, box->text())) return true;
                // Only closeEditor is emitted, without commitData, because leaveCell has already
                // stored the code and setModelData would run it a second time.
                emit closeEditor(box, NoHint);
                screen_->toDescription(row);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(watched, event);
    }

  private:
    FrmConcep* screen_;
};

FrmConcep::FrmConcep(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent),
      services_(services),
      concepts_(std::make_unique<Concepts>(services.program)) {
    setObjectName("frmconcep");
    setWindowTitle("Conceptos");
    setModal(true);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    model_ = new ConceptModel(
        concepts_->table(), [this] { return newRow_; }, this);
    model_->setColumns({{std::string(C::codcon.name), "Cógido"},
                        {std::string(C::descripcio.name), "Descripción"},
                        {std::string(C::cntblzar.name), "Contabilizar"},
                        {std::string(C::generar.name), "Generar"}});
    grid_ = new QTableView(this);
    grid_->setObjectName("Grid1");
    grid_->setModel(model_);
    grid_->setItemDelegate(new ConceptDelegate(this));
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->setColumnWidth(0, 70);
    grid_->setColumnWidth(1, 330);
    grid_->setColumnWidth(2, 90);
    grid_->setColumnWidth(3, 70);
    grid_->verticalHeader()->setDefaultSectionSize(22);

    buttons_ = new QWidget(this);
    auto* bl = new QHBoxLayout(buttons_);
    bl->setContentsMargins(0, 0, 0, 0);
    struct B {
        const char* name;
        const char* tip;
        QStyle::StandardPixmap icon;
        void (FrmConcep::*act)();
    };
    const B list[] = {
        {"Primero", "Primero", QStyle::SP_MediaSkipBackward, &FrmConcep::primero},
        {"Anterior", "Anterior", QStyle::SP_MediaSeekBackward, &FrmConcep::anterior},
        {"Siguiente", "Siguiente", QStyle::SP_MediaSeekForward, &FrmConcep::siguiente},
        {"Ultimo", "Ultimo", QStyle::SP_MediaSkipForward, &FrmConcep::ultimo},
        {"Nuevo", "Nuevo", QStyle::SP_FileIcon, &FrmConcep::nuevo},
        {"Eliminar", "Eliminar", QStyle::SP_TrashIcon, &FrmConcep::eliminar},
        {"Salir", "Guardar\\Salir", QStyle::SP_DialogSaveButton, &FrmConcep::guardarSalir},
        {"Tabla", "Nuevo", QStyle::SP_FileDialogDetailedView, &FrmConcep::abrirTabla}};
    for (const B& b : list) {
        auto* t = new QToolButton(buttons_);
        t->setObjectName(b.name);
        t->setToolTip(b.tip);
        t->setIcon(style()->standardIcon(b.icon));
        t->setIconSize(QSize(24, 24));
        auto act = b.act;
        connect(t, &QToolButton::clicked, this, [this, act] { (this->*act)(); });
        bl->addWidget(t);
        if (std::string_view(b.name) == "Salir") bl->addSpacing(24);
    }
    bl->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(buttons_);
    resize(640, 400);
    refresh(0);
}

FrmConcep::~FrmConcep() {
    // A box still open when the screen goes is dropped, not stored into the closing table.
    destroying_ = true;
    // Left to the base class, the grid would go after concepts_ and the other members. Deleting it
    // here means a box that still reports its text reaches a live screen, where leaveCell sees
    // destroying_ and returns.
    delete grid_;
}

QToolButton* FrmConcep::button(const QString& objectName) const {
    return buttons_->findChild<QToolButton*>(objectName);
}

int FrmConcep::currentRow() const {
    return grid_->currentIndex().isValid() ? grid_->currentIndex().row() : -1;
}

// Keeps the current column and pulls the row into range: with 5 rows, 9 becomes 4 and -1 becomes
// 0. An empty table returns early, since clamp must not get an upper bound of -1 below its lower
// bound of 0.
void FrmConcep::setCurrentRow(int row) {
    const int n = model_->rowCount();
    if (n == 0) return;
    row = std::clamp(row, 0, n - 1);
    const int col = grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0;
    grid_->setCurrentIndex(model_->index(row, col));
}

Concept FrmConcep::current() {
    const uint32_t r = model_->recnoAt(currentRow());
    return r ? concepts_->read(r) : Concept{};
}

void FrmConcep::refresh(int row) {
    model_->refresh();
    setCurrentRow(row);
}

void FrmConcep::primero() {
    setCurrentRow(0);
}

void FrmConcep::anterior() {
    if (currentRow() <= 0) {
        setCurrentRow(0);
        services_.ui.notice(classlib::TableEditor::kPrincipio);
        return;
    }
    setCurrentRow(currentRow() - 1);
}

void FrmConcep::siguiente() {
    // With 4 rows, row 3 gives 4 >= 4 and the end notice; an empty grid, where currentRow is -1,
    // gives 0 >= 0 and the same notice.
    if (currentRow() + 1 >= model_->rowCount()) {
        setCurrentRow(model_->rowCount() - 1);
        services_.ui.notice(classlib::TableEditor::kFinal);
        return;
    }
    setCurrentRow(currentRow() + 1);
}

void FrmConcep::ultimo() {
    setCurrentRow(model_->rowCount() - 1);
}

void FrmConcep::nuevo() {
    if (newRow_) return;  // one concept is given its code at a time
    try {
        newRow_ = concepts_->nuevo();
    } catch (const std::exception& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        return;
    }
    model_->refresh();
    const int row = model_->rowOf(newRow_);
    grid_->setCurrentIndex(model_->index(row, 0));
    // newRow_ has to be set by now, because edit opens the code cell only if the model reports it
    // editable.
    grid_->edit(model_->index(row, 0));
}

// Stores the text of one cell and tells the caller whether the focus may move on. Without a record
// there is nothing to store and it may. A thrown message is shown and becomes false, so the box is
// offered again, as it is for a code that acceptCode turns down without throwing.
bool FrmConcep::leaveCell(int column, const QString& text) {
    if (destroying_) return true;
    const uint32_t r = model_->recnoAt(currentRow());
    if (r == 0) return true;
    const QModelIndex idx = model_->index(currentRow(), column - 1);
    try {
        if (column == 1) {
            const bool isNew = r == newRow_;
            if (!concepts_->acceptCode(r, text.toStdString(), isNew)) return false;
            if (isNew) newRow_ = 0;
            // The row stays where it is (the grid's open box with it); only its cells changed.
            emit model_->dataChanged(model_->index(currentRow(), 0),
                                     model_->index(currentRow(), model_->columnCount() - 1));
            return true;
        }
        model_->desk::TableModel::setData(idx, text, Qt::EditRole);
        if (column == 3) concepts_->checkContabilizar(text.toStdString());
        if (column == 4) concepts_->checkGenerar(text.toStdString());
    } catch (const std::exception& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        return false;
    }
    return true;
}

void FrmConcep::toDescription(int row) {
    const QModelIndex at = model_->index(row, 1);
    if (!at.isValid()) return;
    grid_->setCurrentIndex(at);
    grid_->edit(at);
}

void FrmConcep::eliminar() {
    const int row = currentRow();
    const uint32_t r = model_->recnoAt(row);
    if (r == 0) return;
    try {
        if (!concepts_->eliminar(r)) return;
    } catch (const std::exception& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        return;
    }
    // Without this a deleted new concept would keep newRow_ set, and nuevo would return at once
    // from then on.
    if (r == newRow_) newRow_ = 0;
    model_->refresh();
    setCurrentRow(row - 1);
    // setCurrentRow keeps the column, so the code column is chosen here. Deleting row 3 lands on
    // row 2, and deleting row 0 stays on row 0.
    grid_->setCurrentIndex(model_->index(std::max(0, row - 1), 0));
}

// Opens the rate table of the current concept in a modal editor. A concept without a rate-table
// editor is passed over in silence, and one whose table name clashes with a system table is
// refused before the steps that prepare its table.
void FrmConcep::abrirTabla() {
    const Concept c = current();
    if (c.recno == 0 || !Concepts::hasRateTableEditor(c.codcon)) return;
    const auto folder = services_.program.dataFolder();
    if (const std::string clash = systemTableClash(c.codcon); !clash.empty()) {
        services_.ui.inform("La tabla " + clash + " es una tabla del sistema, no la tabla de " +
                                "tarifas del concepto " + c.codcon,
                            desk::kTitle, desk::Icon::Stop);
        return;
    }
    try {
        // names is declared ahead of form because form keeps a pointer to its environment; locals
        // are destroyed in reverse order, so the pointer stays valid for the form's whole life.
        LiquidationCheck names(services_.program, c.orden);
        ensurePriority(folder, c.codcon, c.descripcio);
        createRateTable(folder, c.codcon);
        auto table = openShared(folder, rateTableName(c.codcon));
        classlib::TableEditor editor(services_.ui, *table,
                                     std::string(classlib::table_code::Conceptos));
        std::vector<classlib::ui::EditorColumn> columns;
        for (const auto& col : rateColumns()) columns.push_back({col.field, q(col.caption)});
        classlib::ui::MiForma form(services_, editor, q(trimmed(c.descripcio)), columns, this);
        form.conditionEnv = &names.environment();
        form.conceptOrden = c.orden;
        form.nocerrar = "IPCONCEP";
        if (onEditor) onEditor(form);
        services_.showModal(form);
        activateWindow();
        grid_->setFocus();
    } catch (const std::exception& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
    }
    // Reached after an error too. The record number finds the concept again even if its row
    // changed; a negative result falls back to the first row.
    const int row = model_->rowOf(c.recno);
    refresh(row < 0 ? 0 : row);
}

void FrmConcep::guardarSalir() {
    done(QDialog::Accepted);
}

// Button, Esc and window close all end here, as QDialog's accept and reject call done. closing_
// keeps the cleanup to one run if done is called again, and a failed cleanup is reported but does
// not hold the dialog open.
void FrmConcep::done(int result) {
    if (!closing_) {
        closing_ = true;
        try {
            concepts_->dropEmptyCodes();
        } catch (const std::exception& e) {
            services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        }
        if (setToolbar) setToolbar(true);
    }
    QDialog::done(result);
}

}  // namespace reg::ui
