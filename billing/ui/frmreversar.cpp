/*
 * Collects the kind of voucher, an optional property code and a voucher range, then runs the
 * reversal over the matching vouchers. The event filter drives the keyboard path: property box,
 * first voucher box, last voucher box, "Aceptar", with a look-up or a picker opened where Enter
 * finds a box blank. pick() and aceptar() both build their list with voucherList() from the
 * current kind and property, each inside shell::guarded. The window hides while the reversal runs
 * and closes afterwards.
 */
#include "billing/ui/frmreversar.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "billing/ui/frmpesqrever.h"
#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4predios.h"
#include "posting/suite_programs.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace billing::ui {

namespace {

bool isEnter(const QKeyEvent* k) {
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

}  // namespace

FrmReversar::FrmReversar(const classlib::ui::Services& services, QWidget* parent)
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
    // One option is checked from the start, so kind() can treat "not payments" as bills.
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
    // Ten characters must hold the voucher type and number together, because the picker writes
    // both into the one box.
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
    connect(aceptar_, &QPushButton::clicked, this, &FrmReversar::aceptar);
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::close);
    for (QLineEdit* b : {predio_, from_, to_}) b->installEventFilter(this);
    predio_->setFocus();
}

FrmReversar::~FrmReversar() = default;

ReversalKind FrmReversar::kind() const {
    return payments_->isChecked() ? ReversalKind::Payments : ReversalKind::Bills;
}

void FrmReversar::done(int r) {
    services_.screens.remove("frmreversar");
    QDialog::done(r);
}

void FrmReversar::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Runs before the box handles the key. Returning true consumes it; other keys, such as plain
// typing, pass on to the box.
bool FrmReversar::eventFilter(QObject* o, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    auto* box = qobject_cast<QLineEdit*>(o);
    if (k->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (box == predio_) {
        // A box holding only spaces counts as empty, so Enter opens the look-up there too. F4
        // opens it whatever the box holds.
        if (k->key() == Qt::Key_F4 || (isEnter(k) && predio_->text().trimmed().isEmpty())) {
            lookUpProperty();
            return true;
        }
        if (isEnter(k)) {
            // Tab order follows creation order here, so the focus goes from the property box to
            // the first voucher box.
            focusNextChild();
            return true;
        }
    } else if (box == from_ || box == to_) {
        // Which box asks, and for which kind of voucher.
        services_.protocol().setF4de(kind() == ReversalKind::Bills ? "REVERSOS1" : "REVERSOS2");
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

void FrmReversar::lookUpProperty() {
    classlib::Protocol p = services_.protocol();
    // The options flag and the purpose are set before the look-up opens, as the call itself passes
    // only the services and the parent.
    p.setOpciones(false);
    p.setF4de(classlib::property_purpose::Numpredio);
    classlib::ui::showPropertyLookup(services_, this);
    predio_->setFocus();
}

void FrmReversar::pick(QLineEdit* box) {
    std::vector<VoucherRow> list;
    // When guarded() returns false no picker is shown, and the box and the focus stay as they are.
    if (!shell::guarded(services_.program, {"Reversar", "IPTRAIDC"}, [&] {
            list = voucherList(services_.program, kind(), predio_->text().toStdString());
        }))
        return;
    FrmPesqRever picker(std::move(list), box, this);
    services_.showModal(picker);
    // After the last box the focus goes on to "Aceptar". The first box gets it back, so a second
    // Enter finds the picked voucher there and moves to the last box. The same happens when the
    // picker is cancelled.
    if (box == to_)
        aceptar_->setFocus();
    else
        box->setFocus();
}

void FrmReversar::aceptar() {
    // The kind is read once, so the list and the run cannot differ in it. The list is built anew
    // here and does not depend on the picker having been opened.
    const ReversalKind k = kind();
    const std::string from = from_->text().toStdString(), to = to_->text().toStdString();
    const std::string code = predio_->text().toStdString();
    hide();
    services_.ui.notice("Reversando movimientos ...");
    // The result is not used: the window closes whether or not the run succeeded.
    shell::guarded(services_.program, {"Reversar", "IPTRAIDC"}, [&] {
        Reversal r(services_.program);
        r.run(k, voucherList(services_.program, k, code), from, to);
    });
    close();
}

}  // namespace billing::ui
