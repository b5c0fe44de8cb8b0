#pragma once
// "Consecutivo Paz y Salvo" (modeless). `ready()` is false when the certificate has no price:
// the message has been shown and the screen is to be closed at once.

#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>

#include "classlib/ui/services.h"
#include "register/numbering_params.h"
#include "register/ui/param_widgets.h"

class QLineEdit;

namespace reg::ui {

class FrmConseSalvo : public QDialog {
    Q_OBJECT
  public:
    explicit FrmConseSalvo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    bool ready() const { return ready_; }
    QLineEdit* inicial() const { return inicial_; }
    QLineEdit* valor() const { return valor_; }
    OptionGroup& imprimir() { return imprimir_; }
    QLineEdit* presentacion() const { return presentacion_; }
    QLineEdit* actual() const { return actual_; }
    void aceptar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    classlib::ui::Services services_;
    OptionGroup imprimir_;
    QLineEdit* inicial_;
    QLineEdit* valor_;
    QLineEdit* presentacion_;
    QLineEdit* actual_;
    bool ready_ = false;
};

}  // namespace reg::ui
