/*
 * Lists the properties, moves through them by search, sort or word filter, and writes the chosen
 * one into the screen that opened the window. load opens the register and starts on the code that
 * screen already holds; the opener's ELFOCO property tells which of its boxes asked. After each
 * change of order or content the model is reset and a current row set again, because positions in
 * list_ are valid only for the order it has at that moment. aceptar writes the row first and
 * closes the list afterwards.
 */
#include "classlib/ui/frmf4predios.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "classlib/pick_list.h"
#include "classlib/targets.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/list_model.h"
#include "classlib/ui/screen_targets.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace classlib::ui {

namespace {

QStringList headers() {
    QStringList out;
    for (int c = 0; c < kPropertyColumns; ++c) out << QString::fromUtf8(propertyColumnCaption(c));
    return out;
}

}  // namespace

FrmF4Predios::FrmF4Predios(const Services& services, QWidget* parent)
    : QDialog(parent, lookupFlags(true)),
      services_(services),
      list_(services.program.dataFolder()) {
    setObjectName("frmf4");
    setWindowTitle("Predios");
    setModal(true);
    grid_ = makeListView(this, [this] { aceptar(); });
    model_ = new ListModel(
        headers(), [this] { return int(list_.size()); },
        [this](int r, int c) { return QString::fromStdString(list_.cellText(size_t(r), c)); },
        this);
    grid_->setModel(model_);
    grid_->horizontalHeader()->setSectionsClickable(true);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const int widths[kPropertyColumns] = {130, 160, 160, 120, 60, 220};
    for (int c = 0; c < kPropertyColumns; ++c) grid_->setColumnWidth(c, widths[c]);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &FrmF4Predios::sortByColumn);

    const SearchRow row = layOutPickList(
        this, grid_, [this] { filtrar(); }, [this] { aceptar(); });
    buscarf4_ = row.buscarf4;
    filtrar_ = row.filtrar;
    aceptar_ = row.aceptar;
    // textEdited comes only from the user's editing, so the setText below does not call this
    // handler again, though it does set off the search through textChanged.
    connect(buscarf4_, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            // setText sends the cursor to the end, so its place is kept. Typing "b" between "A"
            // and "C" gives "AbC" with the cursor at 2; it is still at 2 in "ABC".
            const int at = buscarf4_->cursorPosition();
            buscarf4_->setText(upper);
            buscarf4_->setCursorPosition(at);
        }
    });
    connect(buscarf4_, &QLineEdit::textChanged, this, &FrmF4Predios::searchChanged);
    resize(900, 420);
}

FrmF4Predios::~FrmF4Predios() = default;

// The size test also turns away a grid row that list_ no longer has, so callers may use any result
// from 0 up as a position in list_.
int FrmF4Predios::current() const {
    const int row = grid_->currentIndex().row();
    return row >= 0 && size_t(row) < list_.size() ? row : -1;
}

void FrmF4Predios::setCurrent(size_t row) {
    if (row >= list_.size()) return;
    // Keeps the column the user was in. After a model reset there is no current cell and the
    // column is -1, which becomes 0.
    const QModelIndex idx = model_->index(int(row), std::max(0, grid_->currentIndex().column()));
    grid_->setCurrentIndex(idx);
    grid_->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

// Asks the opener's window which box last had the focus. The result is empty when F4DE leads to no
// screen or that screen is not found. load and aceptar both use it, so the starting code and the
// written one concern the same box.
std::string FrmF4Predios::elfoco() const {
    const std::string_view screen = elfocoScreen(services_.protocol().f4de());
    if (screen.empty()) return {};
    QWidget* opener = services_.screens.find(QString::fromUtf8(screen.data(), screen.size()));
    return opener ? opener->property("ELFOCO").toString().toStdString() : std::string();
}

bool FrmF4Predios::load() {
    try {
        list_.open();
    } catch (const LookupError& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        return false;
    }
    model_->reset();
    // Row 0 is the fallback when there is no box to read, its value cannot be read or its code is
    // not in the list.
    size_t at = 0;
    const std::string box = startBox(services_.protocol().f4de(), elfoco());
    if (!box.empty()) {
        ScreenTargets targets(services_.program, services_.screens);
        if (auto code = targets.read(box))
            if (auto pos = list_.positionOfCode(*code)) at = *pos;
    }
    if (list_.size() > 0) setCurrent(at);
    buscarf4_->setFocus();
    return true;
}

void FrmF4Predios::sortByColumn(int column) {
    // While a filter is in force, header clicks leave the order alone.
    if (list_.filtered()) return;
    const int row = current();
    // Sorting changes positions, so the highlighted property is remembered by its record number
    // and looked for again afterwards; 0 stands for no current row.
    const uint32_t recno = row >= 0 ? list_.row(size_t(row)).recno : 0;
    // Header sections count from 0 and sortBy from 1: a click on the first header asks for 1.
    list_.sortBy(column + 1);
    model_->reset();
    for (size_t i = 0; i < list_.size(); ++i)
        if (list_.row(i).recno == recno) {
            setCurrent(i);
            return;
        }
    if (list_.size() > 0) setCurrent(0);
}

void FrmF4Predios::searchChanged(const QString& text) {
    // Text set by the program does not pass through the textEdited handler, so it is put in
    // capitals here as well.
    if (auto at = list_.search(text.toUpper().toStdString())) setCurrent(*at);
}

void FrmF4Predios::filtrar() {
    list_.filter(buscarf4_->text().toStdString());
    model_->reset();
    if (list_.size() > 0) setCurrent(0);
}

void FrmF4Predios::aceptar() {
    const int row = current();
    if (row >= 0) {
        shell::guarded(services_.program, {"Predios", "IPMAE"}, [&] {
            ScreenTargets targets(services_.program, services_.screens);
            acceptProperty(list_.row(size_t(row)), services_.protocol(), elfoco(), targets);
        });
    }
    // Must follow the write above, which still reads the row from list_. With no current row
    // nothing is written, but the window closes all the same.
    list_.close();
    accept();
}

bool showPropertyLookup(const Services& services, QWidget* parent) {
    FrmF4Predios window(services, parent);
    if (!window.load()) return false;
    services.showModal(window);
    return true;
}

}  // namespace classlib::ui
