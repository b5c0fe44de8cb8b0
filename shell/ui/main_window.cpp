#include "shell/ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "desk/boxes.h"

namespace shell::ui {

namespace {

std::string barKey(const std::string& popup, int number) {
    return popup + "_" + std::to_string(number);
}

// The caption with its hot letter marked: the first occurrence of the letter, as typed.
QString withHotLetter(const MenuBar& b) {
    QString caption = QString::fromStdString(b.caption);
    caption.replace("&", "&&");
    if (b.hotLetter) {
        int at = caption.indexOf(QChar(b.hotLetter));
        if (at >= 0) caption.insert(at, '&');
    }
    return caption;
}

}  // namespace

MainWindow::MainWindow(const QString& company, xbase::Date today, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName("screen");
    setWindowTitle("Varzo");
    resize(1000, 640);
    statusBar();

    QMenuBar* menu = new QMenuBar(this);
    menu->setObjectName("Varzo_main");
    setMenuBar(menu);
    for (const MenuPad& pad : mainMenuPads()) {
        QString caption = QString::fromStdString(pad.caption);
        int at = caption.indexOf(QChar(pad.key));
        if (at >= 0) caption.insert(at, '&');
        QMenu* m = buildPopup(pad.popup, menu);
        m->setTitle(caption);
        menu->addMenu(m);
    }

    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName("app_standardtoolbar");
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    date_ = new desk::DatePicker(toolbar_);
    date_->setObjectName("fecha");
    date_->setValue(today);
    toolbar_->addWidget(date_);
    toolbar_->addSeparator();
    const QStyle::StandardPixmap pictures[] = {
        QStyle::SP_DirHomeIcon, QStyle::SP_FileDialogDetailedView, QStyle::SP_DialogApplyButton};
    int i = 0;
    for (const ToolbarButton& t : toolbarButtons()) {
        auto* button = new QToolButton(toolbar_);
        button->setObjectName(QString::fromStdString("boton_" + t.code));
        button->setToolTip(QString::fromStdString(t.tooltip));
        button->setIcon(style()->standardIcon(pictures[i++]));
        ToolbarButton copy = t;
        connect(button, &QToolButton::clicked, this, [this, copy] {
            for (const MenuBar& b : menuBars(copy.bar.popup))
                if (b.number == copy.bar.number && onBar) onBar(b);
        });
        toolbar_->addWidget(button);
        toolbar_->addSeparator();
        buttons_[t.tooltip] = button;
    }
    auto* name = new QToolButton(toolbar_);
    name->setObjectName("empresa");
    name->setText(company);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setAutoRaise(true);
    toolbar_->addWidget(name);
    toolbar_->addSeparator();
    buttons_["empresa"] = name;

    connect(date_, &desk::DatePicker::changed, this, [this](xbase::Date d) {
        if (onDate) onDate(d);
    });
    refresh();
}

QMenu* MainWindow::buildPopup(const std::string& name, QWidget* parent) {
    auto* m = new QMenu(parent);
    m->setObjectName(QString::fromStdString(name));
    popups_[name] = m;
    for (const MenuBar& b : menuBars(name)) {
        QAction* a;
        if (b.action == MenuAction::Submenu) {
            QMenu* sub = buildPopup(b.target, m);
            sub->setTitle(withHotLetter(b));
            a = m->addMenu(sub);
        } else {
            a = m->addAction(withHotLetter(b));
            MenuBar copy = b;
            connect(a, &QAction::triggered, this, [this, copy] {
                if (onBar) onBar(copy);
            });
        }
        a->setObjectName(QString::fromStdString(barKey(b.popup, b.number)));
        if (!b.statusText.empty()) a->setStatusTip(QString::fromStdString(b.statusText));
        bars_[barKey(b.popup, b.number)] = a;
    }
    return m;
}

QAction* MainWindow::bar(const std::string& popup, int number) const {
    auto it = bars_.find(barKey(popup, number));
    return it == bars_.end() ? nullptr : it->second;
}

QMenu* MainWindow::popup(const std::string& name) const {
    auto it = popups_.find(name);
    return it == popups_.end() ? nullptr : it->second;
}

QToolButton* MainWindow::toolbarButton(const std::string& tooltip) const {
    auto it = buttons_.find(tooltip);
    return it == buttons_.end() ? nullptr : it->second;
}

void MainWindow::setUsable(bool usable) {
    usable_ = usable;
    refresh();
}

void MainWindow::applyRights(const Rights& rights) {
    rights_ = rights;
    refresh();
}

void MainWindow::setToolbarAvailable(bool available) {
    toolbarAvailable_ = available;
    refresh();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    if (onClose) onClose();
    QMainWindow::closeEvent(e);
}

void MainWindow::refresh() {
    for (QAction* pad : menuBar()->actions()) pad->setEnabled(usable_);
    for (const MenuBar& b : allMenuBars())
        if (QAction* a = bar(b.popup, b.number))
            a->setEnabled(rightOfBar(b.popup, b.number).empty() ||
                          barEnabled(b.popup, b.number, rights_));
    date_->setEnabled(usable_ && toolbarAvailable_);
    for (const ToolbarButton& t : toolbarButtons())
        buttons_[t.tooltip]->setEnabled(usable_ && toolbarAvailable_ &&
                                        barEnabled(t.bar.popup, t.bar.number, rights_));
    buttons_["empresa"]->setEnabled(usable_ && toolbarAvailable_);
}

}  // namespace shell::ui
