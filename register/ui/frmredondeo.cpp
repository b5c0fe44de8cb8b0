/*
 * Lets the user choose two rounding settings and writes them into the parameter record. The
 * constructor reads the record with currentRecord, turns each stored number into one of the shared
 * choice texts and shows it in an editable box. On "Aceptar" both texts are checked first, then
 * converted back to numbers and handed to storeRecord as a single change, so a refused text leaves
 * both fields untouched.
 */
#include "register/ui/frmredondeo.h"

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

FrmRedondeo::FrmRedondeo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmredondeo");
    setWindowTitle("Parametrizar Redondeos");
    setModal(true);
    // Needs the window title set above: it is the screen name that currentRecord passes to
    // shell::guarded.
    const ParameterRecord p = currentRecord(services_, windowTitle());
    auto combo = [this](const char* name, double stored) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(true);
        // Text typed and confirmed with Enter must not join the list, or findText in aceptar()
        // would find it there and let it through.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(120);
        for (const auto& choice : roundingChoices()) c->addItem(qs(choice));
        const std::string shown = roundingChoiceOf(stored);
        // findText gives -1 for a text outside the list, which leaves no choice selected.
        c->setCurrentIndex(c->findText(qs(shown)));
        if (shown.empty()) c->setEditText(QString());
        return c;
    };
    general_ = combo("Combo1", p.redgnral);
    liquidacion_ = combo("Combo2", p.redlqdar);
    auto* form = new QFormLayout;
    form->addRow("Redondeo General", general_);
    form->addRow("Redondeo para la liquidación", liquidacion_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmRedondeo::aceptar);
    connect(footButton(row, this, "Cancelar", "cmdCancelar"), &QPushButton::clicked, this,
            &QDialog::reject);
    desk::enterMovesOn(this);
}

void FrmRedondeo::aceptar() {
    // An empty box takes its default; typed text that is none of the choices is refused.
    for (auto [box, caption] : {std::pair{general_, "Redondeo General"},
                                std::pair{liquidacion_, "Redondeo para la liquidación"}}) {
        const QString t = box->currentText().trimmed();
        // The match is on the whole text and its case, so "a diez" is refused while "A diez"
        // passes.
        if (!t.isEmpty() && box->findText(t) < 0) {
            services_.ui.inform(
                std::string("\"") + caption + "\" debe ser A miles, A cien, A diez o Al peso",
                desk::kTitle, desk::Icon::Stop);
            box->setFocus();
            return;
        }
    }
    const double general = generalRounding(general_->currentText().toStdString());
    const double liquidacion = liquidationRounding(liquidacion_->currentText().toStdString());
    // Only a successful store closes the dialog; otherwise it stays open with the chosen texts.
    if (storeRecord(
            services_, windowTitle(),
            [&](ParameterRecord& p) {
                p.redgnral = general;
                p.redlqdar = liquidacion;
            },
            true))
        accept();
}

}  // namespace reg::ui
