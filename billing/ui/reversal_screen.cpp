/*
 * Holds two dialogs that work together: a screen that reverses vouchers of one kind within a
 * range, and the picker that fills its voucher boxes. ReversalScreen lists vouchers with
 * voucherList() for the chosen kind and property, and hands that list and the box to
 * VoucherPickerScreen, which writes the picked voucher straight into the box. On "Aceptar" the
 * screen copies its inputs, hides, builds the list again and passes it with the range to
 * Reversal::run(). Errors in listing or running are left to shell::guarded.
 */
#include "billing/ui/reversal_screen.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4predios.h"
#include "posting/suite_programs.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace billing::ui {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Qt reports the main key as Key_Return and the keypad key as Key_Enter; both must count.
bool isEnter(const QKeyEvent* k) {
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

}  // namespace

// The dialog keeps its own list but only borrows `target`, which has to outlive it.
VoucherPickerScreen::VoucherPickerScreen(std::vector<VoucherRow> list, QLineEdit* target,
                                         QWidget* parent)
    : QDialog(parent), list_(std::move(list)), target_(target) {
    setObjectName("frmpesqrever");
    setWindowTitle("Reversar Movimientos");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(static_cast<int>(list_.size()), 8, this);
    grid_->setObjectName("Grid1");
    grid_->setHorizontalHeaderLabels({"Tipo", "Comprobante", "Emisión", "Vigencia", "Tipo",
                                      "Factura", "Matricula", "Establecimiento"});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setSectionResizeMode(7, QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    // Grid rows follow the list's order and sorting is not switched on, so row r remains entry r
    // of list_, as aceptar() needs.
    for (int r = 0; r < static_cast<int>(list_.size()); ++r) {
        const VoucherRow& v = list_[static_cast<size_t>(r)];
        // One text per column, in the order of the header labels; the count must stay at the 8
        // used for the grid and the loop below.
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
    // Makes Enter work straight away on the first voucher. With an empty list no row becomes
    // current and accepting changes nothing.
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
    connect(aceptar, &QPushButton::clicked, this, &VoucherPickerScreen::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &VoucherPickerScreen::aceptar);
}

void VoucherPickerScreen::aceptar() {
    int r = grid_->currentRow();
    // Without a current row, or without a target, nothing is written, but the dialog still closes
    // as accepted.
    if (r >= 0 && r < static_cast<int>(list_.size()) && target_) {
        const VoucherRow& v = list_[static_cast<size_t>(r)];
        // Type and number are joined with no separator: type "AB" and number "00000012" become
        // "AB00000012", which just fills the ten characters of the voucher boxes.
        target_->setText(q(v.tipo_comp + v.comproba));
    }
    accept();
}

bool VoucherPickerScreen::eventFilter(QObject* o, QEvent* e) {
    // Enter is taken from the grid here and acts as "Aceptar" does; other keys, such as the
    // arrows, still reach the grid.
    if (o == grid_ && e->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(e))) {
        aceptar();
        return true;
    }
    return QDialog::eventFilter(o, e);
}

ReversalScreen::ReversalScreen(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      services_(services) {
    setObjectName("frmreversar");
    setWindowTitle("Reversar");
    setModal(false);
    auto* grid = new QGridLayout(this);
    auto* group = new QGroupBox("Seleccione tipo de proceso a reversar:", this);
    auto* options = new QVBoxLayout(group);
    bills_ = new QRadioButton("Liquidación", group);
    bills_->setObjectName("Option1");
    payments_ = new QRadioButton("Abono/Prescripción/Anulación", group);
    payments_->setObjectName("Option2");
    // Radio buttons in one group exclude each other, so with this start exactly one is checked and
    // kind() needs to look at only one of them.
    bills_->setChecked(true);
    options->addWidget(bills_);
    options->addWidget(payments_);
    grid->addWidget(group, 0, 0, 1, 2);
    predio_ = new QLineEdit(this);
    predio_->setObjectName("NUMPREDIO");
    from_ = new QLineEdit(this);
    from_->setObjectName("Text1");
    to_ = new QLineEdit(this);
    to_->setObjectName("Text2");
    for (QLineEdit* b : {from_, to_}) b->setMaxLength(10);
    grid->addWidget(new QLabel("Predio", this), 1, 0);
    grid->addWidget(predio_, 1, 1);
    grid->addWidget(new QLabel("Comprobante Desde", this), 2, 0);
    grid->addWidget(from_, 2, 1);
    grid->addWidget(new QLabel("Comprobante Hasta", this), 3, 0);
    grid->addWidget(to_, 3, 1);
    aceptar_ = new QPushButton("Aceptar", this);
    aceptar_->setObjectName("Aceptar");
    cancelar_ = new QPushButton("Cancelar", this);
    cancelar_->setObjectName("Cancelar");
    // Enter on "Aceptar" (where the picker of the last box leaves the focus) runs it; the boxes
    // take their own Enter.
    aceptar_->setAutoDefault(true);
    cancelar_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(aceptar_);
    buttons->addWidget(cancelar_);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(aceptar_, &QPushButton::clicked, this, &ReversalScreen::aceptar);
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::close);
    // Only the three boxes are filtered. Esc pressed on a button or an option reaches
    // keyPressEvent() instead, which closes the window in the same way.
    for (QLineEdit* b : {predio_, from_, to_}) b->installEventFilter(this);
    predio_->setFocus();
}

ReversalScreen::~ReversalScreen() = default;

ReversalKind ReversalScreen::kind() const {
    return payments_->isChecked() ? ReversalKind::Payments : ReversalKind::Bills;
}

void ReversalScreen::done(int r) {
    // The name must match the one the screen is registered under, or the register would keep an
    // entry for a dialog that has ended.
    services_.screens.remove("frmreversar");
    QDialog::done(r);
}

void ReversalScreen::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool ReversalScreen::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    auto* box = qobject_cast<QLineEdit*>(o);
    // Esc is tested before the box is considered, so it closes the window from all three boxes and
    // leaves the protocol's purpose unchanged.
    if (k->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (box == predio_) {
        // F4 always opens the look-up, Enter only on a blank box. With a code typed in, Enter
        // falls to the next test and moves the focus on.
        if (k->key() == Qt::Key_F4 || (isEnter(k) && predio_->text().trimmed().isEmpty())) {
            lookUpProperty();
            return true;
        }
        if (isEnter(k)) {
            focusNextChild();
            return true;
        }
    } else if (box == from_ || box == to_) {
        // Which box asks, and for which kind of voucher.
        services_.protocol().setF4de(kind() == ReversalKind::Bills ? "REVERSOS1" : "REVERSOS2");
        // The purpose above is set on every key that gets this far, not just on Enter, so it
        // follows the option checked at that moment. Enter then picks a voucher if the box is
        // blank, or else moves forward.
        if (isEnter(k)) {
            if (box->text().trimmed().isEmpty())
                pick(box);
            else if (box == from_)
                to_->setFocus();
            else
                aceptar_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void ReversalScreen::lookUpProperty() {
    classlib::Protocol p = services_.protocol();
    // These settings have to be in place before showPropertyLookup(), which is given no purpose of
    // its own.
    p.setOpciones(false);
    p.setF4de(classlib::property_purpose::Numpredio);
    classlib::ui::showPropertyLookup(services_, this);
    predio_->setFocus();
}

void ReversalScreen::pick(QLineEdit* box) {
    std::vector<VoucherRow> list;
    // The list depends on the option and property code as they stand now, so changing either
    // affects the next picker. If guarded() returns false, the method ends before a picker is
    // built.
    if (!shell::guarded(services_.program, {"Reversar", "IPTRAIDC"}, [&] {
            list = voucherList(services_.program, kind(), predio_->text().toStdString());
        }))
        return;
    // The picker is a local object, so showModal() has to last until it is closed; the focus is
    // set only after that.
    VoucherPickerScreen picker(std::move(list), box, this);
    services_.showModal(picker);
    // From the last box the focus moves to "Aceptar", where one more Enter starts the reversal.
    // From the first box it returns there, and the next Enter goes on to the last box if a voucher
    // was picked.
    if (box == to_)
        aceptar_->setFocus();
    else
        box->setFocus();
}

void ReversalScreen::aceptar() {
    // Kind, range and property are copied before the window hides and the work starts. The range
    // goes on as typed, blanks included, so how a blank bound is read rests with Reversal::run().
    const ReversalKind k = kind();
    const std::string from = from_->text().toStdString(), to = to_->text().toStdString();
    const std::string code = predio_->text().toStdString();
    hide();
    services_.ui.notice("Reversando movimientos ...");
    // Listing and reversing share one guarded call, so if listing throws, run() is never entered.
    // The window closes in either case.
    shell::guarded(services_.program, {"Reversar", "IPTRAIDC"}, [&] {
        Reversal r(services_.program);
        r.run(k, voucherList(services_.program, k, code), from, to);
    });
    close();
}

}  // namespace billing::ui
