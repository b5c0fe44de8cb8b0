/*
 * Edits the further owners of one property in a grid and writes them back as a whole. The
 * constructor copies the stored rows into the grid; from then on the grid holds the texts and
 * deleted_ marks, row by row, which ones are removed. The buttons move over the unmarked rows, and
 * salir() collects those rows, stores them and has showCoOwners refresh the register window. The
 * five columns keep one order throughout: cellsOf, the headers, the delegate's field list and the
 * cell numbers in salir() must change together.
 */
#include "register/ui/otrosprop.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "desk/forms.h"
#include "register/coowners.h"
#include "register/ui/frmfichas.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/tables.h"
#include "xbase/context.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace reg::ui {

namespace T = otrosprop_text;

namespace {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A control that is missing or is no line edit reads as empty text, the same as an empty box.
std::string boxText(FrmFichas& fichas, const char* name) {
    auto* b = qobject_cast<QLineEdit*>(fichas.control(name));
    return b ? b->text().trimmed().toStdString() : std::string();
}

// The identification is a double; format 'f' with no decimals keeps 1234567890 from appearing as
// 1.23457e+09.
QStringList cellsOf(const CoOwner& o) {
    return {q(o.apellidos), q(o.nombres), QString::number(o.tipoIde),
            QString::number(o.identifica, 'f', 0), q(o.telefono)};
}

// The grid's cells take what their fields hold: no more characters than the field's width,
// and digits only in "T. I." and "Identificación".
class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(QObject* parent, const xbase::Table* table)
        : QStyledItemDelegate(parent), table_(table) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, o, index);
        auto* box = qobject_cast<QLineEdit*>(w);
        // Other editors and columns stay as the base class made them; the bound matches the five
        // names below.
        if (!box || index.column() < 0 || index.column() >= 5) return w;
        namespace O = templates::IPOTRPRO;
        static const std::string_view fields[] = {O::apellidos, O::nombres, O::tipo_ide,
                                                  O::identifica, O::telefono};
        if (table_) desk::limitToField(box, *table_, fields[index.column()]);
        // Set last, so this is the validator in effect on the two numeric columns. The pattern
        // also matches empty text, so a cell can be cleared.
        if (index.column() == 2 || index.column() == 3)
            box->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), box));
        return w;
    }

  private:
    const xbase::Table* table_;
};

}  // namespace

// Without a grid or a co-owner area the list is left as it is. setItem hands each item to the
// grid, which frees the one it replaces.
void showCoOwners(FrmFichas& fichas) {
    QTableWidget* list = fichas.coOwnerGrid();
    xbase::WorkArea* area = fichas.propertyRegister().coOwnerArea();
    if (!list || !area) return;
    const std::vector<CoOwner> owners = readCoOwners(*area, boxText(fichas, "txtCodpre"));
    list->setRowCount(int(owners.size()));
    for (int i = 0; i < int(owners.size()); ++i) {
        const QStringList cells = cellsOf(owners[size_t(i)]);
        for (int c = 0; c < 5; ++c) list->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
}

// QDialog answers a close request with reject(), and that is empty here, so such a request leaves
// the window open.
OtrosProp::OtrosProp(const classlib::ui::Services& services, FrmFichas& fichas)
    : QDialog(&fichas, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      services_(services),
      fichas_(fichas) {
    setObjectName("otrosprop");
    setModal(true);
    // Taken once at opening: salir() stores the rows under this code.
    code_ = boxText(fichas, "txtCodpre");
    setWindowTitle(
        q(std::string(T::Title) + "   " + code_ + "   " + boxText(fichas, "txtNombre_pre")));

    grid_ = new QTableWidget(0, 5, this);
    grid_->setObjectName("Grid1");
    grid_->setHorizontalHeaderLabels(
        {"Apellidos", "Nombres", "T. I.", "Identificación", "Teléfono"});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 180);
    grid_->setColumnWidth(1, 200);
    grid_->setColumnWidth(2, 50);
    grid_->setColumnWidth(3, 130);
    grid_->verticalHeader()->hide();
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);

    xbase::WorkArea* coOwners = fichas.propertyRegister().coOwnerArea();
    grid_->setItemDelegate(new CellDelegate(grid_, coOwners ? &coOwners->table() : nullptr));
    if (xbase::WorkArea* area = coOwners) {
        const std::vector<CoOwner> owners = readCoOwners(*area, code_);
        grid_->setRowCount(int(owners.size()));
        for (int i = 0; i < int(owners.size()); ++i) {
            const QStringList cells = cellsOf(owners[size_t(i)]);
            for (int c = 0; c < 5; ++c) grid_->setItem(i, c, new QTableWidgetItem(cells[c]));
        }
        // deleted_ needs one entry per grid row, because liveRows() indexes it by row without a
        // bound check; nuevo() keeps the two in step.
        deleted_.assign(owners.size(), false);
    }

    auto* buttons = new QHBoxLayout;
    struct B {
        const char* tip;
        const char* text;
        void (OtrosProp::*act)();
    } const defs[] = {
        {"Primero", "|<", &OtrosProp::primero},   {"Anterior", "<", &OtrosProp::anterior},
        {"Siguente", ">", &OtrosProp::siguiente}, {"Ultimo", ">|", &OtrosProp::ultimo},
        {"Nuevo", "Nuevo", &OtrosProp::nuevo},    {"Eliminar", "Eliminar", &OtrosProp::eliminar},
        {"Salir", "Salir", &OtrosProp::salir},
    };
    for (const B& d : defs) {
        auto* b = new QPushButton(d.text, this);
        b->setToolTip(d.tip);
        // The object name is built from the tooltip and button() looks it up the same way, so a
        // changed tip also changes the name to search for. With autoDefault off, Enter in the grid
        // does not press a button.
        b->setObjectName(QString("cmd") + d.tip);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, d.act);
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(720, 320);
    if (grid_->rowCount() > 0) go(0);
    grid_->setFocus();
}

