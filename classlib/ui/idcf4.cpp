/*
 * A line edit that opens the property look-up and asks its screen, through onLeave, whether the
 * focus may go. Key presses and focus losses both lead to leave, while f4_ and leaving_ keep that
 * check from running during a look-up or inside itself.
 */
#include "classlib/ui/idcf4.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

#include "classlib/ui/frmf4predios.h"

namespace classlib::ui {

Idcf4::Idcf4(const Services& services, QWidget* parent) : QLineEdit(parent), services_(services) {}

bool Idcf4::openLookup() {
    f4_ = true;
    const bool shown = showPropertyLookup(services_, window());
    f4_ = false;
    setFocus();
    return shown;
}

bool Idcf4::leave() {
    // An onLeave that moves the focus would bring control back here; leaving_ makes that inner
    // call pass at once.
    if (f4_ || leaving_ || !onLeave) return true;
    leaving_ = true;
    const bool ok = onLeave(*this);
    leaving_ = false;
    return ok;
}

void Idcf4::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (e->key() == Qt::Key_F4 || (enter && text().trimmed().isEmpty())) {
        e->accept();
        openLookup();
        return;
    }
    if (enter) {
        e->accept();
        if (leave()) focusNextChild();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void Idcf4::focusInEvent(QFocusEvent* e) {
    if (QWidget* w = window()) w->setProperty("ELFOCO", objectName().toUpper());
    QLineEdit::focusInEvent(e);
}

void Idcf4::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Leaving for another window (the look-up, a message) is not leaving the box.
    if (f4_ || e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    // The focus is still changing hands at this point, so it is taken back from the event loop
    // once the change is over.
    if (!leave()) QTimer::singleShot(0, this, [this] { setFocus(); });
}

}  // namespace classlib::ui
