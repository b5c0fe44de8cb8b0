/*
 * Edits a list of balances in a table whose row numbers match the indexes of capture_.rows(), so
 * adding or removing must touch both sides. Text travels from a cell's editor through the delegate
 * into the table, and itemChanged then has takeRow() copy it into the record, while showRow()
 * carries a record the other way. The flag filling_ keeps that second path from being mistaken for
 * typing. Enter is handled apart from the commit: enterOn() runs once the editor has closed and
 * picks the next cell, a look-up or a new row.
 */
#include "billing/ui/frmcaptusaldo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4con.h"
#include "classlib/ui/frmf4predios.h"
#include "desk/forms.h"
#include "shell/program.h"
#include "xbase/number.h"

namespace billing::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Cells edit in a plain box as wide as the field; Enter closes the box and then acts as the
// screen says, Esc cancels the cell.
class CellDelegate : public QStyledItemDelegate {
  public:
    explicit CellDelegate(FrmCaptuSaldo* screen) : QStyledItemDelegate(screen), screen_(screen) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        auto* e = new QLineEdit(parent);
        // Longest text per column, in the order of the Column enum: 4 for Ano, 8 for Numero. A new
        // column needs an entry here, since the column number is the index.
        static const int widths[] = {4, 15, 20, 5, 8, 23};
        e->setMaxLength(widths[index.column()]);
        e->setFrame(false);
        // The year and the amounts take at the keyboard only what they can hold.
        const int c = index.column();
        // The amount pattern takes "1,250.5" and "1,250.50" but refuses a third decimal. Empty
        // text passes both patterns, so a cell can be cleared.
        if (c == FrmCaptuSaldo::Ano || c == FrmCaptuSaldo::Avaluo || c == FrmCaptuSaldo::Monto) {
            const QString pattern = c == FrmCaptuSaldo::Ano ? "\\d{0,4}" : "[\\d,]*(\\.\\d{0,2})?";
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
        }
        return e;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        QString t = index.data().toString();
        // An empty number cell opens with the proposal already typed. The table itself keeps its
        // empty text until the editor commits.
        if (index.column() == FrmCaptuSaldo::Numero && t.trimmed().isEmpty())
            t = screen_->numberFor(index.row());
        static_cast<QLineEdit*>(editor)->setText(t);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        QString t = static_cast<QLineEdit*>(editor)->text();
        if (index.column() == FrmCaptuSaldo::Predio || index.column() == FrmCaptuSaldo::Concepto ||
            index.column() == FrmCaptuSaldo::Numero)
            t = t.toUpper();
        // Text that has not changed is not written, so merely passing through a cell raises no
        // itemChanged. A proposed number left as it stands does differ from the empty cell and is
        // written.
        if (t != index.data().toString()) model->setData(index, t);
    }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            auto* editor = qobject_cast<QWidget*>(o);
            if (editor && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
                // The position is read before the editor closes, so the later step works on the
                // cell where Enter was pressed even if the current cell changes meanwhile.
                QModelIndex at = screen_->grid()->currentIndex();
                emit const_cast<CellDelegate*>(this)->commitData(editor);
                // NoHint keeps the view from choosing a next cell by itself; enterOn() makes that
                // choice.
                emit const_cast<CellDelegate*>(this)->closeEditor(editor, NoHint);
                // The zero timer lets this key event finish before enterOn() opens another editor
                // or a look-up. With the screen as context, the call is dropped if the screen is
                // destroyed first.
                QTimer::singleShot(0, screen_,
                                   [s = screen_, at] { s->enterOn(at.row(), at.column()); });
                return true;
            }
            // Esc in an open cell cancels that cell only; Esc at rest closes the screen.
            if (editor && k->key() == Qt::Key_Escape) {
                // No commitData goes out here, so the typed text is lost and the cell keeps its
                // old value. Returning true stops the key from reaching the dialog, where Esc
                // closes the screen.
                emit const_cast<CellDelegate*>(this)->closeEditor(editor, RevertModelCache);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

  private:
    FrmCaptuSaldo* screen_;
};

}  // namespace

