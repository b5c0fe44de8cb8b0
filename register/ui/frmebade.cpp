/*
 * Edits the table of bank entities directly in a grid, with a row of buttons for moving, adding,
 * deleting and leaving. The grid model works on the table opened by the constructor, and a
 * delegate per column limits what its cells accept. A code typed in column 1 goes from
 * CodigoDelegate to typedCode(), which stores it or refuses it; a refusal reopens the cell. If the
 * table cannot be opened, model_ stays null and the actions that need it do nothing.
 */
#include "register/ui/frmebade.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "classlib/account_lookup.h"
#include "classlib/protocol.h"
#include "classlib/ui/frmf4mae.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "desk/table_model.h"
#include "platform/folders.h"
#include "register/table_rows.h"
#include "register/ui/param_grid.h"
#include "register/ui/param_widgets.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/tables.h"
#include "xbase/number.h"

namespace reg::ui {

namespace {

// "Tipo": one of the four kinds of channel.
class TipoDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The combo box is not editable, so a cell can receive just one of these four codes.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* c = new QComboBox(parent);
        c->addItems({"FE", "DP", "TJ", "DE"});
        return c;
    }
    void setEditorData(QWidget* editor, const QModelIndex& i) const override {
        auto* c = static_cast<QComboBox*>(editor);
        // findText() gives -1 for a blank or unknown kind; max() turns that into 0, so the editor
        // starts at "FE" and committing it writes "FE".
        c->setCurrentIndex(std::max(0, c->findText(i.data(Qt::DisplayRole).toString())));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const override {
        m->setData(i, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }
};

// A text cell takes no more characters than its field holds.
class WidthDelegate : public QStyledItemDelegate {
  public:
    WidthDelegate(int width, QObject* parent) : QStyledItemDelegate(parent), width_(width) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& i) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, i);
        // The default editor depends on the cell's data type and need not be a line edit, hence
        // the checked cast.
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setMaxLength(width_);
        return w;
    }

  private:
    int width_;
};

// "Código": F4 opens the bank-account look-up; a typed code is tested as the cell is left and
// a refused one keeps the cell open with the text typed.
class CodigoDelegate : public QStyledItemDelegate {
  public:
    // The screen is also the delegate's parent, so the reference stays valid for as long as the
    // delegate is in use.
    CodigoDelegate(FrmEbade& screen, int width)
        : QStyledItemDelegate(&screen), screen_(screen), width_(width) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& i) const override {
        auto* e = new desk::TextBox(parent);
        e->setMaxLength(width_);
        e->installEventFilter(const_cast<CodigoDelegate*>(this));
        // eventFilter() receives the editor but no model index, so the row travels with the editor
        // as a property.
        e->setProperty("row", i.row());
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& i) const override {
        auto* e = static_cast<QLineEdit*>(editor);
        // After a refusal the model still holds the old code; the refused text is shown once in
        // its place and then forgotten, so the next edit starts from the model again.
        if (retry_) {
            e->setText(*retry_);
            retry_.reset();
        } else {
            e->setText(i.data(Qt::DisplayRole).toString());
        }
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& i) const override {
        // The test can show a message, and the editor's loss of focus may commit it a second time;
        // testing_ drops that nested call.
        if (testing_) return;
        const QString typed = static_cast<QLineEdit*>(editor)->text();
        // An unchanged code is not tested again. Trimming makes "1105" equal to a stored "1105  "
        // padded to the field's width.
        if (typed.trimmed() == i.data(Qt::DisplayRole).toString().trimmed()) return;
        testing_ = true;
        const bool ok = screen_.typedCode(i.row(), typed);
        testing_ = false;
        if (ok) return;
        retry_ = typed;
        // The view is still closing this editor, so the cell is reopened from the event loop.
        // Using the screen as context cancels the call if the screen is destroyed first.
        QTimer::singleShot(0, &screen_, [this, row = i.row()] {
            const QModelIndex again = screen_.model()->index(row, i_codigo);
            screen_.grid()->setCurrentIndex(again);
            screen_.grid()->edit(again);
        });
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F4) {
            auto* editor = static_cast<QWidget*>(o);
            const int row = editor->property("row").toInt();
            // closeEditor is emitted without commitData, so a half-typed code is neither tested
            // nor stored. The look-up waits for the event loop because this code still runs inside
            // the editor's own key event.
            emit const_cast<CodigoDelegate*>(this)->closeEditor(editor, NoHint);
            QTimer::singleShot(0, &screen_, [this, row] { screen_.lookup(row); });
            return true;
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

    // Must stay equal to the position of "Código" in the column list built by FrmEbade.
    static constexpr int i_codigo = 1;

  private:
    FrmEbade& screen_;
    int width_;
    // Mutable because the delegate functions that use it are const overrides.
    mutable std::optional<QString> retry_;
    mutable bool testing_ = false;
};

}  // namespace

