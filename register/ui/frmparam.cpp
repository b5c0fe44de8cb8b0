/*
 * Fills a one-column grid from the parameter list and sends the chosen row to its screen. Grid row
 * i shows entries_[i], so Enter and a double click only pass a row number to abrir(int), which
 * turns the entry's code into a ParamScreen for the other abrir. That overload runs a modal screen
 * until it closes, or hands a modeless one to modeless(), which uses services_.screens to keep one
 * open instance per name. Closing the list ends in done(), where the toolbar is released.
 */
#include "register/ui/frmparam.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "classlib/protocol.h"
#include "register/ui/auxiliares.h"
#include "register/ui/frmaudes.h"
#include "register/ui/frmcinmo.h"
#include "register/ui/frmconceptos.h"
#include "register/ui/frmconse.h"
#include "register/ui/frmconsesalvo.h"
#include "register/ui/frmebade.h"
#include "register/ui/frmfacturatexto.h"
#include "register/ui/frmfecven.h"
#include "register/ui/frmprescri.h"
#include "register/ui/frmpreview.h"
#include "register/ui/frmrecibo.h"
#include "register/ui/frmredondeo.h"
#include "register/ui/frmsanex.h"
#include "register/ui/frmswitch.h"
#include "register/ui/param_widgets.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace reg::ui {

FrmParam::FrmParam(const classlib::ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    setObjectName("frmparam");
    setWindowTitle("Parametrización General");
    setModal(true);
    // The assignment happens only if the read succeeds; otherwise entries_ stays empty and the
    // dialog still opens, with no rows.
    shell::guarded(services_.program, {windowTitle().toStdString(), "IPFPARAM.ORG"},
                   [&] { entries_ = readParamList(services_.program.programFolder()); });
    list_ = new QTableWidget(int(entries_.size()), 1, this);
    list_->setObjectName("Grid1");
    list_->setHorizontalHeaderLabels({"Seleccione Parámetro"});
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    for (size_t i = 0; i < entries_.size(); ++i)
        list_->setItem(int(i), 0, new QTableWidgetItem(qs(entries_[i].descripcio)));
    // Selects a first row so that Enter works at once. With no entries the current row stays -1,
    // which abrir(int) rejects.
    if (!entries_.empty()) list_->setCurrentCell(0, 0);
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { abrir(row); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    resize(420, 480);
}

void FrmParam::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        abrir(list_->currentRow());
        return;
    }
    // Other keys keep QDialog's handling, Escape included, which rejects the dialog and so reaches
    // done().
    QDialog::keyPressEvent(e);
}

// Accepting, rejecting and the close box all come through here, so this is the one place to
// release the toolbar. The callback is optional, and calling an empty std::function would throw.
void FrmParam::done(int result) {
    if (setToolbar) setToolbar(true);
    QDialog::done(result);
}

QWidget* FrmParam::abrir(int row) {
    // Checked while row is still signed: -1, the current row of an empty grid, would become a huge
    // index as size_t. With 5 entries, rows 0 to 4 pass and 5 returns null.
    if (row < 0 || row >= int(entries_.size())) return nullptr;
    return abrir(paramScreen(entries_[size_t(row)].codigo));
}

QWidget* FrmParam::modeless(const char* name, const std::function<QDialog*()>& make) {
    // One of each beside the list: a second opening brings the first to the front.
    if (QWidget* open = services_.screens.find(name)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    // make runs only when no screen of that name is open. It may return null to refuse, and then
    // nothing is registered or shown.
    QDialog* screen = make();
    if (!screen) return nullptr;
    // The screen deletes itself when it closes, so the returned pointer is good only until then.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    services_.screens.add(name, screen);
    screen->show();
    return screen;
}

QWidget* FrmParam::abrir(ParamScreen which) {
    // Takes a temporary: the screen lives through showModal and is destroyed at the end of the
    // calling statement. That is why modal cases leave opened null.
    auto modal = [this](QDialog&& screen) { services_.showModal(screen); };
    QWidget* opened = nullptr;
    shell::guarded(services_.program, {windowTitle().toStdString(), ""}, [&] {
        switch (which) {
            case ParamScreen::None:
                break;
            case ParamScreen::Redondeo:
                modal(FrmRedondeo(services_, this));
                break;
            case ParamScreen::FecVen:
                modal(FrmFecVen(services_, this));
                break;
            case ParamScreen::Conse:
                modal(FrmConse(services_, this));
                break;
            case ParamScreen::Ebade:
                modal(FrmEbade(services_, this));
                break;
            case ParamScreen::Cinmo:
                modal(FrmCinmo(services_, this));
                break;
            case ParamScreen::Audes:
                modal(FrmAudes(services_, this));
                break;
            case ParamScreen::Prescripcion:
            case ParamScreen::Anulacion:
                // The purpose must be set before FrmPrescri is built, because its constructor
                // reads it to choose the title and the account field.
                services_.protocol().setF4de(which == ParamScreen::Prescripcion
                                                 ? classlib::purpose::Prescripcion
                                                 : classlib::purpose::Anulacion);
                modal(FrmPrescri(services_, this));
                break;
            case ParamScreen::Sanex:
                modal(FrmSanex(services_, this));
                break;
            case ParamScreen::Conceptos:
                modal(FrmConceptos(services_, this));
                break;
            case ParamScreen::Recibo:
                opened = modeless("frmrecibo", [this] { return new FrmRecibo(services_, this); });
                break;
            case ParamScreen::Auxiliares:
                showAuxiliares(services_, this);
                break;
            case ParamScreen::Validar:
                opened = modeless("frmvalidar", [this] { return makeFrmValidar(services_, this); });
                break;
            case ParamScreen::Sobta:
                opened = modeless("frmsobta", [this] { return makeFrmSobta(services_, this); });
                break;
            case ParamScreen::ConseSalvo:
                opened = modeless("frmconsesalvo", [this]() -> QDialog* {
                    // The screen is already a child of the list, so without the delete a refused
                    // one would linger, hidden, until the list itself is destroyed.
                    auto* screen = new FrmConseSalvo(services_, this);
                    if (screen->ready()) return screen;
                    delete screen;  // no price: the message has been shown
                    return nullptr;
                });
                break;
            case ParamScreen::FacturaTexto:
                modal(FrmFacturaTexto(services_, this));
                break;
            case ParamScreen::Preview:
                modal(FrmPreview(services_, this));
                break;
        }
    });
    // Reached after every case and after a guarded failure, so the keyboard is asked back to the
    // list even when a modeless screen has just been shown.
    activateWindow();
    list_->setFocus();
    return opened;
}

}  // namespace reg::ui
