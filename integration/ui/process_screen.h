#pragma once
// What the integration's modeless screens share: a window known by its program-wide name while
// it is open, "Aceptar" and "Cancelar" at the foot, and Esc that closes it as "Cancelar" does.
// Each screen builds its boxes and runs its work in `aceptar`.

#include <QDialog>
#include <QGridLayout>

#include "classlib/ui/services.h"

namespace integration::ui {

class ProcessScreen : public QDialog {
    Q_OBJECT
  public:
    ProcessScreen(const classlib::ui::Services& services, const char* name, const char* caption,
                  QWidget* parent);
    virtual void aceptar() = 0;

  protected:
    // "Aceptar" and "Cancelar" on row `row` of the screen's grid.
    void addButtons(int row);
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

    classlib::ui::Services services_;
    QGridLayout* grid_;

  private:
    const char* name_;
};

}  // namespace integration::ui
