#pragma once
// "Conceptos": one box of concept codes; F4 appends a concept after a comma.

#include <QDialog>
#include <array>
#include <memory>

#include "classlib/record_bar.h"
#include "classlib/ui/services.h"
#include "xbase/context.h"

class QLineEdit;

namespace classlib::ui {}

namespace reg::ui {

class FrmConceptos : public QDialog {
    Q_OBJECT
  public:
    explicit FrmConceptos(const classlib::ui::Services& services, QWidget* parent = nullptr);
    ~FrmConceptos() override;
    QLineEdit* text1() const { return text1_; }
    void lookup();
    void aceptar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    classlib::ui::Services services_;
    QLineEdit* text1_;
};

}  // namespace reg::ui
