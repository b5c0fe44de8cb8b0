/*
 * Implements the dialogs that edit the parameter record, plus the print-preview choice, which is
 * kept in the data folder and not in the record. Most constructors load a fresh copy of the record
 * through currentRecord(), and changes to it go back through store() as a small function that
 * assigns only that screen's fields. The apply flag of store() separates writing the row from also
 * changing the value the running program uses. "Aceptar" generally closes a dialog only when the
 * write succeeded; FrmAudes instead checks and stores in done(), whichever way it is closed.
 */
#include "register/ui/frmparam_record.h"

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

namespace {

using shell::ParameterRecord;

// Stores a change of the record as one operation of the screen: an error stops it with the
// stop box and leaves the row as it was.
bool store(const classlib::ui::Services& s, const QString& screen,
           const std::function<void(ParameterRecord&)>& change, bool apply) {
    // Callers pass lambdas that capture locals by reference, so change must not be kept beyond
    // this call. The result tells them whether the dialog may close.
    return shell::guarded(s.program, {screen.toStdString(), "IPPARAME"},
                          [&] { storeParameters(s.program, change, apply); });
}

// The record as it is now in the data folder (the defaults when it cannot be read, after the
// stop box).
ParameterRecord currentRecord(const classlib::ui::Services& s, const QString& screen) {
    // Starting from the program's own parameters provides the fallback: if read() fails, the
    // assignment is never reached and p keeps these values.
    ParameterRecord p = s.program.parameters();
    shell::guarded(s.program, {screen.toStdString(), "IPPARAME"},
                   [&] { p = ParameterRecord::read(s.program.dataFolder()); });
    return p;
}

}  // namespace

// -- rounding -----------------------------------------------------------------------------------

FrmRedondeo::FrmRedondeo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmredondeo");
    setWindowTitle("Parametrizar Redondeos");
    setModal(true);
    const ParameterRecord p = currentRecord(services_, windowTitle());
    // Builds either box, so both offer the same choices and treat an unknown stored value alike.
    auto combo = [this](const char* name, double stored) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setEditable(true);
        // Without NoInsert, pressing Enter would add typed text to the list, and the findText()
        // check in aceptar() would then accept it as a choice.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumWidth(120);
        for (const auto& choice : roundingChoices()) c->addItem(qs(choice));
        const std::string shown = roundingChoiceOf(stored);
        // When the stored value has no matching choice the name is empty, no item is found and the
        // index becomes -1. The box then opens blank instead of suggesting a rounding that is not
        // in the record.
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
        // findText() wants the whole text with the same case, so "A mil" does not pass for "A
        // miles". Both boxes are checked before anything is stored; a refusal of the second leaves
        // the first unsaved too.
        const QString t = box->currentText().trimmed();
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
    // Both fields go in one operation, so the two roundings are written together. If it fails the
    // dialog stays open with the choices as they were.
    if (store(
            services_, windowTitle(),
            [&](ParameterRecord& p) {
                p.redgnral = general;
                p.redlqdar = liquidacion;
            },
            true))
        accept();
}

