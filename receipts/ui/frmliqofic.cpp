/*
 * Shows the official liquidation as a modal screen and hands what is typed to run_, which holds
 * the configuration and does the work. The constructor fills the boxes from that configuration,
 * and input() gathers them into one OfficialInput. Accepting first asks run_ whether the input is
 * ready, then hides the screen, runs and closes; saving passes the settings on and leaves the
 * screen open. An event filter on the two property boxes opens the property look-up.
 */
#include "receipts/ui/frmliqofic.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4predios.h"
#include "desk/boxes.h"
#include "shell/program.h"
#include "xbase/number.h"

namespace receipts::ui {

namespace {

QString q(std::string_view s) {
    // The length is passed because a string_view need not end in a null character.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string text(const QLineEdit* box) {
    // toStdString() gives UTF-8, the encoding q() expects on the way back.
    return box->text().toStdString();
}

}  // namespace

// run_ is built in the initializer list because the body already reads its configuration and
// layout name.
FrmLiqOfic::FrmLiqOfic(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      services_(services),
      run_(services.program) {
    setObjectName("frmliqofic");
    setWindowTitle("Liquidación Oficial");
    setModal(true);
    const shell::IcConfig& c = run_.config();
    const xbase::Date today = services_.program.now().date;

    auto* frame = new QTabWidget(this);
    frame->setObjectName("Recibo");
    auto* page = new QWidget(frame);
    page->setObjectName("Reporte");
    auto* settings = new QWidget(frame);
    settings->setObjectName("Configuracion");
    frame->addTab(page, "Reporte");
    frame->addTab(settings, "Configuración");

    // Makes a named box; a length of 0 would leave Qt's own limit in place.
    auto box = [](QWidget* on, const char* name, int length, bool upper) {
        auto* b = new desk::TextBox(on, upper);
        b->setObjectName(name);
        if (length > 0) b->setMaxLength(length);
        return b;
    };
    desde_ = box(page, "text1", 15, false);
    cuentaDesde_ = box(page, "text3", 5, true);
    hasta_ = box(page, "Text2", 15, false);
    cuentaHasta_ = box(page, "text5", 5, true);
    // Lets eventFilter() see the key presses of both boxes before the boxes handle them.
    for (QLineEdit* b : {desde_, hasta_}) b->installEventFilter(this);
    // The accounts can't be typed, and input() doesn't read them.
    for (QLineEdit* b : {cuentaDesde_, cuentaHasta_}) b->setEnabled(false);
    reporte_ = box(page, "Text4", 40, true);
    reporte_->setText(q(run_.layoutName()));
    fecha_ = new desk::DateBox(page);
    fecha_->setObjectName("Text6");
    // A date held in the configuration wins; today is only the fallback.
    fecha_->setDate(c.g_FecRpt.empty() ? today : c.g_FecRpt);
    consecutivo_ = box(page, "Text7", 8, false);
    // The upper bound is the largest number that fits the box's eight characters.
    consecutivo_->setValidator(new QIntValidator(0, 99999999, consecutivo_));
    consecutivo_->setText(QString::number(qlonglong(c.g_ConseRpt)));
    valor_ = box(page, "Text8", 20, false);
    valor_->setText(q(c.g_recibo));
    anoDesde_ = box(page, "Text9", 4, false);
    anoHasta_ = box(page, "Text10", 4, false);
    // The validator does not force four digits, and the boxes start empty; input() passes the
    // years on as text, so an empty year stays empty.
    for (QLineEdit* b : {anoDesde_, anoHasta_}) b->setValidator(new QIntValidator(0, 9999, b));

    auto* form = new QGridLayout(page);
    int row = 0;
    auto line = [&](const char* caption, QWidget* a, QWidget* b = nullptr) {
        form->addWidget(new QLabel(q(caption), page), row, 0);
        form->addWidget(a, row, 1);
        if (b) form->addWidget(b, row, 2);
        ++row;
    };
    line("Predio Desde", desde_, cuentaDesde_);
    line("Predio Hasta", hasta_, cuentaHasta_);
    line("Nombre del reporte", reporte_);
    line("Fecha del Recibo:", fecha_);
    line("Consecutivo del Recibo:", consecutivo_);
    line("Valor del Recibo:", valor_);
    line("Año Desde", anoDesde_);
    line("Año Hasta", anoHasta_);

    // Captions, values and config_ share one order. input() takes the decree from config_[1] and
    // grabar() sends all five by position, so a change of order here must be made there too.
    const char* captions[] = {
        "Nombre del municipio: ", "Artículo/Decreto:", "Descripción del cargo:",
        "Nombre Secretario(a):", "Decreto encabezado:"};
    const std::string values[] = {c.g_Municipio, c.g_Decreto, c.g_DesCargo, c.g_NomSecre,
                                  c.g_DecreEnc};
    auto* cform = new QGridLayout(settings);
    for (int i = 0; i < 5; ++i) {
        // The boxes are named Text11 to Text15, going on from Text10 on the other page.
        config_[size_t(i)] = box(settings, ("Text" + std::to_string(11 + i)).c_str(), 100, true);
        config_[size_t(i)]->setText(q(values[i]));
        cform->addWidget(new QLabel(q(captions[i]), settings), i, 0);
        cform->addWidget(config_[size_t(i)], i, 1);
    }
    auto* grabar = new QPushButton("Grabar", settings);
    grabar->setObjectName("Command3");
    // Push buttons in a QDialog are auto-default, so Enter in a text box could press one; here
    // Enter in an empty property box has to open the look-up instead.
    grabar->setAutoDefault(false);
    cform->addWidget(grabar, 5, 1, Qt::AlignRight);
    connect(grabar, &QPushButton::clicked, this, &FrmLiqOfic::grabar);

    auto* aceptar = new QPushButton("Aceptar", this);
    aceptar->setObjectName("Command1");
    aceptar->setAutoDefault(false);
    auto* salir = new QPushButton("Salir", this);
    salir->setObjectName("Command2");
    salir->setAutoDefault(false);
    connect(aceptar, &QPushButton::clicked, this, &FrmLiqOfic::aceptar);
    connect(salir, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(aceptar);
    buttons->addWidget(salir);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);
    // The height of 0 is raised to the least the layout needs.
    resize(560, 0);
}

OfficialInput FrmLiqOfic::input() const {
    OfficialInput in;
    in.desde = text(desde_);
    in.hasta = text(hasta_);
    in.reporte = text(reporte_);
    in.fecRpt = fecha_->date();
    in.conseRpt = xbase::parseDecimal(text(consecutivo_));
    in.recibo = text(valor_);
    in.anoDesde = text(anoDesde_);
    in.anoHasta = text(anoHasta_);
    // Read from the box, so a decree edited but not yet saved with "Grabar" still goes into this
    // run.
    in.decreto = text(config_[1]);
    return in;
}

void FrmLiqOfic::aceptar() {
    // Taken once, so the values that ready() checks are the same ones the run uses after the
    // screen is hidden.
    const OfficialInput in = input();
    // A refusal leaves the screen as it was; hiding a modal screen would end it.
    if (!run_.ready(in)) return;
    hide();
    run_.aceptar(in);
    // hide() sets no result; accept() marks the dialog as accepted.
    accept();
}

void FrmLiqOfic::grabar() {
    // The braces follow the order of config_. The receipt value and layout name from the first
    // page go along, but the date, the consecutive number and the years do not.
    run_.grabar(
        {text(config_[0]), text(config_[1]), text(config_[2]), text(config_[3]), text(config_[4])},
        text(valor_), text(reporte_));
}

bool FrmLiqOfic::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == desde_ || watched == hasta_) && event->type() == QEvent::KeyPress) {
        auto* box = static_cast<QLineEdit*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter counts only while the box holds nothing but blanks; with "0101" typed it goes on
        // to the box as an ordinary key. Qt::Key_Enter is the one on the numeric keypad.
        if (key == Qt::Key_F4 || (enter && box->text().trimmed().isEmpty())) {
            classlib::Protocol protocol = services_.protocol();
            protocol.setF4de(classlib::property_purpose::Liqofic);
            // Tells the look-up which end of the range it was opened for: 1 for the first
            // property, 2 for the last. It is set before the look-up is shown.
            protocol.setCual(watched == desde_ ? 1 : 2);
            classlib::ui::showPropertyLookup(services_, this);
            box->setFocus();
            // Returning true consumes the key, so the box does not act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void openFrmLiqOfic(const classlib::ui::Services& services, QWidget* parent) {
    FrmLiqOfic w(services, parent);
    services.screens.add("frmliqofic", &w);
    services.showModal(w);
    // The screen is registered by the address of a local object, so it must be taken off the list
    // before w is destroyed on return.
    services.screens.remove("frmliqofic");
}

}  // namespace receipts::ui
