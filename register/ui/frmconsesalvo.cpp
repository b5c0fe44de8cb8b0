/*
 * Shows the certificate's numbering settings, reads them while the dialog is being built and
 * writes them back on "Aceptar". The constructor lays out the controls before it reads anything,
 * so an early return leaves a complete but unfilled dialog with ready_ still false. aceptar()
 * passes the option, the presentation text and the current number to saveCertificateNumbering(),
 * whose result decides whether the dialog closes.
 */
#include "register/ui/frmconsesalvo.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "classlib/account_lookup.h"
#include "classlib/protocol.h"
#include "classlib/ui/frmf4mae.h"
#include "desk/boxes.h"
#include "desk/forms.h"
#include "desk/table_model.h"
#include "platform/folders.h"
#include "register/table_rows.h"
#include "register/ui/param_widgets.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/tables.h"
#include "xbase/number.h"

namespace reg::ui {

FrmConseSalvo::FrmConseSalvo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog),
      services_(services),
      imprimir_(this, QString(), "Optiongroup1",
                {{"Permitir Imprimir", int(shell::kCertificatePrintable)},
                 {"No permitir imprimir", int(shell::kCertificateNotPrintable)}}) {
    setObjectName("frmconsesalvo");
    setWindowTitle("Consecutivo Paz y Salvo");
    setModal(false);
    inicial_ = new QLineEdit(qs(kPrimerPazSalvo), this);
    inicial_->setObjectName("Text1");
    inicial_->setReadOnly(true);
    valor_ = new QLineEdit(this);
    valor_->setObjectName("Text2");
    valor_->setReadOnly(true);
    // The price is shown but not edited here; the filter notices a mouse press on the box so that
    // eventFilter() can explain this.
    valor_->installEventFilter(this);
    presentacion_ = new desk::TextBox(this);
    presentacion_->setObjectName("Text3");
    presentacion_->setMaxLength(8);
    actual_ = new desk::TextBox(this);
    actual_->setObjectName("Text4");
    limitToParameter(actual_, services_.program.dataFolder(), "estapaz");
    auto* form = new QFormLayout;
    form->addRow("Consecutivo Inicial", inicial_);
    form->addRow("Valor Paz y Salvo", valor_);
    form->addRow(imprimir_.box);
    form->addRow("Presentación ", presentacion_);
    form->addRow("Consecutivo Actual", actual_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmConseSalvo::aceptar);
    connect(footButton(row, this, "Cancelar", "cmdCancelar"), &QPushButton::clicked, this,
            &QDialog::reject);
    desk::enterMovesOn(this);

    CertificateNumbering opened;
    // When the settings cannot be read there is nothing to show, and ready_ stays false for the
    // caller to find.
    if (!shell::guarded(services_.program, {windowTitle().toStdString(), "IPCONSEP"},
                        [&] { opened = openCertificateNumbering(services_.program); }))
        return;
    presentacion_->setText(qs(opened.presentacion));
    // Without a price the presentation text is already in its box, but the price, the option and
    // the current number stay unfilled.
    if (!opened.price) {
        services_.ui.inform(std::string(kSinPrecioPazSalvo), std::nullopt, desk::Icon::Information);
        return;
    }
    valor_->setText(qs(xbase::formatAmount(*opened.price, 2)));
    imprimir_.setValue(opened.intepaz);
    actual_->setText(qs(opened.estapaz));
    // Set last, so true means that the whole load went through.
    ready_ = true;
}

bool FrmConseSalvo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == valor_ && event->type() == QEvent::MouseButtonPress) {
        services_.ui.inform(std::string(kEditarPrecio), std::nullopt, desk::Icon::Information);
        // Returning true ends the event here; the line edit does not receive the press.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmConseSalvo::aceptar() {
    const int choice = imprimir_.value();
    // Stays false when the guarded call fails before it assigns a result, so a failure keeps the
    // dialog open with what was typed.
    bool saved = false;
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPPARAME"}, [&] {
        // A value of 0 or less means no option is marked, and the intepaz already in the
        // parameters is passed back unchanged; a marked option with value 2 would go as 2.0.
        saved = saveCertificateNumbering(
            services_.program, choice > 0 ? double(choice) : services_.program.parameters().intepaz,
            presentacion_->text().toStdString(), actual_->text().toStdString());
    });
    if (saved)
        accept();
    else
        presentacion_->setFocus();
}

}  // namespace reg::ui