FrmCaptuSaldo::FrmCaptuSaldo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services), capture_(services.program) {
    setObjectName("frmcaptusaldo");
    setWindowTitle("Captura de Saldos");
    setModal(false);
    auto* box = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 6, this);
    grid_->setObjectName("Grid1");
    grid_->setHorizontalHeaderLabels({"Año", "Predio", "Avalúo", "Concepto", "Número", "Monto"});
    grid_->horizontalHeader()->setSectionResizeMode(Predio, QHeaderView::Stretch);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    // With all triggers on, making a cell current already opens its editor; editCell() allows for
    // this.
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid_->setItemDelegate(new CellDelegate(this));
    grid_->setMinimumSize(680, 300);
    box->addWidget(grid_);
    auto* bar = new QHBoxLayout;
    auto button = [&](const char* name, const char* tip, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(QString::fromUtf8(tip));
        b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(22, 22));
        // A tool button normally takes focus by Tab only. Taking it on a click as well makes the
        // open cell commit before the button's slot runs, which guardar() relies on.
        b->setFocusPolicy(Qt::StrongFocus);
        bar->addWidget(b);
        return b;
    };
    nuevo_ = button("cmdNuevo", "Nuevo", QStyle::SP_FileIcon);
    guardar_ = button("cmdGuardar", "Guardar", QStyle::SP_DialogSaveButton);
    primero_ = button("cmdPrimero", "Primero", QStyle::SP_MediaSkipBackward);
    anterior_ = button("cmdAnterior", "Anterior", QStyle::SP_MediaSeekBackward);
    siguiente_ = button("cmdSiguiente", "Siguiente", QStyle::SP_MediaSeekForward);
    ultimo_ = button("cmdUltimo", "Ultimo", QStyle::SP_MediaSkipForward);
    eliminar_ = button("cmdEliminar", "Eliminar", QStyle::SP_TrashIcon);
    salir_ = button("cmdSalir", "Guardar\\Salir", QStyle::SP_DialogCloseButton);
    bar->addStretch();
    procesar_ = new QPushButton("Procesar", this);
    procesar_->setObjectName("cmdProcesar");
    // Push buttons in a dialog are auto-default, so without this Enter could press Procesar while
    // the user is moving through the grid.
    procesar_->setAutoDefault(false);
    bar->addWidget(procesar_);
    box->addLayout(bar);
    connect(nuevo_, &QToolButton::clicked, this, &FrmCaptuSaldo::nuevo);
    connect(guardar_, &QToolButton::clicked, this, &FrmCaptuSaldo::guardar);
    connect(eliminar_, &QToolButton::clicked, this, &FrmCaptuSaldo::eliminar);
    connect(procesar_, &QPushButton::clicked, this, &FrmCaptuSaldo::procesar);
    connect(salir_, &QToolButton::clicked, this, &QDialog::close);
    connect(primero_, &QToolButton::clicked, this, [this] { moveTo(0); });
    // At the first row this asks for row -1, which moveTo() ignores; the next button past the last
    // row is ignored likewise.
    connect(anterior_, &QToolButton::clicked, this, [this] { moveTo(grid_->currentRow() - 1); });
    connect(siguiente_, &QToolButton::clicked, this, [this] { moveTo(grid_->currentRow() + 1); });
    connect(ultimo_, &QToolButton::clicked, this, [this] { moveTo(grid_->rowCount() - 1); });
    // Runs for edits by the user and for texts set from outside this class. The screen's own
    // filling is skipped, as it would read half-filled rows back over their records.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (filling_) return;
        takeRow(item->row());
        guardar_->setEnabled(true);
    });

    services_.protocol().setNomformulario(classlib::concept_form::CaptuSaldo);
    capture_.load();
    refill();
    guardar_->setEnabled(false);
    if (grid_->rowCount()) moveTo(0);
}

void FrmCaptuSaldo::refill() {
    filling_ = true;
    grid_->setRowCount(static_cast<int>(capture_.rows().size()));
    for (int r = 0; r < grid_->rowCount(); ++r) showRow(r);
    filling_ = false;
}

// Writes one record into its row, creating the items on first use. Zero year and amounts appear as
// blanks, and takeRow() turns those blanks back into 0, so the round trip keeps the value.
void FrmCaptuSaldo::showRow(int row) {
    const auto& b = capture_.rows()[static_cast<size_t>(row)];
    // refill() calls this with the flag already raised, so the former value is restored rather
    // than a plain false; otherwise the remaining rows would be filled unguarded.
    bool was = filling_;
    filling_ = true;
    QString texts[6] = {b.prdopago ? QString::number(b.prdopago) : QString(),
                        q(b.codpre),
                        b.avaluo ? q(xbase::formatAmount(b.avaluo, 0)) : QString(),
                        q(b.codcon),
                        q(b.numero),
                        b.monto ? q(xbase::formatAmount(b.monto, 2)) : QString()};
    for (int c = 0; c < 6; ++c) {
        auto* item = grid_->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            if (c == Avaluo || c == Monto)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(row, c, item);
        }
        item->setText(texts[c]);
    }
    filling_ = was;
}

// The grid's row read back into the working copy: numbers that do not read stay 0.
void FrmCaptuSaldo::takeRow(int row) {
    // A row with no record behind it is ignored, which protects the index below.
    if (row < 0 || row >= static_cast<int>(capture_.rows().size())) return;
    auto& b = capture_.rows()[static_cast<size_t>(row)];
    auto text = [&](int c) {
        auto* item = grid_->item(row, c);
        return item ? item->text().trimmed().toStdString() : std::string();
    };
    b.prdopago = std::atoi(text(Ano).c_str());
    b.codpre = text(Predio);
    b.avaluo = xbase::parseAmount(text(Avaluo)).value_or(0);
    b.codcon = text(Concepto);
    b.numero = text(Numero);
    b.monto = xbase::parseAmount(text(Monto)).value_or(0);
}

