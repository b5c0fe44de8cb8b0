/*
 * Edits two small saved files and the rows of one table, each through its own dialog. The two file
 * dialogs load their value in the constructor and write it back under shell::guarded, one on
 * Aceptar and the other whenever it closes. FrmRecibo is the host of a record bar: its buttons
 * start, save or undo an edit on the bar, and refreshControls() then copies the row into the boxes
 * and sets their read-only state. F4 is caught by event filters, which lead to lookup(); that
 * names the target box in the protocol and opens the concept lookup.
 */
#include "register/ui/frmparam_settings.h"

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

namespace {

// The type is tested before the cast, because only a key event may be read as a QKeyEvent.
// Releasing F4 does not match, so it cannot open a second lookup.
bool isF4(QEvent* event) {
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F4;
}

}  // namespace

// -- concepts liquidated once -------------------------------------------------------------------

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
    // A file that does not exist is no error: the box simply stays empty. Trailing blanks are cut
    // from the stored text, so that typing goes on right after the last code.
    shell::guarded(services_.program, {"Conceptos", shell::AuxiConcepto::kFile}, [&] {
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

FrmConceptos::~FrmConceptos() {
    // Clears the flag that the constructor and lookup() set, so that it does not outlive this
    // dialog.
    services_.protocol().setF4concepto(false);
}

// Returning true consumes the F4 press before the box handles it; everything else takes the normal
// QDialog path.
bool FrmConceptos::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text1_ && isF4(event)) {
        lookup();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Makes the same request as the constructor once more, just before the lookup opens, so that it
// names this form and box even if another screen has used the protocol in between.
void FrmConceptos::lookup() {
    classlib::Protocol p = services_.protocol();
    p.setF4concepto(true);
    p.setNomformulario(classlib::concept_form::Conceptos);
    p.setLoquelleva("FRMCONCEPTOS.text1");
    classlib::ui::showConceptLookup(services_, this);
    text1_->setFocus();
}

// The dialog closes only when guarded reports success; otherwise it stays open with the typed text
// still in the box.
void FrmConceptos::aceptar() {
    shell::AuxiConcepto s;
    s.AUXCONCEP = text1_->text().toStdString();
    if (shell::guarded(services_.program, {"Conceptos", shell::AuxiConcepto::kFile},
                       [&] { s.save(services_.program.dataFolder()); }))
        accept();
}

// -- receipt program ----------------------------------------------------------------------------

FrmFacturaTexto::FrmFacturaTexto(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services) {
    setObjectName("frmfacturatexto");
    setWindowTitle("Parametrizar Factura de Pago y/o Impresion");
    setModal(true);
    shell::Program& program = services_.program;
    // The blank is set before the file is read, so that without a file the name is blank rather
    // than a value left over from earlier in the program.
    program.set("g_nomfact", xbase::Value(std::string(" ")));
    const auto folder = program.dataFolder();
    shell::guarded(program, {windowTitle().toStdString(), shell::NomFact::kFile}, [&] {
        if (shell::NomFact::exists(folder)) shell::NomFact::load(folder).publish(program);
    });
    text1_ = new desk::TextBox(this);
    text1_->setObjectName("Text1");
    // Only the box gets the trimmed name. g_nomfact keeps its own blanks, and Cancelar saves it in
    // that form.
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

// g_nomfact must be set before accept(), because accept() leads to done(), which saves the
// variable and does not look at the box.
void FrmFacturaTexto::aceptar() {
    services_.program.set("g_nomfact", xbase::Value(text1_->text().toStdString()));
    accept();
}

// Both accept() and reject() end here, so Cancelar writes the file too, with whatever g_nomfact
// holds at that moment.
void FrmFacturaTexto::done(int result) {
    if (!saved_) {
        // Set before the save, so one dialog tries to write the file only once, even if that save
        // fails and done() runs again.
        saved_ = true;
        shell::NomFact s;
        s.g_nomfact = services_.program.text("g_nomfact");
        shell::guarded(services_.program, {windowTitle().toStdString(), shell::NomFact::kFile},
                       [&] { s.save(services_.program.dataFolder()); });
    }
    QDialog::done(result);
}

// -- distribution report layouts ----------------------------------------------------------------

FrmRecibo::FrmRecibo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services), context_(services.program.dataFolder()) {
    setObjectName("frmrecibo");
    setWindowTitle("Parametrizar recibo");
    setModal(false);
    services_.screens.add("frmrecibo", this);
    namespace D = templates::IPDISTRI;
    // The table has to be open before the boxes are built, since limitToField() takes the limits
    // from its fields.
    xbase::WorkArea& area = context_.use(std::string(D::kTable));
    nombre_ = new QLineEdit(this);
    nombre_->setObjectName("TEXT1");
    desk::limitToField(nombre_, area.table(), D::nombre.name);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Nombre del Informe", this), 0, 0);
    grid->addWidget(nombre_, 0, 1, 1, 3);
    const templates::FieldRef fields[] = {D::col1, D::col2, D::col3, D::col4, D::col5,
                                          D::col6, D::col7, D::col8, D::col9};
    for (int n = 1; n <= 9; ++n) {
        auto* box = new desk::TextBox(this);
        box->setObjectName(qs(classlib::reciboBox(n)));
        desk::limitToField(box, area.table(), fields[n - 1].name);
        box->installEventFilter(this);
        columns_[size_t(n - 1)] = box;
        // Columns 1 to 5 on the left, 6 to 9 on the right.
        const int r = n <= 5 ? n : n - 5, c = n <= 5 ? 0 : 2;
        // For example, column 5 gives r = 5, c = 0, while column 6 gives r = 1, c = 2. The label
        // sits in grid column c and the box in c + 1, so the two halves do not overlap.
        grid->addWidget(new QLabel(QString("Columna %1").arg(n), this), r, c);
        grid->addWidget(box, r, c + 1);
    }
    grid->addWidget(new QLabel("* Anteponga IN al concepto para el interés", this), 6, 0, 1, 4);
    txtbtns_ = new classlib::ui::TxtBtns(this);
    txtbtns_->setObjectName("txtbtns");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(txtbtns_);

    classlib::Protocol p = services_.protocol();
    p.setF4concepto(true);
    p.setNomformulario(classlib::concept_form::Recibo);
    p.setLoquelleva("");
    p.setLaposicion(0);

    // Built after the boxes and buttons because it receives this dialog as its host. While bar_ is
    // still null, refreshControls() returns at once and actualizagrid() reads the area from
    // context_.
    bar_ = std::make_unique<classlib::RecordBar>(context_, std::string(D::kTable), services_.ui,
                                                 *this);
    // The first two buttons change meaning with the mode: Add saves and Edit undoes while a row is
    // being edited. The mode is read at each click, so the handlers never need to be replaced.
    txtbtns_->onAdd = [this] { bar_->editMode() ? grabar() : nuevo(); };
    txtbtns_->onEdit = [this] { bar_->editMode() ? deshacer() : editar(); };
    txtbtns_->onPrint = [this] {
        classlib::printTable(services_.ui, services_.program, templates::IPDISTRI::kTable);
    };
    txtbtns_->onFind = [] {};
    txtbtns_->onExit = [this] { close(); };
    txtbtns_->setBar(bar_.get());
    txtbtns_->button("cmdFind")->setEnabled(false);
    actualizagrid();
    refreshControls();
    resize(720, 300);
}

FrmRecibo::~FrmRecibo() {
    services_.protocol().setF4concepto(false);
    // The bar works on context_, so it goes before the tables are closed. Member order alone would
    // not ensure this, because closeAll() runs in the destructor body, ahead of the members' own
    // destruction.
    bar_.reset();
    context_.closeAll();
}

// Copies the current row into the boxes and overwrites anything typed there, so edits must go
// through gatherRow() first if they are to be kept.
void FrmRecibo::actualizagrid() {
    xbase::WorkArea& a = bar_ ? bar_->area() : context_.area(templates::IPDISTRI::kTable);
    auto text = [&](int field) {
        // With no current row, a field index below zero or a value that is not text, the box is
        // emptied, so nothing of the previous row remains visible.
        if (a.eof() || field < 0) return QString();
        const xbase::Value v = a.get(field);
        return v.isCharacter() ? qs(classlib::rightTrimmed(v.str())) : QString();
    };
    nombre_->setText(text(a.fieldIndex(templates::IPDISTRI::nombre.name)));
    for (int n = 1; n <= 9; ++n)
        columns_[size_t(n - 1)]->setText(text(a.fieldIndex("col" + std::to_string(n))));
}

void FrmRecibo::refreshControls() {
    if (!bar_) return;
    actualizagrid();
    const bool edit = bar_->editMode();
    nombre_->setReadOnly(!edit);
    for (QLineEdit* b : columns_) b->setReadOnly(!edit);
    txtbtns_->refresh();
    // Repeated after every refresh(), so that the Find button stays disabled whatever state
    // refresh() gives it.
    txtbtns_->button("cmdFind")->setEnabled(false);
}

// The reverse of actualizagrid(): writes the boxes into the current row without saving it;
// grabar() does that through the bar.
void FrmRecibo::gatherRow() {
    xbase::WorkArea& a = bar_->area();
    if (a.eof()) return;
    auto put = [&](int field, const QString& text) {
        if (field < 0) return;
        const std::string s = text.toStdString();
        const xbase::Value old = a.get(field);
        // Trailing blanks are ignored because actualizagrid() removed them for display. A field
        // holding "ABC  " and a box showing "ABC" count as equal, so the field is not rewritten. A
        // value that is not text is always replaced.
        if (!old.isCharacter() || classlib::rightTrimmed(old.str()) != classlib::rightTrimmed(s))
            a.replace(field, xbase::Value(s));
    };
    put(a.fieldIndex(templates::IPDISTRI::nombre.name), nombre_->text());
    for (int n = 1; n <= 9; ++n)
        put(a.fieldIndex("col" + std::to_string(n)), columns_[size_t(n - 1)]->text());
}

// When the bar refuses to start a new row, the boxes and the focus stay as they are.
void FrmRecibo::nuevo() {
    if (bar_->nuevo()) {
        refreshControls();
        nombre_->setFocus();
    }
}

// gatherRow() must come before the bar saves, or the typed text would be missing from the row. The
// refresh runs after a failure too, so the controls follow the mode the bar is really in.
void FrmRecibo::grabar() {
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPDISTRI"}, [&] {
        gatherRow();
        bar_->grabar();
    });
    refreshControls();
}

