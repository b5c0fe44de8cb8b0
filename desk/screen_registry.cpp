#include "desk/screen_registry.h"

#include <QTimer>

#include "desk/forms.h"

namespace desk {

void ScreenRegistry::add(const QString& name, QWidget* screen) {
    screens_[name.toUpper()] = screen;
    // The screen the user just opened comes to the front with the keyboard, once it is shown.
    if (screen)
        QTimer::singleShot(0, screen, [screen] {
            if (screen->isVisible()) bringForward(screen);
        });
}

void ScreenRegistry::remove(const QString& name) {
    screens_.erase(name.toUpper());
}

QWidget* ScreenRegistry::find(const QString& name) const {
    auto it = screens_.find(name.toUpper());
    return it == screens_.end() ? nullptr : it->second.data();
}

QWidget* ScreenRegistry::control(const QString& name, const QString& controlName) const {
    QWidget* screen = find(name);
    if (!screen) return nullptr;
    for (QWidget* w : screen->findChildren<QWidget*>())
        if (w->objectName().compare(controlName, Qt::CaseInsensitive) == 0) return w;
    return nullptr;
}

}  // namespace desk