FrmEbade::FrmEbade(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("Frmebade");
    setWindowTitle("Entidades Bancarias para Depósito");
    setModal(true);
    services_.screens.add("Frmebade", this);
    // On failure table_ stays null and the dialog still opens, with an empty grid that has no
    // model.
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPEBADE"}, [&] {
        table_ = openShared(services_.program.dataFolder(), templates::IPEBADE::kTable);
    });
    grid_ = new QTableView(this);
    grid_->setObjectName("Gridtabla1");
    if (table_) {
        namespace E = templates::IPEBADE;
        model_ = new GridModel(*table_, 0, this);
        std::vector<desk::TableModel::Column> columns = {{std::string(E::tipo.name), "Tipo"},
                                                         {std::string(E::codigo.name), "Código"},
                                                         {std::string(E::nombre.name), "Nombre"},
                                                         {std::string(E::cuenta.name), "Cuenta"}};
        // The recibo field is optional. Its column goes last so that columns 0 to 3 keep the
        // numbers the delegates are attached to.
        if (table_->fieldIndex(E::recibo.name) >= 0)
            columns.push_back({std::string(E::recibo.name), "Recibo"});
        model_->setColumns(columns);
        model_->setEditable(true);
        grid_->setModel(model_);
        grid_->setItemDelegateForColumn(0, new TipoDelegate(this));
        // The limit is taken from the opened table's own field, so the editor follows the real
        // width in the file.
        auto width = [this](templates::FieldRef f) {
            return table_->fields()[size_t(table_->fieldIndex(f.name))].width;
        };
        grid_->setItemDelegateForColumn(1, new CodigoDelegate(*this, width(E::codigo)));
        grid_->setItemDelegateForColumn(2, new WidthDelegate(width(E::nombre), this));
        grid_->setItemDelegateForColumn(3, new WidthDelegate(width(E::cuenta), this));
        // These triggers include CurrentChanged: moving to a cell can open its editor, which
        // nuevo() has to allow for.
        grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
        grid_->horizontalHeader()->setStretchLastSection(true);
        grid_->setColumnWidth(0, 50);
        grid_->setColumnWidth(2, 240);
        if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 1));
    }
    auto* bar = new QHBoxLayout;
    struct B {
        const char* tooltip;
        QStyle::StandardPixmap icon;
        std::function<void()> run;
    };
    const B buttons[] = {
        {"Primero", QStyle::SP_MediaSkipBackward, [this] { move(0); }},
        {"Anterior", QStyle::SP_MediaSeekBackward,
         [this] { move(std::max(0, grid_->currentIndex().row() - 1)); }},
        {"Siguiente", QStyle::SP_MediaSeekForward,
         [this] {
             // On the last of five rows this is min(4, 5) = 4, so the position stays. In an empty
             // grid it is min(-1, 0) = -1, which move() ignores.
             if (model_) move(std::min(model_->rowCount() - 1, grid_->currentIndex().row() + 1));
         }},
        {"Ultimo", QStyle::SP_MediaSkipForward,
         [this] {
             if (model_) move(model_->rowCount() - 1);
         }},
        {"Nuevo", QStyle::SP_FileIcon, [this] { nuevo(); }},
        {"Eliminar", QStyle::SP_TrashIcon, [this] { eliminar(); }},
        {"Guardar\\Salir", QStyle::SP_DialogSaveButton, [this] { accept(); }},
    };
    int n = 1;
    for (const B& b : buttons) {
        auto* t = new QToolButton(this);
        // Names run from Command1 to Command7 in array order, so reordering the array renames the
        // buttons.
        t->setObjectName(QString("Command%1").arg(n++));
        t->setToolTip(b.tooltip);
        t->setIcon(style()->standardIcon(b.icon));
        t->setIconSize(QSize(24, 24));
        connect(t, &QToolButton::clicked, this, b.run);
        bar->addWidget(t);
    }
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addLayout(bar);
    resize(760, 380);
}

