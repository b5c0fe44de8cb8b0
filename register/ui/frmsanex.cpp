/*
 * Edits one date of the parameter record, starting from the value the running program holds rather
 * than from the stored row. The date box is checked when "Aceptar" is pressed, and its date then
 * goes through storeRecord with apply set. FrmTablas opens this dialog for the code EXTEM.
 */
#include "register/ui/frmsanex.h"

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

FrmSanex::FrmSanex(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmsanex");
    setWindowTitle("Sanción por Extemporaneidad");
    setModal(true);
    fecha_ = new desk::DateBox(this);
    fecha_->setObjectName("Text1");
    fecha_->setDate(services_.program.date("g_fec_extemp"));
    auto* form = new QFormLayout;
    form->addRow("Fecha para cobro:", fecha_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmSanex::aceptar);
    desk::enterMovesOn(this);
}

void FrmSanex::aceptar() {
    // The check comes before date() is read; on a bad text the focus returns to the box and
    // nothing is stored.
    if (!fecha_->isValidDate()) {
        services_.ui.inform("\"Fecha para cobro:\" no es una fecha válida", desk::kTitle,
                            desk::Icon::Stop);
        fecha_->setFocus();
        return;
    }
    const xbase::Date d = fecha_->date();
    // The dialog closes only when storeRecord reports success, so a failed store keeps the typed
    // date on screen.
    if (storeRecord(
            services_, windowTitle(), [d](ParameterRecord& p) { p.fec_extemp = d; }, true))
        accept();
}

}  // namespace reg::ui
