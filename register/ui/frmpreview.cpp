/*
 * Lets the user choose between previewing the receipt and printing it directly. The constructor
 * turns the stored yes/no setting into one of two option values, and aceptar() turns the selected
 * option back and stores it. Cancelar stores nothing.
 */
#include "register/ui/frmpreview.h"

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

FrmPreview::FrmPreview(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog),
      services_(services),
      salida_(this, "Recibo de pago :", "Optiongroup1",
              {{"Mostrar en pantalla antes de imprimir", 1},
               {"Imprimir directamente en la impresora", 2}}) {
    setObjectName("frmpreview");
    setWindowTitle("Vista Previa");
    setModal(true);
    // The numbers are those given to the options in the initializer list: 2 is direct printing, 1
    // is the preview. They must agree with the test in aceptar().
    salida_.setValue(printsWithoutPreview(services_.program.dataFolder()) ? 2 : 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(salida_.box);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmPreview::aceptar);
    connect(footButton(row, this, "Cancelar", "cmdCancelar"), &QPushButton::clicked, this,
            &QDialog::reject);
}

// Only option 2 gives true; any other value stores the preview setting. The dialog closes only if
// guarded reports success, so after a failure the choice is still on the screen and can be tried
// again.
void FrmPreview::aceptar() {
    const bool direct = salida_.value() == 2;
    if (shell::guarded(services_.program,
                       {windowTitle().toStdString(), std::string(kPreviewMarker)},
                       [&] { setPrintsWithoutPreview(services_.program.dataFolder(), direct); }))
        accept();
}

}  // namespace reg::ui
