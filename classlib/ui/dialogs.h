#pragma once
// The dialog classes from which billing and payments assemble small dialogs at run time. The
// caller creates an empty `miforma1`, sets its caption, `gestion` (or its name), and `F4DE`
// where it has look-up boxes; adds each control by name and class ("milabel", "mitextbox",
// "txtf4", "boton1", "boton2"), sets positions, captions, values and masks, marks the completing
// box `ultimo`; then shows it modally and, once it has closed, reads the program-wide values
// (`ttalrecibido`, `arrfecuotas`). The names are part of the protocol: the look-ups write into
// the open form-of-payment dialog's boxes `mitextbox1` and `mitextbox2` through the name the
// dialog is registered under (`laforma`).
//
//   MiForma1 form(services, mainWindow);
//   form.setWindowTitle("Pago en Efectivo");
//   form.setGestion("PAGOS1");
//   form.registerAs("laforma");
//   form.addObject("milabel1", "milabel")->setText("Entidad Bancaria");
//   form.addObject("mitextbox1", "txtf4");
//   form.add<MiTextBox>("mitextbox2")->setUltimo(true);
//   form.onComplete = [](MiForma1& f, MiTextBox& box) { ... };  // the completing box's check
//   form.showModal();

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "classlib/ui/services.h"
#include "desk/runtime_dialog.h"

namespace classlib::ui {

class MiTextBox;

class MiForma1 : public desk::RuntimeDialog {
    Q_OBJECT
  public:
    explicit MiForma1(const Services& services, QWidget* parent = nullptr);

    const Services& services() const { return services_; }

    // `gestion`: the kind of dialog ("PAGOS1" …), read by the completing box's check.
    const QString& gestion() const { return gestion_; }
    void setGestion(const QString& g) { gestion_ = g; }

    // Registers the dialog under a program-wide name (`laforma`, `laForm`) while it lives.
    void registerAs(const QString& name);

    // Adds a control of one of the classes by name, on the next free row until the caller
    // places it; null for a class this library lacks. Names are the caller's to keep unique.
    QWidget* addObject(const QString& name, const QString& className);
    template <class T>
    T* add(const QString& name);

    // The text of the control of that name (control() finds it, ignoring case): a label's or
    // button's caption, a box's text as displayed, mask included; and setting it.
    QString value(const QString& name) const;
    void setValue(const QString& name, const QString& text) { setText(name, text); }

    // The completing box's check (`ultimo`): run when that box is left; the payments
    // subsystem supplies it. The window closes only if the check closes it.
    std::function<void(MiForma1&, MiTextBox&)> onComplete;

    void showModal() { services_.showModal(*this); }
    bool closing() const { return closing_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int result) override;

  private:
    Services services_;
    QString gestion_;
    bool closing_ = false;
};

// Label; default caption "Label1".
class MiLabel : public QLabel {
    Q_OBJECT
  public:
    explicit MiLabel(QWidget* parent = nullptr);
};

// Entry box; no mask by default. Esc in the box sets `ttalrecibido` to 0 and the window stays
// open. On the box marked `ultimo`, leaving it (Enter, Tab, a click elsewhere) runs the form's
// completion check.
class MiTextBox : public QLineEdit {
    Q_OBJECT
  public:
    MiTextBox(const Services& services, QWidget* parent = nullptr);

    bool ultimo() const { return ultimo_; }
    void setUltimo(bool last) { ultimo_ = last; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    void complete();
    Services services_;
    bool ultimo_ = false;
    bool completing_ = false;
};

// Accept button; default caption "Command1". On a window named "vencimientos" a click copies
// the displayed text of the boxes `cajab1` … `cajab`n (n the program-wide `cuotas`) into
// entries 1 … n of `arrfecuotas`; on any window it then closes the window.
class Boton1 : public QPushButton {
    Q_OBJECT
  public:
    explicit Boton1(QWidget* parent = nullptr);
    void press();
};

// Cancel button; default caption "Aceptar". A click closes the window; nothing is copied.
class Boton2 : public QPushButton {
    Q_OBJECT
  public:
    explicit Boton2(QWidget* parent = nullptr);
};

template <class T>
T* MiForma1::add(const QString& name) {
    T* w;
    if constexpr (std::is_constructible_v<T, const Services&, QWidget*>)
        w = new T(services_, this);
    else
        w = new T(this);
    w->setObjectName(name);
    // On the next free row until the caller places it.
    w->setGeometry(place({}, std::is_base_of_v<QPushButton, T> ? 100 : 340));
    w->show();
    return w;
}

}  // namespace classlib::ui
