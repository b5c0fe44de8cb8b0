/*
 * Collects a year, a process date and a range of property codes, then runs the billing over that
 * range. Each code is checked when its box is left and again on Aceptar, and the account found is
 * shown beside it. aceptar() gathers the fields into a RangeRequest, runs billing_ under
 * shell::guarded, and closes the screen only for outcomes that count as finished. Messages the run
 * left in billing_.closing are shown last.
 */
#include "billing/ui/frmfacgral.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "classlib/property_lookup.h"
#include "classlib/ui/idcf4.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace billing::ui {

FrmFacGral::FrmFacGral(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      services_(services),
      billing_(services.program) {
    setObjectName("frmfacgral");
    setWindowTitle("Facturación General");
    setModal(true);
    auto* grid = new QGridLayout(this);
    year_ = new QLineEdit(this);
    year_->setObjectName("Text1");
    // The mask takes up to four digits but does not demand all four, so a shorter or empty year
    // can reach the request.
    year_->setInputMask("0000");
    year_->setText(QString::fromStdString(services_.program.workingYearText()));
    year_->setMaximumWidth(70);
    proceso_ = new desk::DateBox(this);
    proceso_->setObjectName("Text2");
    proceso_->setDate(services_.program.now().date);
    proceso_->setMaximumWidth(110);
    from_ = new classlib::ui::Idcf4(services_, this);
    from_->setObjectName("IDCF41");
    to_ = new classlib::ui::Idcf4(services_, this);
    to_->setObjectName("IDCF42");
    fromAccount_ = new QLineEdit(this);
    fromAccount_->setObjectName("TEXT3");
    toAccount_ = new QLineEdit(this);
    toAccount_->setObjectName("TEXT4");
    // The account boxes only display what checkCode() finds, so neither Tab nor a click stops on
    // them.
    for (QLineEdit* a : {fromAccount_, toAccount_}) {
        a->setReadOnly(true);
        a->setFocusPolicy(Qt::NoFocus);
    }
    for (QLineEdit* c : {static_cast<QLineEdit*>(from_), static_cast<QLineEdit*>(to_)})
        c->setMinimumWidth(170);
    grid->addWidget(new QLabel("Liquidar Año:", this), 0, 0);
    grid->addWidget(year_, 0, 1);
    grid->addWidget(new QLabel("Fecha de Proceso", this), 0, 2);
    grid->addWidget(proceso_, 0, 3);
    grid->addWidget(new QLabel("Código Desde:", this), 1, 0);
    grid->addWidget(from_, 1, 1, 1, 2);
    grid->addWidget(fromAccount_, 1, 3);
    grid->addWidget(new QLabel("Código Hasta:", this), 2, 0);
    grid->addWidget(to_, 2, 1, 1, 2);
    grid->addWidget(toAccount_, 2, 3);
    aceptar_ = new QPushButton("Aceptar", this);
    aceptar_->setObjectName("Aceptar");
    // Without auto-default on either button, Enter in a box does not press one and start a run by
    // accident.
    aceptar_->setAutoDefault(false);
    cancelar_ = new QPushButton("Cancelar", this);
    cancelar_->setObjectName("Cancelar");
    cancelar_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(aceptar_);
    buttons->addWidget(cancelar_);
    grid->addLayout(buttons, 3, 0, 1, 4);
    connect(aceptar_, &QPushButton::clicked, this, &FrmFacGral::aceptar);
    connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);
    from_->onLeave = [this](classlib::ui::Idcf4& b) { return checkCode(b, *fromAccount_); };
    to_->onLeave = [this](classlib::ui::Idcf4& b) { return checkCode(b, *toAccount_); };
    services_.protocol().setF4de(classlib::property_purpose::Facturacion);
    desk::enterMovesOn(this);
    // The window's size follows the layout's size hint and cannot be dragged.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    year_->setFocus();
}

FrmFacGral::~FrmFacGral() = default;

void FrmFacGral::done(int r) {
    services_.screens.remove("frmfacgral");
    QDialog::done(r);
}

void FrmFacGral::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Looks the code up and shows its account; false means the code was refused. An empty code is
// accepted and just clears the account, so either end of the range may be left blank.
bool FrmFacGral::checkCode(classlib::ui::Idcf4& box, QLineEdit& account) {
    const std::string code = box.text().trimmed().toStdString();
    if (code.empty()) {
        account.clear();
        return true;
    }
    std::optional<std::string> found;
    // The value is set only when the lookup returns one; without it the code is refused.
    shell::guarded(services_.program, {"Facturación General", "IPMAE"},
                   [&] { found = billing_.accountOf(code); });
    if (!found) {
        services_.ui.message({"CODIGO NO EXISTE", shell::kTitle, shell::Icon::Stop});
        account.clear();
        return false;
    }
    account.setText(QString::fromStdString(*found));
    return true;
}

void FrmFacGral::aceptar() {
    // A code typed and not yet checked is checked now, as leaving its box would.
    if (!checkCode(*from_, *fromAccount_)) {
        from_->setFocus();
        return;
    }
    if (!checkCode(*to_, *toAccount_)) {
        to_->setFocus();
        return;
    }
    // The request is built after both codes have passed, and a missing process date stops it
    // before anything runs.
    RangeRequest r;
    r.year = year_->text().trimmed().toStdString();
    r.proceso = proceso_->date();
    r.from = from_->text().trimmed().toStdString();
    r.to = to_->text().trimmed().toStdString();
    if (r.proceso.empty()) {
        services_.ui.message(
            {"La fecha de proceso no es una fecha válida.", shell::kTitle, shell::Icon::Stop});
        proceso_->setFocus();
        return;
    }
    // The button is off during the run so that a second click cannot start another one.
    aceptar_->setEnabled(false);
    // The starting value is one that does not close the screen, so a run that never assigns its
    // outcome leaves the dialog open.
    RangeBilling::Outcome outcome = RangeBilling::Outcome::NumberingNo;
    // Must be set before run(), since the closing messages are collected from billing_ afterwards.
    billing_.deferClosing = true;
    const bool ran = shell::guarded(services_.program, {"Facturación General", "IPTRAIDC"},
                                    [&] { outcome = billing_.run(r); });
    aceptar_->setEnabled(true);
    // The messages are moved to a local and the member is cleared, so a further run from the same
    // screen does not repeat them. They are shown whether or not the dialog closes.
    std::vector<desk::Message> closing = std::move(billing_.closing);
    billing_.closing.clear();
    // An empty selection counts as a finished run and closes too; other outcomes keep the range on
    // screen for another try.
    if (ran && (outcome == RangeBilling::Outcome::Billed ||
                outcome == RangeBilling::Outcome::NothingSelected))
        accept();
    // The run's last words come once the screen has closed.
    for (const desk::Message& m : closing) services_.ui.message(m);
}

}  // namespace billing::ui
