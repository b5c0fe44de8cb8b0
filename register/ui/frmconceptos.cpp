/*
 * Lets the user edit one line of concept codes kept through AuxiConcepto. The constructor loads
 * the line and prepares the concept look-up through the protocol values. F4 in the box reaches
 * lookup by way of the event filter, and aceptar saves the line.
 */
#include "register/ui/frmconceptos.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "classlib/concept_lookup.h"
#include "classlib/protocol.h"
#include "classlib/ui/frmf4con.h"
#include "classlib/ui/txtbtns.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "register/table_rows.h"
#include "register/ui/param_widgets.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/tables.h"

namespace reg::ui {

FrmConceptos::FrmConceptos(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmconceptos");
    setWindowTitle("Conceptos");
    setModal(true);
    services_.screens.add("frmconceptos", this);
    text1_ = new desk::TextBox(this);
    text1_->setObjectName("text1");
    text1_->installEventFilter(this);
    const auto folder = services_.program.dataFolder();
    shell::guarded(services_.program, {"Conceptos", shell::AuxiConcepto::kFile}, [&] {
        // Without the stored file, load is not called and the box starts empty.
        if (shell::AuxiConcepto::exists(folder))
            text1_->setText(
                qs(classlib::rightTrimmed(shell::AuxiConcepto::load(folder).AUXCONCEP)));
    });
    classlib::Protocol p = services_.protocol();
    p.setF4concepto(true);
    p.setNomformulario(classlib::concept_form::Conceptos);
    p.setLoquelleva("FRMCONCEPTOS.text1");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Conceptos a liquidar una sola vez", this));
    layout->addWidget(text1_);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmConceptos::aceptar);
    connect(footButton(row, this, "Cancelar", "cmdCancelar"), &QPushButton::clicked, this,
            &QDialog::reject);
    resize(520, 120);
}

// The look-up flag lives in the protocol and not in this dialog, so it has to be cleared however
// the dialog ends.
FrmConceptos::~FrmConceptos() {
    services_.protocol().setF4concepto(false);
}

bool FrmConceptos::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text1_ && isF4(event)) {
        lookup();
        // True ends the handling here, so the box itself does not get the F4.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmConceptos::lookup() {
    // The three values are set again on each look-up, so it does not depend on their being
    // unchanged since the constructor ran.
    classlib::Protocol p = services_.protocol();
    p.setF4concepto(true);
    p.setNomformulario(classlib::concept_form::Conceptos);
    p.setLoquelleva("FRMCONCEPTOS.text1");
    classlib::ui::showConceptLookup(services_, this);
    text1_->setFocus();
}

// An empty box is saved too, as an empty line. When the save fails the dialog stays open with the
// text still in it.
void FrmConceptos::aceptar() {
    shell::AuxiConcepto s;
    s.AUXCONCEP = text1_->text().toStdString();
    if (shell::guarded(services_.program, {"Conceptos", shell::AuxiConcepto::kFile},
                       [&] { s.save(services_.program.dataFolder()); }))
        accept();
}

}  // namespace reg::ui
