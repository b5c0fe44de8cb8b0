/*
 * Builds and runs a modal dialog with two option groups, one for the date interest counts from and
 * one for counting by days or by months. The stored parameter record fills both groups, and each
 * click writes its own field back through storeRecord, so a choice is kept even when the dialog is
 * then closed without the button. aceptar writes both fields in one call and closes the dialog
 * only when that call succeeds.
 */
#include "register/ui/frmcinmo.h"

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

FrmCinmo::FrmCinmo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog),
      services_(services),
      fecha_(this, "Calcular intereses con Respecto a la :", "Optiongroup1",
             {{"Fecha de Emisión", int(shell::kInterestFromEmission)},
              {"Fecha de Vencimiento ", int(shell::kInterestFromDueDate)}}),
      calculo_(this, "Calcular intereses por :", "Optiongroup2",
               {{"Días", int(shell::kInterestByDays)}, {"Meses", int(shell::kInterestByMonths)}}) {
    setObjectName("frmcinmo");
    setWindowTitle("Cálculos de días ");
    setModal(true);
    const ParameterRecord p = currentRecord(services_, windowTitle());
    // Both groups are set before the click handlers are connected, so showing the stored choices
    // writes nothing.
    fecha_.setValue(p.fechaliq);
    calculo_.setValue(p.liqinteres);
    // The row follows each click; the program-wide value follows the days/months choice.
    connect(fecha_.buttons, &QButtonGroup::idClicked, this, [this](int id) {
        storeRecord(
            services_, windowTitle(), [id](ParameterRecord& r) { r.fechaliq = id; }, false);
    });
    connect(calculo_.buttons, &QButtonGroup::idClicked, this, [this](int id) {
        storeRecord(
            services_, windowTitle(), [id](ParameterRecord& r) { r.liqinteres = id; }, true);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fecha_.box);
    layout->addWidget(calculo_.box);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmCinmo::aceptar);
}

void FrmCinmo::aceptar() {
    const int fecha = fecha_.value(), calculo = calculo_.value();
    if (storeRecord(
            services_, windowTitle(),
            [&](ParameterRecord& p) {
                // A value of zero or below leaves the stored field alone: with fecha 0 and calculo
                // 2 only liqinteres changes, to 2.
                if (fecha > 0) p.fechaliq = fecha;
                if (calculo > 0) p.liqinteres = calculo;
            },
            true))
        accept();
}

}  // namespace reg::ui