// -- interest basis -----------------------------------------------------------------------------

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
    // The button ids are the record's own codes, so a stored value selects its button and a
    // clicked id can be written back without translation.
    fecha_.setValue(p.fechaliq);
    calculo_.setValue(p.liqinteres);
    // The row follows each click; the program-wide value follows the days/months choice.
    connect(fecha_.buttons, &QButtonGroup::idClicked, this, [this](int id) {
        store(
            services_, windowTitle(), [id](ParameterRecord& r) { r.fechaliq = id; }, false);
    });
    connect(calculo_.buttons, &QButtonGroup::idClicked, this, [this](int id) {
        store(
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
    if (store(
            services_, windowTitle(),
            [&](ParameterRecord& p) {
                // A group with no button chosen gives no positive id, and its field is then left
                // alone. If only "Meses" is selected, liqinteres is written and fechaliq keeps its
                // value.
                if (fecha > 0) p.fechaliq = fecha;
                if (calculo > 0) p.liqinteres = calculo;
            },
            true))
        accept();
}

// -- extemporaneity date ------------------------------------------------------------------------

FrmSanex::FrmSanex(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmsanex");
    setWindowTitle("Sanción por Extemporaneidad");
    setModal(true);
    fecha_ = new desk::DateBox(this);
    fecha_->setObjectName("Text1");
    // Shows the date the running program is using, not the one in the row, unlike the dialogs that
    // call currentRecord().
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
    // The text must be checked before date() is taken from it, so that an unreadable entry is
    // never stored as a date.
    if (!fecha_->isValidDate()) {
        services_.ui.inform("\"Fecha para cobro:\" no es una fecha válida", desk::kTitle,
                            desk::Icon::Stop);
        fecha_->setFocus();
        return;
    }
    const xbase::Date d = fecha_->date();
    if (store(
            services_, windowTitle(), [d](ParameterRecord& p) { p.fec_extemp = d; }, true))
        accept();
}

// -- prescription and annulment accounts --------------------------------------------------------

FrmPrescri::FrmPrescri(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmprescri");
    // Modal screens do not pass through FrmParam::modeless(), which registers the modeless ones,
    // so this dialog enters itself under its name.
    services_.screens.add("frmprescri", this);
    // The mode is read once and kept. Title, field, look-up and storing all follow prescripcion_,
    // so a later change of f4de cannot redirect the write to the other account. Any purpose other
    // than Prescripcion means annulment.
    prescripcion_ =
        classlib::sameText(services_.protocol().f4de(), classlib::purpose::Prescripcion);
    setWindowTitle(prescripcion_ ? "Prescripción de Deuda" : "Anulación de Deuda");
    setModal(true);
    const ParameterRecord p = currentRecord(services_, windowTitle());
    text1_ = new desk::TextBox(this);
    text1_->setObjectName("TEXT1");
    // The limit, the text shown and the write in aceptar() must all refer to the same field; keep
    // the three choices in step.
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
    // Returning true consumes F4, so the text box never sees the key. Other events go on to the
    // base class and then to the box as usual.
    if (watched == text1_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        lookup();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FrmPrescri::lookup() {
    classlib::Protocol p = services_.protocol();
    // The request is completed before the look-up opens. The purpose is set again from
    // prescripcion_ instead of relying on what the protocol still holds from the opening, and the
    // box's current text goes along with it.
    p.setF4de(prescripcion_ ? classlib::purpose::Prescripcion : classlib::purpose::Anulacion);
    p.setF4(true);
    p.setLoquelleva(text1_->text().toStdString());
    p.setGridcolumna("LOQUELLEVA");
    classlib::ui::showAccountLookup(services_, this);
    text1_->setFocus();
}

void FrmPrescri::aceptar() {
    const std::string code = text1_->text().toStdString();
    const bool prescripcion = prescripcion_;
    // The conditional yields a reference to one of the two members, so exactly one account is
    // assigned and the other is untouched. The text is stored as it stands in the box; an empty
    // box stores an empty code.
    if (store(
            services_, windowTitle(),
            [&](ParameterRecord& p) { (prescripcion ? p.codprscrp : p.codanulac) = code; }, true))
        accept();
}

// -- discount authorisation ---------------------------------------------------------------------

FrmAudes::FrmAudes(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog),
      services_(services),
      autoriza_(
          this, "Autorizar Descuentos :", "Optiongroup1",
          {{"Si", int(shell::kDiscountAuthorised)}, {"No", int(shell::kDiscountNotAuthorised)}}) {
    setObjectName("frmaudes");
    setWindowTitle("Autorizar Descuentos");
    setModal(true);
    const ParameterRecord p = currentRecord(services_, windowTitle());
    // Snapshot of the values at opening. done() hands it to checkDiscount() for comparison, and
    // shown() takes the authorisation code from it when no option is selected.
    opened_ = {p.autodesc, p.porcenta, p.anodscto};
    porcentaje_ = new QLineEdit(this);
    porcentaje_->setObjectName("Text1");
    porcentaje_->setValidator(new QDoubleValidator(0, 999.99, 2, porcentaje_));
    anio_ = new QLineEdit(this);
    anio_->setObjectName("Text2");
    anio_->setValidator(new QIntValidator(0, 9999, anio_));
    anio_->setMaxLength(4);
    autoriza_.setValue(p.autodesc);
    // The default format keeps six significant digits, enough for the largest value the validator
    // allows, 999.99; 12.5 is shown as "12.5".
    porcentaje_->setText(QString::number(p.porcenta));
    anio_->setText(QString::number(p.anodscto, 'f', 0));
    // Only the "not authorised" code disables the boxes; a stored value that matches neither
    // option opens with them enabled.
    const bool authorised = p.autodesc != shell::kDiscountNotAuthorised;
    enableBoxes(authorised);
    if (authorised) services_.program.set("G_AñoDescuento", xbase::Value(p.anodscto));
    // A click only changes what is on the screen; storing waits for done(). Choosing "No" zeroes
    // both boxes, so shown() yields 0 and 0, and going back to "Si" enables them without restoring
    // the earlier figures.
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
    const int choice = autoriza_.value();
    return {choice > 0 ? double(choice) : opened_.autodesc,
            porcentaje_->text().trimmed().replace(',', '.').toDouble(),
            anio_->text().trimmed().toDouble()};
}

// Accepting, rejecting and the close box all end here, so the check cannot be bypassed by the way
// of leaving.
void FrmAudes::done(int result) {
    if (!checked_) {
        // Set before the message is shown, because a second call to done() while the box is open
        // would otherwise check and store again.
        checked_ = true;
        const DiscountCheck c = checkDiscount(shown(), opened_, services_.program.workingYear());
        if (c.refused)
            services_.ui.inform(std::string(kDescuentoNoValido), std::nullopt, desk::Icon::Stop);
        // The values written are those checkDiscount() returns, not the ones on the screen, so a
        // refusal also goes through the same store() call.
        const Discount d = c.stored;
        store(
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
    // Runs whatever the check or the write gave: unlike the "Aceptar" of the other dialogs, a
    // failure here does not keep the screen open.
    QDialog::done(result);
}

// -- switches -----------------------------------------------------------------------------------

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
    // FrmParam opens this screen with show() beside the list, not through showModal().
    setModal(false);
    const ParameterRecord p = currentRecord(services_, windowTitle());
    // field_ is a pointer to a member of the record, so the same code serves both switches; the
    // factories below pick the field, the texts and the option codes.
    option_.setValue(p.*field_);
    // The row is written on the click with apply false. "Cancelar" writes nothing and therefore
    // does not take back a click already stored in the row.
    connect(option_.buttons, &QButtonGroup::idClicked, this, [this](int id) {
        store(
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
    // With no option selected there is nothing to store, and the dialog simply closes, leaving the
    // field with its value.
    if (id <= 0) {
        accept();
        return;
    }
    // The value applied is the row's as this screen writes it.
    if (store(
            services_, windowTitle(), [this, id](ParameterRecord& r) { r.*field_ = id; }, true))
        accept();
}

// The caller receives a heap object owned by parent; FrmParam::modeless() also marks it to be
// deleted on closing. The ids paired with the labels are the codes written to validar.
FrmSwitch* makeFrmValidar(const classlib::ui::Services& services, QWidget* parent) {
    return new FrmSwitch(services, "frmvalidar", "Validar", {},
                         "Permitir marcar años actuales con deuda de otros años",
                         {{"Si", int(shell::kAnyYearMarked)}, {"No", int(shell::kOldestYearFirst)}},
                         &ParameterRecord::validar, parent);
}

// "No" comes first here and "Si" first in makeFrmValidar. The order is only visual, since the id
// beside each label decides what is stored.
FrmSwitch* makeFrmSobta(const classlib::ui::Services& services, QWidget* parent) {
    return new FrmSwitch(
        services, "frmsobta", "Calcula interés sobretasa ambiental",
        {"Permitir calcular interés en ", "el concepto de Sobretasa Ambiental"}, QString(),
        {{"No", int(shell::kNoSurchargeInterest)}, {"Si", int(shell::kSurchargeInterest)}},
        &ParameterRecord::sobta, parent);
}

// -- print preview ------------------------------------------------------------------------------

FrmPreview::FrmPreview(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog),
      services_(services),
      salida_(this, "Recibo de pago :", "Optiongroup1",
              {{"Mostrar en pantalla antes de imprimir", 1},
               {"Imprimir directamente en la impresora", 2}}) {
    setObjectName("frmpreview");
    setWindowTitle("Vista Previa");
    setModal(true);
    // Ids 1 and 2 exist only inside this dialog. What is kept is a yes/no answer, so they are
    // translated here and back again in aceptar().
    salida_.setValue(printsWithoutPreview(services_.program.dataFolder()) ? 2 : 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(salida_.box);
    QHBoxLayout* row = footRow(layout);
    connect(footButton(row, this, "Aceptar", "cmdAceptar"), &QPushButton::clicked, this,
            &FrmPreview::aceptar);
    connect(footButton(row, this, "Cancelar", "cmdCancelar"), &QPushButton::clicked, this,
            &QDialog::reject);
}

void FrmPreview::aceptar() {
    // Any value other than 2, including no selection, counts as showing the receipt on the screen
    // first.
    const bool direct = salida_.value() == 2;
    // Uses guarded() directly because store() writes the parameter record and this choice is not
    // part of it. Nothing is written on a click, so "Cancelar" discards the choice completely, and
    // a failed write leaves the dialog open.
    if (shell::guarded(services_.program,
                       {windowTitle().toStdString(), std::string(kPreviewMarker)},
                       [&] { setPrintsWithoutPreview(services_.program.dataFolder(), direct); }))
        accept();
}

}  // namespace reg::ui
