#include "classlib/ui/list_model.h"

#include <QHeaderView>
#include <QTableView>

namespace classlib::ui {

QTableView* makeListView(QWidget* parent, const char* name) {
    auto* v = new QTableView(parent);
    v->setObjectName(name);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->verticalHeader()->hide();
    v->verticalHeader()->setDefaultSectionSize(20);
    v->horizontalHeader()->setStretchLastSection(true);
    v->setTabKeyNavigation(false);
    return v;
}

}  // namespace classlib::ui
