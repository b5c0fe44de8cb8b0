#pragma once
// The screens of the parameter list that edit the parameter record IPPARAME alone: rounding
// `frmredondeo`, interest basis `frmcinmo`, extemporaneity date `frmsanex`, the prescription
// and annulment accounts `frmprescri`, discount authorisation `frmaudes`, the marking rule
// `frmvalidar` and the environmental-surcharge switch `frmsobta`; and the print-preview choice
// `frmpreview`. Each shows the row (or the program-wide value) as it is when it opens.

#include <QDialog>
#include <functional>

#include "classlib/ui/services.h"
#include "register/general_params.h"
#include "register/ui/param_widgets.h"

class QComboBox;
class QLineEdit;

namespace desk {
class DateBox;
}

namespace reg::ui {

// "Parametrizar Redondeos": the general and the liquidation rounding. "Aceptar" stores both
// and applies them; a box holding text that is none of the choices is refused, naming it.
class FrmRedondeo : public QDialog {
    Q_OBJECT
  public:
    explicit FrmRedondeo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    QComboBox* general() const { return general_; }
    QComboBox* liquidacion() const { return liquidacion_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    QComboBox* general_;
    QComboBox* liquidacion_;
};

// "Cálculos de días ": interest from the emission or the due date, by days or months. A click
// stores the choice in the row; a click on "Días" or "Meses" applies it at once. "Aceptar"
// stores and applies both choices shown.
class FrmCinmo : public QDialog {
    Q_OBJECT
  public:
    explicit FrmCinmo(const classlib::ui::Services& services, QWidget* parent = nullptr);
    OptionGroup& fecha() { return fecha_; }
    OptionGroup& calculo() { return calculo_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    OptionGroup fecha_;
    OptionGroup calculo_;
};

// "Sanción por Extemporaneidad": the date from which the sanction is charged. "Aceptar" stores
// and applies it (an empty date too); a text that is no date is refused, naming the box.
class FrmSanex : public QDialog {
    Q_OBJECT
  public:
    explicit FrmSanex(const classlib::ui::Services& services, QWidget* parent = nullptr);
    desk::DateBox* fecha() const { return fecha_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    desk::DateBox* fecha_;
};

// "Prescripción de Deuda" or "Anulación de Deuda" as `F4DE` says when it opens: the account of
// the suite's chart that receives the written-off debt. F4 offers the chart's accounts.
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

// "Autorizar Descuentos": whether the reduction of late-payment interest is authorised, by
// what percentage and up to which tax year. Every way out (Aceptar, Escape, the close box)
// checks the values before they are stored: refused values give the message and the values of
// the opening stay.
class FrmAudes : public QDialog {
    Q_OBJECT
  public:
    explicit FrmAudes(const classlib::ui::Services& services, QWidget* parent = nullptr);
    OptionGroup& autoriza() { return autoriza_; }
    QLineEdit* porcentaje() const { return porcentaje_; }
    QLineEdit* anio() const { return anio_; }
    Discount shown() const;
    void aceptar() { accept(); }

  protected:
    void done(int result) override;

  private:
    void enableBoxes(bool on);
    classlib::ui::Services services_;
    OptionGroup autoriza_;
    QLineEdit* porcentaje_;
    QLineEdit* anio_;
    Discount opened_;
    bool checked_ = false;
};

// A modeless switch of one field of the record: a click stores the choice in the row;
// "Aceptar" stores it and applies it; "Cancelar" and Escape leave this workstation's value as
// it was. `frmvalidar` ("Validar") and `frmsobta` ("Calcula interés sobretasa ambiental").
class FrmSwitch : public QDialog {
    Q_OBJECT
  public:
    using Field = double shell::ParameterRecord::*;
    FrmSwitch(const classlib::ui::Services& services, const char* name, const QString& caption,
              const QStringList& labels, const QString& groupTitle,
              const std::vector<std::pair<QString, int>>& options, Field field,
              QWidget* parent = nullptr);
    OptionGroup& option() { return option_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    OptionGroup option_;
    Field field_;
};
FrmSwitch* makeFrmValidar(const classlib::ui::Services& services, QWidget* parent);
FrmSwitch* makeFrmSobta(const classlib::ui::Services& services, QWidget* parent);

// "Vista Previa": whether the payment receipt is shown on the screen before it is printed or
// goes straight to the printer (the marker ipreview.mem of the data folder).
class FrmPreview : public QDialog {
    Q_OBJECT
  public:
    explicit FrmPreview(const classlib::ui::Services& services, QWidget* parent = nullptr);
    OptionGroup& salida() { return salida_; }
    void aceptar();

  private:
    classlib::ui::Services services_;
    OptionGroup salida_;
};

}  // namespace reg::ui
