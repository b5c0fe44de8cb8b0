/*
 * Shows a pick list in a modal window with a search box and passes the chosen row to the look-up
 * protocol and its target. The list object holds the rows and the grid's model reads them live
 * through callbacks, so each load or filter must be followed by `shown` to refresh the view.
 * `showPickList` loads before it opens the window, and later activations load again.
 */
#include "classlib/ui/frmf4.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "classlib/list_source.h"
#include "classlib/ui/list_model.h"
#include "classlib/ui/screen_targets.h"
#include "shell/program.h"
#include "shell/unexpected.h"

namespace classlib::ui {

Qt::WindowFlags lookupFlags(bool onTop) {
    // `CustomizeWindowHint` turns off the default decorations, leaving just the title and the
    // close button named here.
    Qt::WindowFlags f =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    if (onTop) f |= Qt::WindowStaysOnTopHint;
    return f;
}

namespace {

QStringList headersOf(const PickListSpec& spec) {
    QStringList out;
    const auto fields = splitFieldList(spec.campos);
    // A column without a caption, or a field beyond the described columns, is headed by its field
    // name.
    for (size_t i = 0; i < fields.size(); ++i)
        out << QString::fromStdString(i < spec.columns.size() && !spec.columns[i].caption.empty()
                                          ? spec.columns[i].caption
                                          : fields[i]);
    return out;
}

}  // namespace

FrmF4::FrmF4(const Services& services, PickListSpec spec, QWidget* parent)
    : QDialog(parent, lookupFlags(true)),
      services_(services),
      list_(services.program.dataFolder(), std::move(spec)) {
    setObjectName("frmf4");
    // `spec` has been moved into `list_` by now, so everything from here on reads it back through
    // `list_.spec()`.
    setWindowTitle(QString::fromStdString(list_.spec().caption));
    setModal(true);
    grid_ = makeListView(this, [this] { aceptar(); });
    model_ = new ListModel(
        headersOf(list_.spec()), [this] { return int(list_.size()); },
        [this](int r, int c) {
            return c < list_.shownColumns() ? QString::fromStdString(list_.cellText(r, c))
                                            : QString();
        },
        this);
    grid_->setModel(model_);
    for (size_t i = 0; i < list_.spec().columns.size(); ++i)
        if (list_.spec().columns[i].width > 0)
            grid_->setColumnWidth(int(i), list_.spec().columns[i].width);

    const SearchRow row = layOutPickList(
        this, grid_, [this] { filtrar(); }, [this] { aceptar(); });
    buscarf4_ = row.buscarf4;
    filtrar_ = row.filtrar;
    aceptar_ = row.aceptar;
    // 40 pixels of margin plus each column, 120 where no width is given. Columns of 200 and 0 make
    // 40 + 200 + 120 = 360, which the minimum raises to 420.
    int width = 40;
    for (const auto& c : list_.spec().columns) width += c.width > 0 ? c.width : 120;
    resize(std::max(420, width), 360);
}

FrmF4::~FrmF4() = default;

void FrmF4::shown() {
    model_->reset();
    // The reset drops the current cell, so the first row is chosen again and can be accepted at
    // once. An empty list leaves no current row.
    if (list_.size() > 0) grid_->setCurrentIndex(model_->index(0, 0));
}

bool FrmF4::load() {
    try {
        list_.load();
    } catch (const LookupError& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
        shown();
        return false;
    }
    shown();
    return true;
}

void FrmF4::filtrar() {
    try {
        list_.filter(buscarf4_->text().toStdString());
    } catch (const LookupError& e) {
        services_.ui.inform(e.what(), desk::kTitle, desk::Icon::Stop);
    }
    // Runs after a failed filter too, so the grid matches whatever the list now holds.
    shown();
}

void FrmF4::aceptar() {
    const int row = grid_->currentIndex().row();
    // With no current row the index is -1: nothing is written and the window just closes.
    if (row >= 0 && size_t(row) < list_.size()) {
        // A target that refuses the value (wider than its field) is reported; the window closes.
        shell::guarded(services_.program, {windowTitle().toStdString(), list_.spec().tabla}, [&] {
            ScreenTargets targets(services_.program, services_.screens);
            acceptChoice(list_, size_t(row), services_.protocol(), targets, services_.ui);
        });
    }
    accept();
}

void FrmF4::showEvent(QShowEvent* e) {
    // Set before the window is activated, so that `event` can tell the first activation from later
    // ones.
    justShown_ = true;
    QDialog::showEvent(e);
}

bool FrmF4::event(QEvent* e) {
    // The list is read again whenever the window becomes active, except on the activation that
    // follows the first showing, for which the opener has just read it.
    if (e->type() == QEvent::WindowActivate) {
        if (justShown_)
            justShown_ = false;
        else
            load();
    }
    return QDialog::event(e);
}

bool showPickList(const Services& services, PickListSpec spec, QWidget* parent) {
    FrmF4 window(services, std::move(spec), parent);
    // A failed load has already been reported, and the window never opens. True means that the
    // list was shown, not that a row was chosen.
    if (!window.load()) return false;
    services.showModal(window);
    return true;
}

}  // namespace classlib::ui
