/*
 * Shows a list of vouchers in a modal grid and writes the one picked into a line edit passed in by
 * the caller. The constructor fills one grid row per entry in list order, and aceptar() relies on
 * this to use the current row number as an index into the list. The button "Aceptar", a double
 * click and Enter in the grid all end in aceptar(), while "Cancelar" leaves the line edit as it
 * was.
 */
#include "billing/ui/frmpesqrever.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "posting/suite_programs.h"

namespace billing::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

FrmPesqRever::FrmPesqRever(std::vector<VoucherRow> list, QLineEdit* target, QWidget* parent)
    : QDialog(parent), list_(std::move(list)), target_(target) {
    setObjectName("frmpesqrever");
    setWindowTitle("Reversar Movimientos");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // Sized from list_, since the constructor's parameter has already been moved into it.
    grid_ = new QTableWidget(static_cast<int>(list_.size()), 8, this);
    grid_->setObjectName("Grid1");
    grid_->setHorizontalHeaderLabels({"Tipo", "Comprobante", "Emisión", "Vigencia", "Tipo",
                                      "Factura", "Matricula", "Establecimiento"});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setSectionResizeMode(7, QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    for (int r = 0; r < static_cast<int>(list_.size()); ++r) {
        const VoucherRow& v = list_[static_cast<size_t>(r)];
        const QString cells[] = {q(v.tipo_comp),
                                 q(v.comproba),
                                 q(posting::dateText(v.emision)),
                                 QString::number(v.prdopago),
                                 q(v.tipo),
                                 q(v.numero),
                                 q(v.apu_dir),
                                 q(v.nombre_est)};
        for (int c = 0; c < 8; ++c) grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    grid_->resizeColumnsToContents();
    grid_->setMinimumSize(760, 300);
    // With the first row current, Enter takes it at once. An empty list leaves no current row.
    if (!list_.empty()) grid_->setCurrentCell(0, 0);
    grid_->installEventFilter(this);
    layout->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Aceptar");
    auto* cancelar = new QPushButton("Cancelar", this);
    cancelar->setObjectName("Cancelar");
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);
    connect(aceptar, &QPushButton::clicked, this, &FrmPesqRever::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &FrmPesqRever::aceptar);
}

void FrmPesqRever::aceptar() {
    int r = grid_->currentRow();
    // currentRow() is -1 when no cell is current, as with an empty list; the dialog then closes
    // and the target keeps its text.
    if (r >= 0 && r < static_cast<int>(list_.size()) && target_) {
        const VoucherRow& v = list_[static_cast<size_t>(r)];
        target_->setText(QString::fromStdString(v.tipo_comp + v.comproba));
    }
    accept();
}

bool FrmPesqRever::eventFilter(QObject* o, QEvent* e) {
    // The filter sees the key before the grid does, and returning true keeps the grid from
    // handling it as well.
    if (o == grid_ && e->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return ||
         static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter)) {
        aceptar();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

}  // namespace billing::ui
