/*
 * Edits the due dates of the instalment table, with a grid and a calendar that follow each other.
 * A change of row runs follow(), which moves the calendar to that row's date; a click on a day
 * runs pick(), which writes the day into the row through the grid model. If the table cannot be
 * opened there is no model, and both directions do nothing.
 */
#include "register/ui/frmfecven.h"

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

// An empty date has no usable year, month or day, so it becomes a null QDate.
QDate qdate(xbase::Date d) {
    return d.empty() ? QDate() : QDate(d.year(), d.month(), d.day());
}

}  // namespace

FrmFecVen::FrmFecVen(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmfecven");
    setWindowTitle("Fechas de Vencimiento para la Liquidación");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPFCHVEN"}, [&] {
        table_ = openShared(services_.program.dataFolder(), templates::IPFCHVEN::kTable);
    });
    grid_ = new QTableView(this);
    grid_->setObjectName("Grid1");
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName("Olecontrol1");
    calendar_->setSelectedDate(qdate(services_.program.date("g_fecha")));
    if (table_) {
        namespace F = templates::IPFCHVEN;
        model_ = new GridModel(*table_, 1, this);
        model_->setColumns({{std::string(F::cuota.name), "No. Cuota"},
                            {std::string(F::vence.name), "Fecha de Vencimiento"}});
        model_->setEditable(true);
        grid_->setModel(model_);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid_->horizontalHeader()->setStretchLastSection(true);
        grid_->verticalHeader()->hide();
        // The selection model exists only after setModel(), and the connection comes before the
        // first setCurrentIndex() so that the calendar already follows the opening row.
        connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { follow(); });
        if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 1));
    }
    // clicked comes from the user's mouse; follow() moves the calendar with setSelectedDate(),
    // which does not emit it, so following a row never writes to the table.
    connect(calendar_, &QCalendarWidget::clicked, this, &FrmFecVen::pick);
    auto* body = new QHBoxLayout;
    body->addWidget(grid_, 1);
    body->addWidget(calendar_);
    layout->addLayout(body);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Salir", "cmdSalir"), &QPushButton::clicked, this,
            &QDialog::accept);
    resize(640, 360);
}

FrmFecVen::~FrmFecVen() {
    // The table is destroyed with the members, before the child widgets and the model that refers
    // to it, so the grid lets go of the model first.
    grid_->setModel(nullptr);
}

void FrmFecVen::follow() {
    if (!model_) return;
    const int row = grid_->currentIndex().row();
    if (row < 0) return;
    // The date is read back from the cell's displayed text, the same form in which pick() hands a
    // date to the model.
    const auto d =
        desk::parseDate(model_->index(row, 1).data(Qt::DisplayRole).toString().toStdString());
    // A blank or unreadable date leaves the calendar on the day it already showed.
    if (d && !d->empty()) calendar_->setSelectedDate(qdate(*d));
}

void FrmFecVen::pick(const QDate& day) {
    if (!model_ || !day.isValid()) return;
    const int row = grid_->currentIndex().row();
    // No current row gives -1, and the clicked day is then dropped.
    if (row < 0) return;
    const QString text =
        qs(desk::formatDate(xbase::Date::fromYmd(day.year(), day.month(), day.day())));
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPFCHVEN"},
                   [&] { model_->setData(model_->index(row, 1), text, Qt::EditRole); });
}

}  // namespace reg::ui
