#include "desk/screen_registry.h"

namespace desk {

void ScreenRegistry::add(const QString& name, QWidget* screen) {
    screens_[name.toUpper()] = screen;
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
