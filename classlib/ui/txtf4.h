#pragma once
// The look-up box `txtf4`: F4, or Enter while the box is empty, opens the pick list configured
// for the current purpose `F4DE` and this box's name (see txtf4Spec); Enter in a box that holds
// a value does nothing special, and a value typed in is not checked. While its look-up is open
// the box's `f4` flag is raised, so validation the screen hangs on the box can stand aside.

#include <QLineEdit>

#include "classlib/ui/services.h"

namespace classlib::ui {

class TxtF4 : public QLineEdit {
    Q_OBJECT
  public:
    explicit TxtF4(const Services& services, QWidget* parent = nullptr);

    bool f4() const { return f4_; }
    // Opens the look-up now, as F4 does. False when the purpose opens nothing here.
    bool openLookup();

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    Services services_;
    bool f4_ = false;
};

}  // namespace classlib::ui
