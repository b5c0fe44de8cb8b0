/*
 * Shows one numeric field of the parameter record as a group of radio buttons. A pointer to member
 * picks the field, so the same class serves both factories at the end, each giving its own texts,
 * values and field. The constructor checks the button that matches the stored value; after that a
 * click writes the row without applying it, while "Aceptar" writes the row again with apply set.
 */
#include "register/ui/frmswitch.h"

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

FrmSwitch::FrmSwitch(const classlib::ui::Services& services, const char* name,
                     const QString& caption, const QStringList& labels, const QString& groupTitle,
                     const std::vector<std::pair<QString, int>>& options, Field field,
                     QWidget* parent)
    : QDialog(parent, kFixedDialog),
      services_(services),
      option_(this, groupTitle, "Optiongroup1", options),
      field_(field) {
    setObjectName(name);
    setWindowTitle(caption);
    setModal(false);
    const ParameterRecord p = currentRecord(services_, windowTitle());
    option_.setValue(p.*field_);
    // idClicked comes from a click and not from setValue, so loading the stored value writes
    // nothing. The button's id is itself the number stored in the field.
    connect(option_.buttons, &QButtonGroup::idClicked, this, [this](int id) {
        storeRecord(
            services_, windowTitle(), [this, id](ParameterRecord& r) { r.*field_ = id; }, false);
    });
    auto* layout = new QVBoxLayout(this);
    for (const QString& l : labels) layout->addWidget(new QLabel(l, this));
    layout->addWidget(option_.box);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmSwitch::aceptar);
    connect(footButton(row, this, "Cancelar", "cmdCancelar"), &QPushButton::clicked, this,
            &QDialog::reject);
}

void FrmSwitch::aceptar() {
    const int id = option_.value();
    // A value of 0 or below closes the window without storing or applying, so an option that
    // "Aceptar" must apply needs a value above 0.
    if (id <= 0) {
        accept();
        return;
    }
    // The value applied is the row's as this screen writes it.
    if (storeRecord(
            services_, windowTitle(), [this, id](ParameterRecord& r) { r.*field_ = id; }, true))
        accept();
}

// The group lists "Si" first here, while makeFrmSobta lists "No" first; the value beside each
// caption, not its position, is what gets stored.
FrmSwitch* makeFrmValidar(const classlib::ui::Services& services, QWidget* parent) {
    return new FrmSwitch(services, "frmvalidar", "Validar", {},
                         "Permitir marcar años actuales con deuda de otros años",
                         {{"Si", int(shell::kAnyYearMarked)}, {"No", int(shell::kOldestYearFirst)}},
                         &ParameterRecord::validar, parent);
}

// The question is split over two labels above the group, which itself has no title.
FrmSwitch* makeFrmSobta(const classlib::ui::Services& services, QWidget* parent) {
    return new FrmSwitch(
        services, "frmsobta", "Calcula interés sobretasa ambiental",
        {"Permitir calcular interés en ", "el concepto de Sobretasa Ambiental"}, QString(),
        {{"No", int(shell::kNoSurchargeInterest)}, {"Si", int(shell::kSurchargeInterest)}},
        &ParameterRecord::sobta, parent);
}

}  // namespace reg::ui
