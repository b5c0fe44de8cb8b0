/*
 * Builds small modal dialogs control by control and carries their results out through the
 * program-wide protocol values. Controls find their dialog through `window()`, so the boxes and
 * buttons need no pointer to it. Leaving the box marked `ultimo` runs the form's `onComplete`,
 * while the buttons end the dialog through accept or reject. Two flags, one on the form and one on
 * the box, keep that check from running while the form closes or while it is already running.
 */
#include "classlib/ui/dialogs.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "classlib/protocol.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/txtf4.h"

namespace classlib::ui {

MiForma1::MiForma1(const Services& services, QWidget* parent)
    : desk::RuntimeDialog("Form", parent), services_(services) {
    setWindowFlags(lookupFlags(true));
    setModal(true);
    resize(375, 250);
}

void MiForma1::registerAs(const QString& name) {
    services_.screens.add(name, this);
}

QWidget* MiForma1::addObject(const QString& name, const QString& className) {
    const QString c = className.toLower();
    if (c == "milabel") return add<MiLabel>(name);
    if (c == "mitextbox") return add<MiTextBox>(name);
    if (c == "txtf4") return add<TxtF4>(name);
    if (c == "boton1") return add<Boton1>(name);
    if (c == "boton2") return add<Boton2>(name);
    return nullptr;
}

QString MiForma1::value(const QString& name) const {
    // `displayText` keeps the mask's literals and blanks, so the result is what the user sees.
    // Anything but a line edit goes through the base class's `text`.
    if (auto* e = qobject_cast<QLineEdit*>(control(name))) return e->displayText();
    return text(name);
}

void MiForma1::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        services_.protocol().setTtalrecibido(0);
        reject();
        return;
    }
    // Enter moves through the boxes; it never presses a button of its own accord.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Moving on this way gives the box being left a tab focus reason, which
        // `MiTextBox::focusOutEvent` counts as leaving it.
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

void MiForma1::done(int result) {
    // Accept and reject both end here. Hiding the window can move the focus out of the `ultimo`
    // box, and the flag makes `complete` ignore that.
    closing_ = true;
    QDialog::done(result);
    closing_ = false;
}

MiLabel::MiLabel(QWidget* parent) : QLabel("Label1", parent) {}

MiTextBox::MiTextBox(const Services& services, QWidget* parent)
    : QLineEdit(parent), services_(services) {}

void MiTextBox::complete() {
    if (!ultimo_ || completing_) return;
    auto* form = qobject_cast<MiForma1*>(window());
    if (!form || form->closing() || !form->onComplete) return;
    // The check may itself move the focus or show a message; the flag stops a second run from
    // starting inside the first.
    completing_ = true;
    form->onComplete(*form, *this);
    completing_ = false;
}

void MiTextBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        services_.protocol().setTtalrecibido(0);
        // Accepting the key keeps it from reaching the form, whose own Esc handling would close
        // the window.
        e->accept();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && ultimo_) {
        complete();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void MiTextBox::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Leaving the box, not the window: another window taking the focus (a message of the
    // check itself) is no completion.
    const Qt::FocusReason r = e->reason();
    if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::MouseFocusReason)
        complete();
}

Boton1::Boton1(QWidget* parent) : QPushButton("Command1", parent) {
    // With auto-default on, a focused button takes Enter as a click itself, so the key does not
    // reach the form's focus handling.
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, &Boton1::press);
}

void Boton1::press() {
    QWidget* w = window();
    if (auto* form = qobject_cast<MiForma1*>(w);
        form && form->objectName().compare("vencimientos", Qt::CaseInsensitive) == 0) {
        Protocol protocol = form->services().protocol();
        // The cap holds the index within the array's entries when `cuotas` is larger; with 0
        // nothing is copied. The copy comes before the dialog is accepted, so the caller finds the
        // dates once the modal call returns.
        const int n = std::min(protocol.cuotas(), kMaxCuotas);
        for (int i = 1; i <= n; ++i)
            protocol.setArrfecuotas(i, form->value("cajab" + QString::number(i)).toStdString());
    }
    if (auto* d = qobject_cast<QDialog*>(w))
        d->accept();
    else if (w)
        w->close();
}

Boton2::Boton2(QWidget* parent) : QPushButton("Aceptar", parent) {
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, [this] {
        if (auto* d = qobject_cast<QDialog*>(window()))
            d->reject();
        else if (window())
            window()->close();
    });
}

}  // namespace classlib::ui
