/*
 * Shows and edits the rows of IPDISTRI, one name and nine columns at a time. The record bar holds
 * the position and the edit mode, and this dialog is its host. Data flows from the row to the
 * boxes in actualizagrid() and back in gatherRow(), which runs only when saving. After each change
 * of mode refreshControls() must run, since it reloads the boxes and locks or unlocks them.
 */
#include "register/ui/frmrecibo.h"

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

FrmRecibo::FrmRecibo(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent, kFixedDialog), services_(services), context_(services.program.dataFolder()) {
    setObjectName("frmrecibo");
    setWindowTitle("Parametrizar recibo");
    setModal(false);
    services_.screens.add("frmrecibo", this);
    namespace D = templates::IPDISTRI;
    // Opened first, because the field limits of all ten boxes are taken from this table.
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
        // Column 9, for example, lands in r = 4 with its label in grid column 2 and its box in 3.
        // Row 5 is the last one used, which leaves row 6 for the note.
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

    // The host is passed while bar_ is still null, which is why refreshControls() and
    // actualizagrid() both test it.
    bar_ = std::make_unique<classlib::RecordBar>(context_, std::string(D::kTable), services_.ui,
                                                 *this);
    // In edit mode the same two buttons save and undo; otherwise they add and edit.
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
    // Released by hand so that the bar is gone before closeAll() closes the tables under it.
    bar_.reset();
    context_.closeAll();
}

void FrmRecibo::actualizagrid() {
    xbase::WorkArea& a = bar_ ? bar_->area() : context_.area(templates::IPDISTRI::kTable);
    // Gives an empty string when there is no row, no such field or no text value, so each box is
    // always overwritten.
    auto text = [&](int field) {
        if (a.eof() || field < 0) return QString();
        const xbase::Value v = a.get(field);
        return v.isCharacter() ? qs(classlib::rightTrimmed(v.str())) : QString();
    };
    nombre_->setText(text(a.fieldIndex(templates::IPDISTRI::nombre.name)));
    for (int n = 1; n <= 9; ++n)
        columns_[size_t(n - 1)]->setText(text(a.fieldIndex("col" + std::to_string(n))));
}

void FrmRecibo::refreshControls() {
    // Without a bar there is no edit mode to show, so the call does nothing during construction.
    if (!bar_) return;
    actualizagrid();
    const bool edit = bar_->editMode();
    nombre_->setReadOnly(!edit);
    for (QLineEdit* b : columns_) b->setReadOnly(!edit);
    txtbtns_->refresh();
    txtbtns_->button("cmdFind")->setEnabled(false);
}

// Fills the row from the boxes but leaves the saving to the bar. At the end of the table there is
// no row to fill, and nothing is written.
void FrmRecibo::gatherRow() {
    xbase::WorkArea& a = bar_->area();
    if (a.eof()) return;
    auto put = [&](int field, const QString& text) {
        if (field < 0) return;
        const std::string s = text.toStdString();
        const xbase::Value old = a.get(field);
        // The boxes show text without its trailing blanks, so a plain comparison would treat
        // padded fields as changed and rewrite them.
        if (!old.isCharacter() || classlib::rightTrimmed(old.str()) != classlib::rightTrimmed(s))
            a.replace(field, xbase::Value(s));
    };
    put(a.fieldIndex(templates::IPDISTRI::nombre.name), nombre_->text());
    for (int n = 1; n <= 9; ++n)
        put(a.fieldIndex("col" + std::to_string(n)), columns_[size_t(n - 1)]->text());
}

// The refresh unlocks the boxes for the new row before the name gets the focus.
void FrmRecibo::nuevo() {
    if (bar_->nuevo()) {
        refreshControls();
        nombre_->setFocus();
    }
}

void FrmRecibo::grabar() {
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPDISTRI"}, [&] {
        // Order matters: the row must hold the typed text before the bar saves it.
        gatherRow();
        bar_->grabar();
    });
    refreshControls();
}

void FrmRecibo::editar() {
    // An empty table has no row to edit, so the boxes stay locked.
    if (bar_->area().eof()) return;
    bar_->editar();
    refreshControls();
    nombre_->setFocus();
}

// Reloading after the undo replaces the typed text with the row's own values.
void FrmRecibo::deshacer() {
    bar_->deshacer();
    refreshControls();
}

// Returns false without opening anything outside edit mode or for a column outside 1 to 9. The
// position and the box name sent to the lookup both come from n, so they point to the same column.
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

bool FrmRecibo::eventFilter(QObject* watched, QEvent* event) {
    if (isF4(event))
        for (int n = 1; n <= 9; ++n)
            if (watched == columns_[size_t(n - 1)]) {
                // The result is ignored: the key counts as handled even if no lookup opened.
                lookup(n);
                return true;
            }
    return QDialog::eventFilter(watched, event);
}

// While a row is being edited, Escape undoes the edit instead of reaching QDialog, which would
// close the window.
void FrmRecibo::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && bar_->editMode()) {
        deshacer();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace reg::ui
