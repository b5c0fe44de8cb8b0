/*
 * Builds a row of record buttons and keeps it in step with a RecordBar. The four navigation
 * buttons go straight to the bar; the others first look for a callback of the owner, which
 * replaces the standard action. After a click, refresh() reads the bar's state back into enabled
 * flags, tooltips and icons. Focus entering or leaving a button sends a status tip to the host
 * window.
 */
#include "classlib/ui/txtbtns.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolButton>

#include "classlib/record_bar.h"

namespace classlib::ui {

TxtBtns::TxtBtns(QWidget* parent) : QWidget(parent) {
    setObjectName("Txtbtns1");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    struct Spec {
        const char *name, *tooltip, *status;
        QStyle::StandardPixmap icon;
    };
    // Array order is the order on screen. The names are the keys button() looks up, so the
    // connections below and refresh(), which use its result untested, must spell them the same
    // way. The tooltips of cmdAdd and cmdEdit are only starting values.
    const Spec specs[] = {
        {"cmdPrev", "Anterior", "Skip to previous record", QStyle::SP_MediaSeekBackward},
        {"cmdNext", "Siguiente", "Skip to next record", QStyle::SP_MediaSeekForward},
        {"cmdTop", "Primero", "Go to top of table", QStyle::SP_MediaSkipBackward},
        {"cmdEnd", "Ultimo", "Go to bottom of table", QStyle::SP_MediaSkipForward},
        {"cmdFind", "Buscar", "Search for records", QStyle::SP_FileDialogContentsView},
        {"cmdPrint", "Imprimir", "Print to report", QStyle::SP_FileDialogDetailedView},
        {"cmdExit", "Salir", "Exit input form", QStyle::SP_DialogCloseButton},
        {"cmdAdd", "Nuevo", "Add new record / Save edits", QStyle::SP_FileIcon},
        {"cmdDelete", "Borrar", "Delete existing record", QStyle::SP_TrashIcon},
        {"cmdEdit", "Editar", "Edit existing record / Revert edits", QStyle::SP_FileDialogStart},
    };
    for (const Spec& s : specs) {
        QToolButton* b = make(s.name, s.tooltip, s.status);
        b->setIcon(style()->standardIcon(s.icon));
        layout->addWidget(b);
    }
    layout->addStretch();
    // The directions are string literals, so the captured pointer stays valid as long as the
    // connection does.
    auto nav = [this](const char* dir) {
        return [this, dir] {
            if (bar_) bar_->navigate(dir);
            refresh();
        };
    };
    connect(button("cmdPrev"), &QToolButton::clicked, this, nav("PREV"));
    connect(button("cmdNext"), &QToolButton::clicked, this, nav("NEXT"));
    connect(button("cmdTop"), &QToolButton::clicked, this, nav("TOP"));
    connect(button("cmdEnd"), &QToolButton::clicked, this, nav("END"));
    // The callback is read at click time, so it can be assigned after construction. Find and print
    // have no standard action; without a callback a click merely refreshes.
    connect(button("cmdFind"), &QToolButton::clicked, this, [this] { run(onFind, {}); });
    connect(button("cmdPrint"), &QToolButton::clicked, this, [this] { run(onPrint, {}); });
    connect(button("cmdExit"), &QToolButton::clicked, this,
            [this] { run(onExit, [this] { window()->close(); }); });
    // One button, two actions: in edit mode it saves through grabar(), otherwise it calls nuevo().
    // A callback in onAdd replaces both branches, so it has to tell the modes apart itself.
    connect(button("cmdAdd"), &QToolButton::clicked, this, [this] {
        run(onAdd, [this] {
            if (!bar_) return;
            if (bar_->editMode())
                bar_->grabar();
            else
                bar_->nuevo();
        });
    });
    connect(button("cmdEdit"), &QToolButton::clicked, this, [this] {
        run(onEdit, [this] {
            if (!bar_) return;
            if (bar_->editMode())
                bar_->deshacer();
            else
                bar_->editar();
        });
    });
    connect(button("cmdDelete"), &QToolButton::clicked, this, [this] {
        run(onDelete, [this] {
            if (bar_) bar_->borrar();
        });
    });
}

QToolButton* TxtBtns::make(const char* name, const char* tooltip, const char* status) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolTip(tooltip);
    b->setStatusTip(status);
    b->setAutoRaise(false);
    b->setIconSize(QSize(22, 22));
    // StrongFocus lets a click as well as the Tab key give focus, which the status tip in
    // eventFilter depends on.
    b->setFocusPolicy(Qt::StrongFocus);
    b->installEventFilter(this);
    buttons_[name] = b;
    return b;
}

QToolButton* TxtBtns::button(const char* name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void TxtBtns::setBar(RecordBar* bar) {
    bar_ = bar;
    refresh();
}

void TxtBtns::run(const std::function<void()>& own, const std::function<void()>& standard) {
    if (own)
        own();
    else if (standard)
        standard();
    // Runs whichever action was taken, because either may have changed the mode or the current
    // record.
    refresh();
}

bool TxtBtns::eventFilter(QObject* watched, QEvent* event) {
    if (auto* b = qobject_cast<QToolButton*>(watched)) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // Leaving a button sends an empty tip, which clears the message. sendEvent delivers
            // before it returns, so the event can live on the stack.
            QStatusTipEvent tip(event->type() == QEvent::FocusIn ? b->statusTip() : QString());
            // The main window's status bar: the window that carries the bar, or its owner.
            QWidget* host = window();
            if (host->parentWidget()) host = host->parentWidget()->window();
            QApplication::sendEvent(host, &tip);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Nothing in these methods watches the bar, so a change made to it outside the buttons shows only
// after another refresh. With no bar even cmdExit is disabled.
void TxtBtns::refresh() {
    if (!bar_) {
        for (auto& [name, b] : buttons_) b->setEnabled(false);
        return;
    }
    const RecordBar& r = *bar_;
    button("cmdTop")->setEnabled(r.canFirst());
    button("cmdPrev")->setEnabled(r.canPrev());
    button("cmdNext")->setEnabled(r.canNext());
    button("cmdEnd")->setEnabled(r.canLast());
    for (const char* n : {"cmdFind", "cmdPrint", "cmdExit"})
        button(n)->setEnabled(r.canBrowseOnly());
    button("cmdAdd")->setEnabled(r.canAdd());
    button("cmdEdit")->setEnabled(r.canEdit());
    button("cmdDelete")->setEnabled(r.canDelete());
    button("cmdAdd")->setToolTip(QString::fromStdString(r.addTooltip()));
    button("cmdEdit")->setToolTip(QString::fromStdString(r.editTooltip()));
    // The icons follow the same mode test as the click handlers, so the picture matches what the
    // next click does by default.
    button("cmdAdd")->setIcon(
        style()->standardIcon(r.editMode() ? QStyle::SP_DialogSaveButton : QStyle::SP_FileIcon));
    button("cmdEdit")->setIcon(
        style()->standardIcon(r.editMode() ? QStyle::SP_ArrowBack : QStyle::SP_FileDialogStart));
}

}  // namespace classlib::ui
