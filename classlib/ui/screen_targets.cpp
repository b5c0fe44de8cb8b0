/*
 * Turns a parsed target path into a live widget and reads or writes its text. Access starts in
 * control(), which looks up the screen and walks down by object name; a positive column then leads
 * through cell() to a grid's model, and otherwise the widget's Qt type picks the accessor. Failed
 * reads give an empty optional, failed writes false. writeRowField goes past the grid's cells and
 * stores straight into the table record behind the current row.
 */
#include "classlib/ui/screen_targets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include "desk/screen_registry.h"
#include "desk/table_model.h"
#include "xbase/table.h"

namespace classlib::ui {

namespace {

QString q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

bool named(const QObject* o, const std::string& name) {
    return o->objectName().compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0;
}

// The nearest descendant of that name, breadth first.
QWidget* findBelow(QWidget* from, const std::string& name) {
    QList<QWidget*> level{from};
    while (!level.isEmpty()) {
        QList<QWidget*> next;
        for (QWidget* w : level)
            for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (named(c, name)) return c;
                next.push_back(c);
            }
        level = std::move(next);
    }
    return nullptr;
}

QModelIndex cell(QAbstractItemView* view, int column) {
    if (!view || !view->model()) return {};
    const int row = view->currentIndex().row();
    // Without a current row, row is -1. Columns count from 1 in paths and from 0 in the model, so
    // column 3 on row 5 becomes index(5, 2).
    if (row < 0 || column < 1 || column > view->model()->columnCount()) return {};
    return view->model()->index(row, column - 1);
}

bool isProperty(const TargetPath& t, const char* name) {
    return QString::fromStdString(t.property).compare(name, Qt::CaseInsensitive) == 0;
}

}  // namespace

QWidget* ScreenTargets::control(const TargetPath& path) const {
    QWidget* at = screens_.find(QString::fromStdString(path.screen));
    if (!at) return nullptr;
    // A missing part leaves `at` where it was: for the controls {frame, text} without a frame, the
    // text is searched from the screen itself. A path without controls yields the screen.
    for (size_t i = 0; i < path.controls.size(); ++i) {
        QWidget* found = findBelow(at, path.controls[i]);
        if (found)
            at = found;
        else if (i + 1 == path.controls.size())
            return nullptr;
    }
    return at;
}

std::optional<std::string> ScreenTargets::readControl(const TargetPath& path) {
    QWidget* w = control(path);
    if (!w) return std::nullopt;
    if (path.column > 0) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        const QModelIndex idx = cell(view, path.column);
        if (!idx.isValid()) return std::nullopt;
        QVariant v = idx.data(Qt::EditRole);
        // Anything not held as a string, such as a number, is read in its display form, so the
        // caller gets what the grid shows.
        if (v.typeId() != QMetaType::QString) v = idx.data(Qt::DisplayRole);
        return v.toString().toStdString();
    }
    QString text;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        text = isProperty(path, "displaytext") ? e->displayText() : e->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
        text = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
    else if (auto* c = qobject_cast<QComboBox*>(w))
        text = c->currentText();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        text = p->toPlainText();
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        text = t->toPlainText();
    else
        return std::nullopt;
    return text.toStdString();
}

bool ScreenTargets::writeControl(const TargetPath& path, std::string_view value) {
    QWidget* w = control(path);
    if (!w) return false;
    const QString text = q(value);
    if (path.column > 0) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        const QModelIndex idx = cell(view, path.column);
        // A valid index implies a non-null view, since cell() returns an invalid one otherwise;
        // the model may still refuse the value.
        if (!idx.isValid() || !view->model()->setData(idx, text, Qt::EditRole)) return false;
        view->update(idx);
        return true;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(text);
        // setText clears the modified flag, so it has to be set afterwards for the box to count as
        // edited.
        e->setModified(true);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An editable box takes any text; a fixed list accepts only an entry it already holds, and
        // an unknown text leaves the selection alone.
        if (c->isEditable())
            c->setEditText(text);
        else if (int i = c->findText(text); i >= 0)
            c->setCurrentIndex(i);
        else
            return false;
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(text);
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        t->setPlainText(text);
    } else {
        return false;
    }
    return true;
}

// The field name picks the target, so a column in the path plays no part and the field need not be
// shown in the grid.
bool ScreenTargets::writeRowField(std::string_view gridPath, std::string_view field,
                                  std::string_view value) {
    auto path = parseTarget(gridPath);
    if (!path || path->isVariable()) return false;
    auto* view = qobject_cast<QAbstractItemView*>(control(*path));
    if (!view) return false;
    auto* model = qobject_cast<desk::TableModel*>(view->model());
    if (!model) return false;
    const uint32_t recno = model->recnoAt(view->currentIndex().row());
    if (recno == 0) return false;
    xbase::Table& table = model->table();
    const int f = table.fieldIndex(field);
    if (f < 0) return false;
    table.put(recno, f, xbase::Value(std::string(value)));
    // The put bypasses the model's setData, so the view is told to repaint here.
    view->viewport()->update();
    return true;
}

}  // namespace classlib::ui
