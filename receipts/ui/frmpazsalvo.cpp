/*
 * Takes an account, a property code and a layout name from the clerk, hands them to the
 * certificate object, and lets its answer decide whether the window stays open. The layout name
 * travels in a circle: read from nomreport.mem when the window is built, kept in the program
 * variable REPORTE, and written back from that variable in done(). Esc, the title bar's button and
 * a closing run all end in done(), so the saving and the unregistering of the screen sit there.
 */
#include "receipts/ui/frmpazsalvo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4predios.h"
#include "desk/boxes.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"

namespace receipts::ui {

namespace {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace

FrmPazSalvo::FrmPazSalvo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      services_(services),
      certificate_(services.program) {
    setObjectName("frmpazsalvo");
    setWindowTitle("Paz y Salvo");
    setModal(false);
    shell::Program& program = services_.program;
    // Stays in force when the load fails before the assignment inside guarded().
    std::string reporte = "MODELO";
    shell::guarded(program, {"Paz y Salvo", "nomreport.mem"}, [&] {
        reporte = templates::trimmed(shell::NomReport::load(program.dataFolder()).REPORTE);
    });
    // done() saves whatever REPORTE holds, so it must have a value even if no certificate is run;
    // closing at once then writes back the name read here.
    program.set("REPORTE", xbase::Value(reporte));

    cuenta_ = new desk::TextBox(this, true);
    cuenta_->setObjectName("TEXT1");
    cuenta_->setMaxLength(5);
    cuenta_->installEventFilter(this);
    // Cleared on textEdited, which Qt emits for typing and not for setText(), so an account filled
    // in by code does not wipe the property code that goes with it.
    codigo_ = new QLineEdit(this);
    codigo_->setObjectName("text3");
    codigo_->setVisible(false);
    reporte_ = new desk::TextBox(this, false);
    reporte_->setObjectName("Text2");
    reporte_->setMaxLength(40);
    reporte_->setText(q(reporte));
    // A typed account is not the property the look-up chose.
    connect(cuenta_, &QLineEdit::textEdited, this, [this] { codigo_->clear(); });

    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Command1");
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text box would
    // then press one; here Enter in the empty account box has to open the look-up instead.
    aceptar->setAutoDefault(false);
    connect(aceptar, &QPushButton::clicked, this, &FrmPazSalvo::aceptar);
    // The cash and deposit dialogs: nothing the certificate prints or posts reads them.
    auto* efectivo = new QPushButton("F5=EFECTIVO", this);
    efectivo->setObjectName("Command2");
    auto* deposito = new QPushButton("F8=DEPOSITO", this);
    deposito->setObjectName("Command3");
    auto* deposito2 = new QPushButton("F8=DEPOSITO", this);
    deposito2->setObjectName("Command4");
    for (QPushButton* b : {efectivo, deposito, deposito2}) {
        b->setEnabled(false);
        b->setAutoDefault(false);
    }

    auto* form = new QGridLayout;
    form->addWidget(new QLabel("Cuenta", this), 0, 0);
    form->addWidget(cuenta_, 0, 1);
    form->addWidget(new QLabel("Nombre del informe", this), 1, 0);
    form->addWidget(reporte_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(efectivo);
    buttons->addWidget(deposito);
    buttons->addWidget(deposito2);
    buttons->addStretch(1);
    buttons->addWidget(aceptar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(codigo_);
    layout->addLayout(buttons);
    resize(420, 0);
    if (parent) move(parent->geometry().center() - rect().center());
}

CertificateInput FrmPazSalvo::input() const {
    return {cuenta_->text().toStdString(), codigo_->text().toStdString(),
            reporte_->text().toStdString()};
}

// Any result other than Closed leaves the window and its boxes as they are, ready for the next
// account.
void FrmPazSalvo::aceptar() {
    if (certificate_.aceptar(input()) == Certificate::Result::Closed) close();
}

void FrmPazSalvo::done(int result) {
    services_.screens.remove("frmpazsalvo");
    shell::Program& program = services_.program;
    shell::guarded(program, {"Paz y Salvo", "nomreport.mem"}, [&] {
        // The file is loaded again and one member replaced, so the other settings stored beside
        // REPORTE keep their values.
        shell::NomReport n = shell::NomReport::load(program.dataFolder());
        n.REPORTE = program.text("REPORTE");
        n.save(program.dataFolder());
    });
    QDialog::done(result);
}

void FrmPazSalvo::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool FrmPazSalvo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cuenta_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // An account of blanks counts as empty. The purpose is set before the look-up opens, and
        // returning true keeps the key from the box and from the dialog's own handling of Enter.
        if (key == Qt::Key_F4 || (enter && cuenta_->text().trimmed().isEmpty())) {
            classlib::Protocol protocol = services_.protocol();
            protocol.setF4de(classlib::property_purpose::Paz);
            classlib::ui::showPropertyLookup(services_, this);
            cuenta_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace receipts::ui
