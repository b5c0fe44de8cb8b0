#include "desk/forms.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTranslator>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <exception>

#include "xbase/table.h"

namespace desk {

namespace {

class EnterMoves : public QObject {
  public:
    EnterMoves(QWidget* form, QAbstractButton* accept)
        : QObject(form), form_(form), accept_(accept) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || w->window() != form_) return false;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (!b->isEnabled()) return true;
            b->click();
            return true;
        }
        if (w->property(kOwnEnter).toBool()) return false;
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->view() && c->view()->isVisible())
            return false;
        // Only boxes move on: grids, lists and text areas keep what Enter does in them.
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
            !qobject_cast<QAbstractSpinBox*>(w))
            return false;
        moveOn(w);
        return true;
    }

  private:
    void moveOn(QWidget* from) {
        for (QWidget* next = from->nextInFocusChain(); next && next != from;
             next = next->nextInFocusChain()) {
            if (next->window() != form_) continue;
            if (next->isEnabled() && next->isVisibleTo(form_) &&
                (next->focusPolicy() & Qt::TabFocus)) {
                // Past the last box the form's accept button is pressed.
                if (accept_ && qobject_cast<QAbstractButton*>(next)) {
                    if (accept_->isEnabled()) accept_->click();
                    return;
                }
                next->setFocus(Qt::TabFocusReason);
                if (auto* e = qobject_cast<QLineEdit*>(next)) e->selectAll();
                return;
            }
        }
    }
    QWidget* form_;
    QAbstractButton* accept_;
};

}  // namespace

void enterMovesOn(QWidget* form, QAbstractButton* accept) {
    auto* filter = new EnterMoves(form, accept);
    for (QWidget* w : form->findChildren<QWidget*>()) w->installEventFilter(filter);
}

void bringForward(QWidget* window, QWidget* first) {
    window->raise();
    window->activateWindow();
    if (first) first->setFocus(Qt::ActiveWindowFocusReason);
}

void limitToField(QLineEdit* box, const xbase::Table& table, std::string_view field) {
    int f = table.fieldIndex(field);
    if (f < 0) return;
    const xbase::FieldDef& def = table.fields()[static_cast<size_t>(f)];
    if (def.type == 'C' || def.type == 'N' || def.type == 'F') box->setMaxLength(def.width);
}

void useSpanish() {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Colombia));
    if (!qApp) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_es", "qt_es"}) {
        auto* t = new QTranslator(qApp);
        if (t->load(name, folder))
            QCoreApplication::installTranslator(t);
        else
            delete t;
    }
}

void useCNumbers() {
    std::setlocale(LC_NUMERIC, "C");
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    useCNumbers();
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (!onUnexpected) throw;
        QString where;
        if (auto* w = qobject_cast<QWidget*>(receiver)) {
            where = w->window()->windowTitle();
            if (where.isEmpty()) where = w->window()->objectName();
        }
        if (where.isEmpty()) where = receiver ? receiver->objectName() : QString();
        onUnexpected(where.toStdString(), e.what());
    } catch (...) {
        if (!onUnexpected) throw;
        onUnexpected(receiver ? receiver->objectName().toStdString() : std::string(),
                     "error desconocido");
    }
    return false;
}

}  // namespace desk
