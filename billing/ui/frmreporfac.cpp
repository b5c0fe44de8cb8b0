/*
 * Asks for a year, a report date and a range of two property codes, in a window that is held where
 * it opened. Each code box calls checkCode() when it is left, and its result tells the box whether
 * the code was accepted. showEvent() records the window's position, moveEvent() brings the window
 * back to it, and done() takes the dialog's name out of the screen register.
 */
#include "billing/ui/frmreporfac.h"

#include <tuple>

#include <QGridLayout>
#include <QMoveEvent>
#include <QPushButton>
#include <QTimer>

#include "billing/ui/form_rows.h"
#include "classlib/property_lookup.h"
#include "classlib/ui/idcf4.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "liquidation/property_reads.h"
#include "shell/program.h"

namespace billing::ui {

FrmReporFac::FrmReporFac(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName("frmreporfac");
    setWindowTitle("Informe Facturación General");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    auto* grid = new QGridLayout(this);
    year_ = new QLineEdit(this);
    year_->setObjectName("Text1");
    // In a Qt input mask "#" is an optional position, so the year may stay empty or short.
    year_->setInputMask("####");
    fecha_ = new desk::DateBox(this);
    fecha_->setObjectName("Text2");
    fecha_->setDate(services_.program.now().date);
    desde_ = new classlib::ui::Idcf4(services_, this);
    desde_->setObjectName("IDCF41");
    hasta_ = new classlib::ui::Idcf4(services_, this);
    hasta_->setObjectName("IDCF42");
    // Codes are typed in capitals, and the first box takes a whole cadastral code.
    connect(desde_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            // setText() puts the cursor at the end, so its place is saved and restored: a letter
            // typed at position 2 of a longer code leaves the cursor at 3. setText() does not emit
            // textEdited, so this handler does not call itself.
            int at = desde_->cursorPosition();
            desde_->setText(t.toUpper());
            desde_->setCursorPosition(at);
        }
    });
    for (auto* box : {desde_, hasta_}) {
        box->setMaxLength(15);
        box->setProperty(desk::kOwnEnter, true);
        box->onLeave = [this](classlib::ui::Idcf4& b) { return checkCode(b); };
    }
    int row = addCaptioned(grid, {{"Liquidar Año:", year_},
                                  {"Fecha del Informe", fecha_},
                                  {"Código Desde:", desde_},
                                  {"Código Hasta:", hasta_}});
    std::tie(aceptar_, cancelar_) = addAceptarCancelar(grid, this, row);
    // No report is defined for the dialog: accepting it produces nothing.
    connect(aceptar_, &QPushButton::clicked, this, &QDialog::accept);
    services_.protocol().setF4de(classlib::property_purpose::Reporfac);
    desk::enterMovesOn(this);
    year_->setFocus();
}

bool FrmReporFac::checkCode(QLineEdit& box) {
    if (::liquidation::codeAccepted(services_.program.dataFolder(), box.text().toStdString()))
        return true;
    services_.ui.message({"CODIGO NO EXISTE", desk::kTitle, desk::Icon::Stop});
    return false;
}

void FrmReporFac::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The zero timer waits for the event loop, so moves made while the window is being opened are
    // not undone.
    QTimer::singleShot(0, this, [this] {
        pinnedAt_ = pos();
        pinned_ = true;
    });
}

void FrmReporFac::moveEvent(QMoveEvent* e) {
    QDialog::moveEvent(e);
    // The dialog stays where it opened.
    if (pinned_ && e->pos() != pinnedAt_)
        QTimer::singleShot(0, this, [this] {
            // pos() is read again here because several moves may have queued a timer each. The
            // test also ends the cycle, as moving back raises another move event.
            if (pos() != pinnedAt_) move(pinnedAt_);
        });
}

void FrmReporFac::done(int r) {
    services_.screens.remove("frmreporfac");
    QDialog::done(r);
}

}  // namespace billing::ui
