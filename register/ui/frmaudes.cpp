/*
 * Shows the discount settings of the parameter record and stores them when the dialog closes. The
 * constructor keeps the values found at opening, and the Si/No choice enables the two boxes or
 * zeroes and disables them. Accepting and rejecting both end in done, which checks the shown
 * values against the opening ones and the working year, stores the outcome and, for an authorised
 * discount, publishes its year as a program variable.
 */
#include "register/ui/frmaudes.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QFormLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "classlib/protocol.h"
#include "classlib/targets.h"
#include "classlib/ui/frmf4mae.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "register/property.h"
#include "register/settings_params.h"
#include "register/ui/param_widgets.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace reg::ui {

FrmAudes::FrmAudes(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog),
      services_(services),
      autoriza_(
          this, "Autorizar Descuentos :", "Optiongroup1",
          {{"Si", int(shell::kDiscountAuthorised)}, {"No", int(shell::kDiscountNotAuthorised)}}) {
    setObjectName("frmaudes");
    setWindowTitle("Autorizar Descuentos");
    setModal(true);
    // currentRecord is given the window title, so the title must be set before.
    const ParameterRecord p = currentRecord(services_, windowTitle());
    opened_ = {p.autodesc, p.porcenta, p.anodscto};
    porcentaje_ = new QLineEdit(this);
    porcentaje_->setObjectName("Text1");
    porcentaje_->setValidator(new QDoubleValidator(0, 999.99, 2, porcentaje_));
    anio_ = new QLineEdit(this);
    anio_->setObjectName("Text2");
    anio_->setValidator(new QIntValidator(0, 9999, anio_));
    anio_->setMaxLength(4);
    autoriza_.setValue(p.autodesc);
    porcentaje_->setText(QString::number(p.porcenta));
    anio_->setText(QString::number(p.anodscto, 'f', 0));
    // Any stored value other than the "No" code counts as authorised here.
    const bool authorised = p.autodesc != shell::kDiscountNotAuthorised;
    enableBoxes(authorised);
    if (authorised) services_.program.set("G_AñoDescuento", xbase::Value(p.anodscto));
    // idClicked comes from a click and not from a value set by code, so a stored percentage is not
    // zeroed on opening.
    connect(autoriza_.buttons, &QButtonGroup::idClicked, this, [this](int id) {
        const bool on = id == int(shell::kDiscountAuthorised);
        enableBoxes(on);
        if (!on) {
            porcentaje_->setText("0");
            anio_->setText("0");
        }
    });
    auto* form = new QFormLayout;
    form->addRow("Porcentaje", porcentaje_);
    form->addRow("Hasta el Año :", anio_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(autoriza_.box);
    layout->addLayout(form);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmAudes::aceptar);
    desk::enterMovesOn(this);
}

void FrmAudes::enableBoxes(bool on) {
    porcentaje_->setEnabled(on);
    anio_->setEnabled(on);
}

Discount FrmAudes::shown() const {
    // Without a choice the opening authorisation stands. A typed "12,5" becomes "12.5" and reads
    // as 12.5; an empty box reads as 0.
    const int choice = autoriza_.value();
    return {choice > 0 ? double(choice) : opened_.autodesc,
            porcentaje_->text().trimmed().replace(',', '.').toDouble(),
            anio_->text().trimmed().toDouble()};
}

void FrmAudes::done(int result) {
    // The flag is raised before a message can open, so a further call of done neither checks nor
    // stores again.
    if (!checked_) {
        checked_ = true;
        const DiscountCheck c = checkDiscount(shown(), opened_, services_.program.workingYear());
        if (c.refused)
            services_.ui.inform(std::string(kDescuentoNoValido), std::nullopt, desk::Icon::Stop);
        // After a refusal the record is still written, with the values the check hands back and
        // not those in the boxes.
        const Discount d = c.stored;
        storeRecord(
            services_, windowTitle(),
            [&](ParameterRecord& p) {
                p.autodesc = d.autodesc;
                p.porcenta = d.porcenta;
                p.anodscto = d.anodscto;
            },
            true);
        if (d.autodesc == shell::kDiscountAuthorised)
            services_.program.set("G_AñoDescuento", xbase::Value(d.anodscto));
    }
    QDialog::done(result);
}

}  // namespace reg::ui