FrmEbade::~FrmEbade() {
    // table_ is a member and is destroyed before the base class deletes the child widgets and the
    // model, which refers to the table. Detaching the grid first keeps it from asking the model
    // for data after that.
    grid_->setModel(nullptr);
}

// The match is on the exact tooltip text; the result is null when no button carries it.
QToolButton* FrmEbade::button(const QString& tooltip) const {
    for (QToolButton* b : findChildren<QToolButton*>())
        if (b->toolTip() == tooltip) return b;
    return nullptr;
}

void FrmEbade::move(int row) {
    if (!model_ || row < 0 || row >= model_->rowCount()) return;
    // Keeps the user's column while changing rows; with no current cell the column is -1 and
    // becomes 0.
    const int column = std::max(0, grid_->currentIndex().column());
    grid_->setCurrentIndex(model_->index(row, column));
}

// Appends the record first and then finds its grid row by record number, since its position is
// known to the model only after the refresh.
void FrmEbade::nuevo() {
    if (!model_) return;
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPEBADE"}, [&] {
        const uint32_t recno = table_->appendBlank();
        // Where the field exists, the new record gets an explicit false before the append is
        // settled.
        if (const int r = table_->fieldIndex(templates::IPEBADE::recibo.name); r >= 0)
            table_->put(recno, r, xbase::Value(false));
        table_->settleAppend();
        model_->refresh();
        const QModelIndex cell = model_->index(model_->rowOf(recno), 1);
        // Moving there would open the editor only where the view has the focus already.
        const auto triggers = grid_->editTriggers();
        grid_->setEditTriggers(triggers & ~QAbstractItemView::CurrentChanged);
        grid_->setCurrentIndex(cell);
        grid_->setEditTriggers(triggers);
        grid_->setFocus();
        // With the normal triggers back in place, the editor is opened explicitly on the code of
        // the new row.
        grid_->edit(cell);
    });
}

void FrmEbade::eliminar() {
    if (!model_) return;
    const int row = grid_->currentIndex().row();
    const uint32_t recno = model_->recnoAt(row);
    // Record number 0 means the row stands for no record, as when the grid has no current cell.
    if (recno == 0) return;
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPEBADE"}, [&] {
        table_->setDeleted(recno, true);
        table_->flush();
        model_->refresh();
        // Deleting row 4 moves to row 3, and deleting row 0 stays on the new row 0. If the grid is
        // now empty, move() does nothing.
        move(std::max(0, row - 1));
    });
}

void FrmEbade::lookup(int row) {
    if (!model_ || row < 0 || row >= model_->rowCount()) return;
    grid_->setCurrentIndex(model_->index(row, 1));
    classlib::Protocol p = services_.protocol();
    // The purpose and the target column are set before the look-up opens, and the current cell has
    // already been moved to the row the key was pressed in.
    p.setF4de(classlib::purpose::Ebade);
    p.setGridcolumna(classlib::kEbadeCodigo);
    classlib::ui::showAccountLookup(services_, this);
    grid_->setFocus();
}

// False covers a row out of range, a refused code and a failed write; CodigoDelegate treats all
// three alike and reopens the cell with the typed text.
bool FrmEbade::typedCode(int row, const QString& code) {
    if (!model_ || row < 0 || row >= model_->rowCount()) return false;
    if (!acceptCashBoxCode(services_.program.dataFolder(), code.toStdString(), services_.ui))
        return false;
    return shell::guarded(services_.program, {windowTitle().toStdString(), "IPEBADE"},
                          [&] { model_->setData(model_->index(row, 1), code, Qt::EditRole); });
}

}  // namespace reg::ui
