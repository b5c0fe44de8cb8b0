/*
 * Builds the parts the look-up windows share: the grid, the buttons and the bottom row. Enter is
 * the key handled with most care: in the grid a filter turns it into a choice, in the search box
 * it moves to the grid, and the buttons are kept from taking it. Actions come in as callbacks, so
 * nothing here depends on which list is shown.
 */
#include "classlib/ui/list_model.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace classlib::ui {

namespace {

// Runs the callback on either Enter key before the watched widget sees it.
class EnterFilter : public QObject {
  public:
    EnterFilter(std::function<void()> fn, QObject* parent) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                fn_();
                // The key stops here; passed on, it could reach the dialog too, after the callback
                // may already have closed it.
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    std::function<void()> fn_;
};

}  // namespace

QPushButton* lookupButton(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(caption);
    // Buttons inside a QDialog are auto-default unless told otherwise, and Enter in the search box
    // would then press one.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

QTableView* makeListView(QWidget* parent, std::function<void()> choose, const char* name) {
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(20);
    v->horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the grid for the next widget instead of walking through the cells.
    v->setTabKeyNavigation(false);
    // The filter belongs to the view and goes with it. It holds its own copy of `choose`, as does
    // the double-click connection below.
    v->installEventFilter(new EnterFilter(choose, v));
    QObject::connect(v, &QTableView::doubleClicked, v, [choose] { choose(); });
    return v;
}

SearchRow layOutPickList(QWidget* window, QTableView* grid, std::function<void()> filtrar,
                         std::function<void()> aceptar) {
    SearchRow row;
    row.buscarf4 = new QLineEdit(window);
    row.buscarf4->setObjectName("buscarf4");
    row.filtrar = lookupButton("FILTRAR", window);
    row.aceptar = lookupButton("ACEPTAR", window);
    QObject::connect(row.filtrar, &QPushButton::clicked, window, std::move(filtrar));
    QObject::connect(row.aceptar, &QPushButton::clicked, window, std::move(aceptar));
    // Enter in the search box goes on to the list, on the property it found.
    QObject::connect(row.buscarf4, &QLineEdit::returnPressed, grid, [grid] { grid->setFocus(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(row.buscarf4, 1);
    bottom->addWidget(row.filtrar);
    bottom->addWidget(row.aceptar);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(grid, 1);
    layout->addLayout(bottom);
    return row;
}

}  // namespace classlib::ui
