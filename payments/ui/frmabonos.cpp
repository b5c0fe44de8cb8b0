// The posting confirmation's screen: see frmabonos.h.
#include "payments/ui/frmabonos.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "xbase/number.h"

namespace payments::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QTableWidgetItem* cell(const std::string& text, bool amount) {
    auto* item = new QTableWidgetItem(q(text));
    if (amount) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

FrmAbonos::FrmAbonos(PostingConfirmation& confirmation, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      confirmation_(confirmation) {
    setObjectName("frmabonos");
    setWindowTitle("Relación pagos / abonos");
    setModal(true);

    const auto& rows = confirmation_.relacion();
    auto* grid = new QTableWidget(int(rows.size()), 5, this);
    grid->setObjectName("Grid1");
    grid->setHorizontalHeaderLabels({"Descripción", "Monto", "Interéses", "Descuentos", "Neto"});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int r = 0; r < int(rows.size()); ++r) {
        const SummaryRow& s = rows[size_t(r)];
        grid->setItem(r, 0, cell(s.detalle, false));
        int c = 1;
        for (double v : {s.monto, s.intereses, s.descuentos, s.neto})
            grid->setItem(r, c++, cell(xbase::formatAmount(v, 2), true));
    }

    auto* factura = new QLabel(q("Factura número:  " + confirmation_.factura()), this);
    factura->setObjectName("Label1");
    auto* comprobante = new QLabel(q("Comprobante número:  " + confirmation_.comprobante()), this);
    comprobante->setObjectName("Label2");

    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Command1");
    aceptar->setAutoDefault(false);
    auto* cancelar = new QPushButton("Cancelar", this);
    cancelar->setObjectName("Command2");
    cancelar->setAutoDefault(false);
    connect(aceptar, &QPushButton::clicked, this, &FrmAbonos::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &FrmAbonos::cancelar);

    auto* numbers = new QHBoxLayout;
    numbers->addWidget(factura);
    numbers->addStretch(1);
    numbers->addWidget(comprobante);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    layout->addLayout(numbers);
    layout->addLayout(buttons);
    resize(640, 320);
}

void FrmAbonos::aceptar() {
    if (confirmation_.aceptar() == PostingConfirmation::Next::Close) accept();
}

void FrmAbonos::cancelar() {
    confirmation_.cancelar();
    QDialog::reject();
}

void FrmAbonos::reject() {
    cancelar();
}

}  // namespace payments::ui
