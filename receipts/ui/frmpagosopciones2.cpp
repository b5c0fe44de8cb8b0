/*
 * Shows the print options of the general receipt and hands them to run_ as one
 * GeneralReceiptInput. Two values outlive the screen, the layout name and the place of payment:
 * the constructor loads them, a run that is not refused replaces them, and done() writes them back
 * on closing. The four year options are known by their button ids, and the two year spinners can
 * be changed only for the last of them.
 */
#include "receipts/ui/frmpagosopciones2.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4predios.h"
#include "desk/boxes.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "xbase/number.h"

namespace receipts::ui {

namespace {

QString q(std::string_view s) {
    // Built from pointer and length, since the view need not be null-terminated.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string text(const QLineEdit* box) {
    return box->text().toStdString();
}

}  // namespace

// The liquidator is moved into run_, which takes it over; openPagosOpciones2() passes none and so
// gets the declared default.
FrmPagosOpciones2::FrmPagosOpciones2(const classlib::ui::Services& services,
                                     const ClientPrograms& programs, QWidget* parent,
                                     std::function<ReceiptLiquidator(xbase::Date)> liquidator)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      services_(services),
      run_(services.program, programs, std::move(liquidator)) {
    setObjectName("pagosopciones2");
    setWindowTitle("Opciones de impresión");
    setModal(true);
    shell::Program& program = services_.program;
    const std::filesystem::path data = program.dataFolder();
    shell::guarded(program, {"Opciones de impresión", "nomfactura.mem"}, [&] {
        // Without a stored file the layout name starts as MODELO, and done() will then store that
        // name even if the screen is cancelled.
        nomfactura_ = shell::NomFactura::exists(data) ? shell::NomFactura::load(data).G_NOMFACTURA
                                                      : std::string("MODELO");
        pague_text_ = shell::PagueEn::load(data).g_pague;
    });
    const xbase::Date today = program.now().date;

    // Creates a named box on the dialog itself; upper is handed to the text box, and a length of 0
    // would set no limit.
    auto box = [this](const char* name, int length, bool upper) {
        auto* b = new desk::TextBox(this, upper);
        b->setObjectName(name);
        if (length > 0) b->setMaxLength(length);
        return b;
    };
    desde_ = box("Text1", 5, true);
    hasta_ = box("Text2", 5, true);
    reporte_ = box("Text3", 40, true);
    reporte_->setText(q(nomfactura_));
    consecutivo_ = box("Text4", 8, false);
    consecutivo_->setValidator(new QIntValidator(0, 99999999, consecutivo_));
    // The number starts at 1 on each opening; unlike the layout name and place of payment, done()
    // does not store it.
    consecutivo_->setText("1");
    consecutivo_->setAlignment(Qt::AlignRight);
    pague_ = box("Text5", 60, false);
    pague_->setText(q(pague_text_));
    vence_ = new desk::DateBox(this);
    vence_->setObjectName("Text6");
    vence_->setDate(today);
    archivo_ = box("Text7", 40, false);
    // Only the two account boxes are watched, for the F4 look-up in eventFilter().
    for (QLineEdit* b : {desde_, hasta_}) b->installEventFilter(this);

    auto* group = new QGroupBox("Escoja una de las opciones:", this);
    group->setObjectName("Optiongroup1");
    options_ = new QButtonGroup(this);
    auto* optionLayout = new QVBoxLayout(group);
    const char* captions[] = {"Actual y anteriores", "Vigencia actual", "Años anteriores",
                              "Intervalo"};
    for (int i = 0; i < 4; ++i) {
        auto* o = new QRadioButton(q(captions[i]), group);
        o->setObjectName(QString("Option%1").arg(i + 1));
        // The ids 0 to 3 follow the captions. input() casts the id to YearOption and
        // optionChanged() tests for 3, "Intervalo", so a new or moved caption must be matched in
        // both.
        options_->addButton(o, i);
        optionLayout->addWidget(o);
    }
    options_->button(0)->setChecked(true);
    auto spinner = [&](const char* name) {
        auto* s = new QSpinBox(group);
        s->setObjectName(name);
        // The range must come before the value: a spin box starts with 0 to 99 and would cut 2015
        // down to 99. A year outside 1970 to 2050 is brought to the nearer bound.
        s->setRange(1970, 2050);
        s->setValue(today.empty() ? 1970 : today.year());
        return s;
    };
    desdeAno_ = spinner("Spinner1");
    hastaAno_ = spinner("Spinner2");
    auto* years = new QHBoxLayout;
    years->addWidget(new QLabel("Desde", group));
    years->addWidget(desdeAno_);
    years->addWidget(new QLabel("Hasta", group));
    years->addWidget(hastaAno_);
    optionLayout->addLayout(years);
    // One click toggles two buttons, the old one off and the new one on, so the slot can run
    // twice; it reads the checked id afresh each time, so the repeat does no harm.
    connect(options_, &QButtonGroup::idToggled, this, [this] { optionChanged(); });
    // The first option was checked before the signal was connected, so this call sets the
    // spinners' starting state, disabled.
    optionChanged();

    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Command1");
    // Keeps Enter in a text box from pressing the button and starting a run.
    aceptar->setAutoDefault(false);
    auto* cancelar = new QPushButton("Cancelar", this);
    cancelar->setObjectName("Command2");
    cancelar->setAutoDefault(false);
    connect(aceptar, &QPushButton::clicked, this, &FrmPagosOpciones2::aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QGridLayout;
    int row = 0;
    // Adds one caption and its box and moves to the next grid row, so the order of the calls is
    // the order on screen.
    auto line = [&](const char* caption, QWidget* w) {
        form->addWidget(new QLabel(q(caption), this), row, 0);
        form->addWidget(w, row++, 1);
    };
    line("Cuenta Desde", desde_);
    line("Cuenta Hasta", hasta_);
    line("Reporte", reporte_);
    line("Consecutivo del Recibo:", consecutivo_);
    line("Pague en", pague_);
    line("Vencimiento", vence_);
    line("Archivo de Salida:", archivo_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // Only the width matters; the layout's minimum sets the height.
    resize(460, 0);
}

void FrmPagosOpciones2::optionChanged() {
    const bool range = options_->checkedId() == 3;
    // Disabling keeps the years in the spinners, so they are still there when "Intervalo" is
    // chosen again.
    desdeAno_->setEnabled(range);
    hastaAno_->setEnabled(range);
}

GeneralReceiptInput FrmPagosOpciones2::input() const {
    GeneralReceiptInput in;
    in.desde = text(desde_);
    in.hasta = text(hasta_);
    in.reporte = text(reporte_);
    in.consecutivo = xbase::parseDecimal(text(consecutivo_));
    in.pagueEn = text(pague_);
    in.vencimiento = vence_->date();
    in.archivo = text(archivo_);
    // checkedId() is -1 when no button is checked; max() turns that into the first option instead
    // of a value outside the four.
    in.option = static_cast<YearOption>(std::max(0, options_->checkedId()));
    // The years are passed under every option, also while the spinners are disabled, so option has
    // to be read along with them.
    in.desdeAno = desdeAno_->value();
    in.hastaAno = hastaAno_->value();
    return in;
}

void FrmPagosOpciones2::aceptar() {
    const GeneralReceiptInput in = input();
    // A refusal keeps the screen open with its entries; every other result goes on to close it.
    if (run_.aceptar(in) == GeneralReceipt::Result::Refused) return;
    // Both values come from run_ and not from the boxes, and must be set before accept(), which
    // calls done(), where they are written to disk.
    nomfactura_ = run_.values().G_NOMFACTURA;
    pague_text_ = run_.values().g_pague;
    accept();
}

// accept() and reject() both end here. After a cancel the two members still hold what was loaded
// at the opening, so text typed into the boxes is not kept.
void FrmPagosOpciones2::done(int result) {
    // Every close keeps the layout name and the place of payment for the next opening.
    shell::Program& program = services_.program;
    const std::filesystem::path data = program.dataFolder();
    shell::guarded(program, {"Opciones de impresión", "nomfactura.mem"}, [&] {
        // Each record is loaded again and just one member replaced, so whatever else it holds is
        // written back as read.
        shell::NomFactura n = shell::NomFactura::load(data);
        n.G_NOMFACTURA = nomfactura_;
        n.save(data);
        shell::PagueEn p = shell::PagueEn::load(data);
        p.g_pague = pague_text_;
        p.save(data);
    });
    // The base call hides the dialog and sets its result; without it the screen would stay open.
    QDialog::done(result);
}

bool FrmPagosOpciones2::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested before the cast, as only a key press may be treated as a QKeyEvent.
    // Enter is not caught here and goes on to the box.
    if ((watched == desde_ || watched == hasta_) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4) {
        classlib::Protocol protocol = services_.protocol();
        protocol.setF4de(classlib::property_purpose::Numpredio);
        protocol.setOpciones(true);
        // The number tells the two boxes apart, 3 for the first account and 4 for the last, and is
        // set before the look-up is shown.
        protocol.setFoco(watched == desde_ ? 3 : 4);
        classlib::ui::showPropertyLookup(services_, this);
        static_cast<QWidget*>(watched)->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void openPagosOpciones2(const classlib::ui::Services& services, const ClientPrograms& programs,
                        QWidget* parent) {
    FrmPagosOpciones2 w(services, programs, parent);
    services.screens.add("pagosopciones2", &w);
    services.showModal(w);
    // The list holds a pointer to the local w, so the entry goes before w is destroyed at the end
    // of the function.
    services.screens.remove("pagosopciones2");
}

}  // namespace receipts::ui
