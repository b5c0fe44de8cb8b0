/*
 * Finds an account by typing, filtering or browsing and writes the choice to the target the
 * protocol names. load asks accountOpening which chart to read and whether to start on a code;
 * after that list_ answers searches with row positions and the grid follows them. The choice is
 * made by list_.accept, which can keep the window open. When the shown window closes, done tells
 * the shared protocol so through closeAccountLookup.
 */
#include "classlib/ui/frmf4mae.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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

FrmF4Mae::FrmF4Mae(const Services& services, QWidget* parent)
    : QDialog(parent, lookupFlags(true)), services_(services) {
    setObjectName("frmf4mae");
    setWindowTitle("Directorio de Cuentas");
    setModal(true);
    grid_ = makeListView(this, [this] { aceptar(); });
    model_ = new ListModel(
        {"Código", "Descripción"}, [this] { return int(list_.size()); },
        [this](int r, int c) {
            const AccountRow& row = list_.row(size_t(r));
            return QString::fromStdString(rightTrimmed(c == 0 ? row.codigo : row.nombre));
        },
        this);
    grid_->setModel(model_);
    grid_->setColumnWidth(0, 160);
    // A header click does not sort and does not search again: it only changes the field used by
    // the next seek, which comes when the text changes or "BUSCAR" is pressed.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        list_.setBuscar(section == 0 ? AccountList::Field::Codigo : AccountList::Field::Nombre);
    });

    buscarf4_ = new QLineEdit(this);
    buscarf4_->setObjectName("buscarf4");
    connect(buscarf4_, &QLineEdit::textChanged, this, &FrmF4Mae::seek);
    buscar_ = lookupButton("BUSCAR", this);
    filtrar_ = lookupButton("FILTRAR", this);
    aceptar_ = lookupButton("ACEPTAR", this);
    connect(buscar_, &QPushButton::clicked, this, &FrmF4Mae::buscar);
    connect(filtrar_, &QPushButton::clicked, this, &FrmF4Mae::filtrar);
    connect(aceptar_, &QPushButton::clicked, this, &FrmF4Mae::aceptar);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(buscarf4_, 1);
    bottom->addWidget(buscar_);
    bottom->addWidget(filtrar_);
    bottom->addWidget(aceptar_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);
    resize(620, 420);
}

// Resetting the model loses the current cell, so it is set again here: on `at`, or on row 0 when
// no position was found. An empty list is left without a current row.
void FrmF4Mae::showList(std::optional<size_t> at) {
    model_->reset();
    if (list_.size() > 0) grid_->setCurrentIndex(model_->index(int(at.value_or(0)), 0));
}

bool FrmF4Mae::load() {
    ScreenTargets targets(services_.program, services_.screens);
    const AccountOpening open = accountOpening(services_.protocol(), targets);
    try {
        list_.load(services_.program.dataFolder(), open.chart);
    } catch (const LookupError& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        showList(std::nullopt);
        return false;
    }
    showList(open.positionOn.empty() ? std::nullopt : list_.positionOn(open.positionOn));
    return true;
}

void FrmF4Mae::seek(const QString& text) {
    // When nothing matches, the highlight stays where it was.
    if (auto at = list_.seek(text.toStdString())) {
        const QModelIndex idx = model_->index(int(*at), 0);
        grid_->setCurrentIndex(idx);
        grid_->scrollTo(idx, QAbstractItemView::PositionAtTop);
    }
}

void FrmF4Mae::buscar() {
    // Repeats the search for text that has not changed, which is useful after a header click has
    // chosen the other field.
    if (!buscarf4_->text().isEmpty()) seek(buscarf4_->text());
}

void FrmF4Mae::filtrar() {
    list_.filter(buscarf4_->text().toStdString());
    showList(std::nullopt);
    grid_->setFocus();
}

void FrmF4Mae::aceptar() {
    const int row = grid_->currentIndex().row();
    if (row < 0 || size_t(row) >= list_.size()) return;
    // Stays true unless list_.accept returns false; in that case the window remains open with the
    // focus in the list, ready for another row.
    bool closes = true;
    shell::guarded(services_.program, {"Directorio de Cuentas", "KVMAE"}, [&] {
        ScreenTargets targets(services_.program, services_.screens);
        Protocol protocol = services_.protocol();
        closes = list_.accept(size_t(row), protocol, targets, services_.ui);
    });
    if (closes)
        accept();
    else
        grid_->setFocus();
}

// QDialog's accept and reject both end here, so the protocol is updated whether a row was chosen
// or Esc was pressed.
void FrmF4Mae::done(int result) {
    Protocol protocol = services_.protocol();
    closeAccountLookup(protocol);
    QDialog::done(result);
}

bool showAccountLookup(const Services& services, QWidget* parent) {
    FrmF4Mae window(services, parent);
    if (!window.load()) {
        // The window was never shown, so done does not run and the protocol has to be updated
        // here.
        Protocol protocol = services.protocol();
        closeAccountLookup(protocol);
        return false;
    }
    services.showModal(window);
    return true;
}

}  // namespace classlib::ui
