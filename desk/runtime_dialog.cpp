#include "desk/runtime_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace desk {

RuntimeDialog::RuntimeDialog(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    resize(360, 120);
}

QRect RuntimeDialog::place(QRect g, int defaultWidth) {
    if (g.width() <= 0) g = QRect(10, nextTop_, defaultWidth, 24);
    nextTop_ = std::max(nextTop_, g.bottom() + 8);
    if (g.right() + 10 > width() || g.bottom() + 10 > height())
        resize(std::max(width(), g.right() + 10), std::max(height(), g.bottom() + 10));
    return g;
}

QLabel* RuntimeDialog::addLabel(const QString& name, const QString& caption, QRect geometry) {
    auto* l = new QLabel(caption, this);
    l->setObjectName(name);
    l->setGeometry(place(geometry, 340));
    return l;
}

QLineEdit* RuntimeDialog::addTextBox(const QString& name, const QString& value, QRect geometry) {
    auto* e = new QLineEdit(value, this);
    e->setObjectName(name);
    e->setGeometry(place(geometry, 340));
    return e;
}

QPushButton* RuntimeDialog::addButton(const QString& name, const QString& caption,
                                      std::function<void()> onClick, bool closes, QRect geometry) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setGeometry(place(geometry, 100));
    connect(b, &QPushButton::clicked, this, [this, name, onClick, closes] {
        pressed_ = name;
        if (onClick) onClick();
        if (closes) accept();
    });
    return b;
}

QWidget* RuntimeDialog::control(const QString& name) const {
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) return w;
    return nullptr;
}

QString RuntimeDialog::text(const QString& name) const {
    QWidget* w = control(name);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
    return {};
}

void RuntimeDialog::setText(const QString& name, const QString& text) {
    QWidget* w = control(name);
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    if (auto* b = qobject_cast<QPushButton*>(w)) b->setText(text);
}

}  // namespace desk