// With no current row there is nothing to edit, so edit mode is not entered.
void FrmRecibo::editar() {
    if (bar_->area().eof()) return;
    bar_->editar();
    refreshControls();
    nombre_->setFocus();
}

// The bar goes first; the refresh then puts the row's values back over the typed text.
void FrmRecibo::deshacer() {
    bar_->deshacer();
    refreshControls();
}

// The range check protects the array access below: n counts from 1, so column 3 is columns_[2].
// The target is built with reciboBox(n), the same call that gave the box its object name.
bool FrmRecibo::lookup(int n) {
    if (!bar_->editMode() || n < 1 || n > 9) return false;
    classlib::Protocol p = services_.protocol();
    p.setF4concepto(true);
    p.setNomformulario(classlib::concept_form::Recibo);
    p.setLaposicion(n);
    p.setLoquelleva("FRMRECIBO." + classlib::reciboBox(n));
    classlib::ui::showConceptLookup(services_, this);
    columns_[size_t(n - 1)]->setFocus();
    return true;
}

// F4 in a column box is consumed even when lookup() returns false, so in browse mode the key does
// nothing.
bool FrmRecibo::eventFilter(QObject* watched, QEvent* event) {
    if (isF4(event))
        for (int n = 1; n <= 9; ++n)
            if (watched == columns_[size_t(n - 1)]) {
                lookup(n);
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

// QDialog closes on Escape. During an edit the key is taken here instead and only undoes the edit;
// a second Escape, back in browse mode, closes the dialog.
void FrmRecibo::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && bar_->editMode()) {
        deshacer();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace reg::ui