// The row is read back first so that the proposal is worked out from what the grid shows now.
QString FrmCaptuSaldo::numberFor(int row) {
    if (row < 0) return {};
    takeRow(row);
    return q(capture_.proposeNumber(static_cast<size_t>(row)));
}

void FrmCaptuSaldo::setNavigation(bool on) {
    for (auto* b : {primero_, anterior_, siguiente_, ultimo_}) b->setEnabled(on);
}

// append() returns the new record's index, and the table grows to match: index 3 makes four rows.
// The navigation buttons stay off until a save succeeds.
void FrmCaptuSaldo::nuevo() {
    int row = static_cast<int>(capture_.append());
    grid_->setRowCount(row + 1);
    showRow(row);
    setNavigation(false);
    guardar_->setEnabled(true);
    editCell(row, Ano);
}

void FrmCaptuSaldo::guardar() {
    // The buttons take the focus when clicked, so an open cell has given its text already.
    for (int r = 0; r < grid_->rowCount(); ++r) takeRow(r);
    // A refused save leaves the navigation and Guardar buttons as they were, so the user can
    // correct the rows and try again.
    if (!capture_.guardar()) return;
    setNavigation(true);
    guardar_->setEnabled(false);
}

void FrmCaptuSaldo::eliminar() {
    int row = grid_->currentRow();
    if (row < 0) return;
    // The same index leaves both the records and the table, keeping the later rows aligned.
    capture_.remove(static_cast<size_t>(row));
    grid_->removeRow(row);
    guardar_->setEnabled(true);
    // Removing row 3 goes to row 2; removing row 0 stays at 0, on the row that moved up. An
    // emptied grid has nowhere to go.
    if (grid_->rowCount()) moveTo(std::max(0, row - 1));
}

void FrmCaptuSaldo::moveTo(int row) {
    if (row < 0 || row >= grid_->rowCount()) return;
    // With no current cell the column is -1, which becomes the first column.
    editCell(row, std::max(0, grid_->currentColumn()));
}

// Decides where Enter leads. An empty Predio or Concepto opens its look-up first, Monto starts a
// new row, and otherwise the next column opens. The item is fetched again after a look-up because
// its text may have changed.
void FrmCaptuSaldo::enterOn(int row, int column) {
    if (row < 0 || row >= grid_->rowCount()) return;
    auto* item = grid_->item(row, column);
    bool empty = !item || item->text().trimmed().isEmpty();
    auto protocol = services_.protocol();
    if (column == Predio && empty) {
        protocol.setF4de(classlib::property_purpose::Captusaldo);
        grid_->setCurrentCell(row, column);
        classlib::ui::showPropertyLookup(services_, this);
        desk::bringForward(this, grid_);
    } else if (column == Concepto && empty) {
        protocol.setF4concepto(true);
        protocol.setNomformulario(classlib::concept_form::CaptuSaldo);
        protocol.setLoquelleva("FRMCAPTUSALDO.GRId1.COlumn4.Text1.Value");
        grid_->setCurrentCell(row, column);
        classlib::ui::showConceptLookup(services_, this);
        desk::bringForward(this, grid_);
    } else if (column == Monto) {
        nuevo();
        return;
    }
    takeRow(row);
    // These two columns may not be left blank: if the look-up brought nothing, the cursor stays on
    // the cell.
    if (column == Predio || column == Concepto) {
        item = grid_->item(row, column);
        if (!item || item->text().trimmed().isEmpty()) {
            grid_->setCurrentCell(row, column);
            return;
        }
    }
    editCell(row, std::min(column + 1, static_cast<int>(Monto)));
}

void FrmCaptuSaldo::editCell(int row, int column) {
    grid_->setFocus();
    grid_->setCurrentCell(row, column);
    // Entering the cell opens its box already, unless the cell was current before. A closed
    // box is hidden until it goes.
    for (const QLineEdit* box : grid_->viewport()->findChildren<QLineEdit*>())
        if (!box->isHidden()) return;
    grid_->editItem(grid_->item(row, column));
}

void FrmCaptuSaldo::procesar() {
    auto s = capture_.procesar();
    // Unless the result says done, the screen stays open with its rows.
    if (s.done) close();
}

void FrmCaptuSaldo::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // The grid has the focus itself only when no cell editor is open; with one open, the delegate
    // handles Enter.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && grid_->hasFocus()) {
        enterOn(grid_->currentRow(), grid_->currentColumn());
        return;
    }
    QDialog::keyPressEvent(e);
}

void FrmCaptuSaldo::done(int r) {
    services_.screens.remove("frmcaptusaldo");
    QDialog::done(r);
}

}  // namespace billing::ui
