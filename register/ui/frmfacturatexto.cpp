/*
 * Edits the format name kept in the program variable g_nomfact and stores it when the dialog ends.
 * The variable is the link between the steps: the constructor fills it from the file and shows it,
 * aceptar() replaces it, and done() writes it out.
 */
#include "register/ui/frmfacturatexto.h"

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

FrmFacturaTexto::FrmFacturaTexto(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmfacturatexto");
    setWindowTitle("Parametrizar Factura de Pago y/o Impresion");
    setModal(true);
    shell::Program& program = services_.program;
    // The blank comes first so that, with no file to load, the box opens empty and does not show a
    // value left from before.
    program.set("g_nomfact", xbase::Value(std::string(" ")));
    const auto folder = program.dataFolder();
    shell::guarded(program, {windowTitle().toStdString(), shell::NomFact::kFile}, [&] {
        if (shell::NomFact::exists(folder)) shell::NomFact::load(folder).publish(program);
    });
    text1_ = new desk::TextBox(this);
    text1_->setObjectName("Text1");
    text1_->setText(qs(classlib::trimmed(program.text("g_nomfact"))));
    auto* form = new QFormLayout;
    form->addRow("Nombre Formato :", text1_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmFacturaTexto::aceptar);
    connect(footButton(row, this, "Cancelar", "cmdCancelar"), &QPushButton::clicked, this,
            &QDialog::reject);
    desk::enterMovesOn(this);
}

void FrmFacturaTexto::aceptar() {
    // Must precede accept(), which calls done(), and done() saves whatever the variable holds at
    // that moment.
    services_.program.set("g_nomfact", xbase::Value(text1_->text().toStdString()));
    accept();
}

void FrmFacturaTexto::done(int result) {
    // The flag is raised before the write, so a further call does not save again, even after a
    // failed attempt.
    if (!saved_) {
        saved_ = true;
        shell::NomFact s;
        // Read from the variable and not from the box: after "Cancelar" the typed text is dropped
        // and the earlier name is written.
        s.g_nomfact = services_.program.text("g_nomfact");
        shell::guarded(services_.program, {windowTitle().toStdString(), shell::NomFact::kFile},
                       [&] { s.save(services_.program.dataFolder()); });
    }
    QDialog::done(result);
}

}  // namespace reg::ui