QPushButton* OtrosProp::button(const QString& tooltip) const {
    return findChild<QPushButton*>("cmd" + tooltip);
}

int OtrosProp::current() const {
    return grid_->currentRow();
}

std::vector<int> OtrosProp::liveRows() const {
    std::vector<int> out;
    for (int r = 0; r < grid_->rowCount(); ++r)
        if (!deleted_[size_t(r)]) out.push_back(r);
    return out;
}

// Keeps the column the user is in; max turns the -1 of a grid with no current cell into column 0.
void OtrosProp::go(int row) {
    if (row < 0 || row >= grid_->rowCount()) return;
    grid_->setCurrentCell(row, std::max(0, grid_->currentColumn()));
}

void OtrosProp::primero() {
    const auto rows = liveRows();
    if (!rows.empty()) go(rows.front());
}

void OtrosProp::ultimo() {
    const auto rows = liveRows();
    if (!rows.empty()) go(rows.back());
}

// Goes to the nearest unmarked row above. With rows 0 to 3, row 1 marked and row 2 current, it
// goes to row 0. With none above, it falls back to the first unmarked row and shows a message.
void OtrosProp::anterior() {
    const auto rows = liveRows();
    const int at = current();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (*it < at) {
            go(*it);
            return;
        }
    primero();
    services_.ui.inform(std::string(T::Principio), std::nullopt, desk::Icon::None, 500);
}

void OtrosProp::siguiente() {
    const auto rows = liveRows();
    const int at = current();
    for (int r : rows)
        if (r > at) {
            go(r);
            return;
        }
    ultimo();
    services_.ui.inform(std::string(T::Final), std::nullopt, desk::Icon::None, 500);
}

void OtrosProp::nuevo() {
    // The row is added at the end, so push_back gives it the matching entry in deleted_.
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    for (int c = 0; c < 5; ++c) grid_->setItem(row, c, new QTableWidgetItem());
    deleted_.push_back(false);
    grid_->setFocus();
    grid_->setCurrentCell(row, 0);
}

void OtrosProp::eliminar() {
    const int at = current();
    if (at < 0 || deleted_[size_t(at)]) return;
    if (!services_.ui.ask(std::string(T::Borrar), std::string(T::Atencion), desk::Answer::Yes))
        return;
    // The row is hidden, not taken out, so the row numbers and deleted_ still agree. The mark is
    // set before anterior(), whose fallback to primero() must not land on this row again. The test
    // on deleted_ above makes a repeated press on a marked row do nothing.
    deleted_[size_t(at)] = true;
    grid_->setRowHidden(at, true);
    anterior();
}

void OtrosProp::salir() {
    std::vector<CoOwner> rows;
    // Only unmarked rows are gathered; when none remain, storeCoOwners is given an empty list.
    for (int r : liveRows()) {
        auto cell = [&](int c) {
            const QTableWidgetItem* it = grid_->item(r, c);
            return it ? it->text().toStdString() : std::string();
        };
        CoOwner o;
        o.apellidos = cell(0);
        o.nombres = cell(1);
        o.tipoIde = int(xbase::parseDecimal(cell(2)));
        o.identifica = xbase::parseDecimal(cell(3));
        o.telefono = cell(4);
        rows.push_back(std::move(o));
    }
    if (code_.empty()) {
        // Rows kept under no code would belong to no property.
        if (!rows.empty())
            services_.ui.inform(std::string(T::SinCodigo), desk::kTitle, desk::Icon::Exclamation);
    } else if (xbase::WorkArea* area = fichas_.propertyRegister().coOwnerArea()) {
        // When the rows cannot be stored the window stays open with them, after the message.
        if (!shell::guarded(services_.program, {"Otros Propietarios", "IPOTRPRO"},
                            [&] { storeCoOwners(*area, code_, rows); }))
            return;
        showCoOwners(fichas_);
    }
    done(QDialog::Accepted);
}

void OtrosProp::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace reg::ui
