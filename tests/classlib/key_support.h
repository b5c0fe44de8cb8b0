#pragma once
// Working a window as a user would in the offscreen tests: keys pressed, text typed, a row of a
// list picked.

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

namespace classlib::testing {

inline void press(QWidget* w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

inline void type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &down);
    }
}

inline void pick(QTableView* grid, int row) {
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

}  // namespace classlib::testing
