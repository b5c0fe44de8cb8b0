/*
 * Edits one of two account codes of the parameter record, chosen by the purpose found in the
 * protocol when the dialog opens. That choice is kept in prescripcion_ and decides the title, the
 * length limit, the code shown, the purpose sent to the account lookup and the field written on
 * Aceptar. Cancelar leaves the record untouched.
 */
#include "register/ui/frmprescri.h"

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

FrmPrescri::FrmPrescri(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmprescri");
    services_.screens.add("frmprescri", this);
    // Read once and kept, since lookup() writes this protocol value itself. Any purpose other than
    // Prescripcion opens the dialog as Anulación.
    prescripcion_ =
        classlib::sameText(services_.protocol().f4de(), classlib::purpose::Prescripcion);
    setWindowTitle(prescripcion_ ? "Prescripción de Deuda" : "Anulación de Deuda");
    setModal(true);
    // Needs the title to be set already, because it is passed along with the request.
    const ParameterRecord p = currentRecord(services_, windowTitle());
    text1_ = new desk::TextBox(this);
    text1_->setObjectName("TEXT1");
    limitToParameter(text1_, services_.program.dataFolder(),
                     prescripcion_ ? "codprscrp" : "codanulac");
    text1_->setText(qs(classlib::trimmed(prescripcion_ ? p.codprscrp : p.codanulac)));
    text1_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Código de la prescripción o Anulación", this));
    layout->addWidget(text1_);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmPrescri::aceptar);
    connect(footButton(row, this, "Cancelar", "cmdCancelar"), &QPushButton::clicked, this,
            &QDialog::reject);
    desk::enterMovesOn(this);
}

bool FrmPrescri::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text1_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        lookup();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Sends the purpose again from prescripcion_, so the lookup matches this dialog even if the
// protocol has changed since it opened. Unlike the concept lookups, Loquelleva carries the text of
// the box here, not its name.
void FrmPrescri::lookup() {
    classlib::Protocol p = services_.protocol();
    p.setF4de(prescripcion_ ? classlib::purpose::Prescripcion : classlib::purpose::Anulacion);
    p.setF4(true);
    p.setLoquelleva(text1_->text().toStdString());
    p.setGridcolumna("LOQUELLEVA");
    classlib::ui::showAccountLookup(services_, this);
    text1_->setFocus();
}

// The callback assigns only the field of the current mode and leaves the other code alone. If
// storeRecord() returns false, the dialog stays open with the code still in the box.
void FrmPrescri::aceptar() {
    const std::string code = text1_->text().toStdString();
    const bool prescripcion = prescripcion_;
    if (storeRecord(
            services_, windowTitle(),
            [&](ParameterRecord& p) { (prescripcion ? p.codprscrp : p.codanulac) = code; }, true))
        accept();
}

}  // namespace reg::ui
