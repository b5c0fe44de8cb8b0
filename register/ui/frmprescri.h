#pragma once
// "Prescripción de Deuda" or "Anulación de Deuda" as `F4DE` says when it opens: the account of
// the suite's chart that receives the written-off debt. F4 offers the chart's accounts.

#include <QDialog>
#include <functional>

#include "classlib/ui/services.h"
#include "register/general_params.h"
#include "register/ui/param_widgets.h"

class QLineEdit;

namespace reg::ui {

class FrmPrescri : public QDialog {
    Q_OBJECT
  public:
    explicit FrmPrescri(const classlib::ui::Services& services, QWidget* parent = nullptr);
    bool prescripcion() const { return prescripcion_; }
    QLineEdit* text1() const { return text1_; }
    void lookup();  // F4 in the box
    void aceptar();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    classlib::ui::Services services_;
    bool prescripcion_;
    QLineEdit* text1_;
};

}  // namespace reg::ui
