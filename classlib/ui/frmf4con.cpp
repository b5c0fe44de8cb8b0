/*
 * Reads the concepts into a vector, shows them in a two-column list and hands the chosen row to
 * acceptConcept together with the screen targets it can write through. showConceptLookup builds
 * the window, loads it and runs it modally only if the load succeeded. The model keeps no rows of
 * its own: it reads concepts_ on each request, so load resets it after changing that vector.
 */
#include "classlib/ui/frmf4con.h"

#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include "classlib/pick_list.h"
#include "classlib/targets.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/list_model.h"
#include "classlib/ui/screen_targets.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace classlib::ui {

FrmF4Con::FrmF4Con(const Services& services, QWidget* parent)
    : QDialog(parent, lookupFlags(false)), services_(services) {
    setObjectName("frmf4con");
    setWindowTitle("Conceptos Definidos");
    setModal(true);
    grid_ = makeListView(this, [this] { choose(); });
    model_ = new ListModel(
        {"Código", "Descripción"}, [this] { return int(concepts_.size()); },
        [this](int r, int c) {
            const ConceptRow& row = concepts_[size_t(r)];
            return QString::fromStdString(rightTrimmed(c == 0 ? row.codcon : row.descripcio));
        },
        this);
    grid_->setModel(model_);
    grid_->setColumnWidth(0, 80);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    resize(460, 320);
}

bool FrmF4Con::load() {
    bool ok = true;
    try {
        concepts_ = readConcepts(services_.program.dataFolder());
    } catch (const LookupError& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        // Emptied before the reset below, so that after a failed read the grid shows no rows and
        // choose has nothing to accept.
        concepts_.clear();
        ok = false;
    }
    model_->reset();
    if (!concepts_.empty()) grid_->setCurrentIndex(model_->index(0, 0));
    return ok;
}

void FrmF4Con::choose() {
    const int row = grid_->currentIndex().row();
    // With no current cell the row is -1, as on an empty list; Enter then does nothing and the
    // window stays open.
    if (row < 0 || size_t(row) >= concepts_.size()) return;
    shell::guarded(services_.program, {"Conceptos Definidos", "IPCONCEP"}, [&] {
        ScreenTargets targets(services_.program, services_.screens);
        acceptConcept(concepts_[size_t(row)], services_.protocol(), targets);
    });
    accept();
}

bool showConceptLookup(const Services& services, QWidget* parent) {
    FrmF4Con window(services, parent);
    if (!window.load()) return false;
    services.showModal(window);
    return true;
}

}  // namespace classlib::ui
