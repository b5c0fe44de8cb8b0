#pragma once
// The property-code box `idcf4`, on which the billing screens and the register's find window take
// a cadastral code. F4 at any time, or Enter while the box is empty, raises the box's `f4` flag,
// opens the property look-up "Predios" with the purpose held in `F4DE` and lowers the flag when
// the look-up closes. When the box gets the focus it writes its own name, in capitals, into its
// window's `ELFOCO` property, so the look-up knows which of a screen's two boxes asked. What the
// box does when it is left holding a code belongs to the screen that holds it: `onLeave` runs
// then (never while the look-up is up) and returns false to keep the focus in the box.

#include <QLineEdit>
#include <functional>

#include "classlib/ui/services.h"

namespace classlib::ui {

class Idcf4 : public QLineEdit {
    Q_OBJECT
  public:
    explicit Idcf4(const Services& services, QWidget* parent = nullptr);

    bool f4() const { return f4_; }
    // Opens the look-up now, as F4 does; false when it could not be shown.
    bool openLookup();
    // Runs the screen's check as leaving the box does; false when the box keeps the focus.
    bool leave();

    std::function<bool(Idcf4&)> onLeave;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    Services services_;
    bool f4_ = false;
    bool leaving_ = false;
};

}  // namespace classlib::ui
