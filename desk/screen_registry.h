#pragma once
// Open screens by their program-wide name (`frmfichas`, `frmprescrip`), so a look-up can write
// its choice into the opener's control through that name. A screen leaves the registry when it
// is destroyed; names are matched ignoring case.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>

namespace desk {

class ScreenRegistry {
  public:
    // Registers `screen` under `name`, replacing an earlier screen of that name; once shown it
    // comes to the front with the keyboard.
    void add(const QString& name, QWidget* screen);
    void remove(const QString& name);
    QWidget* find(const QString& name) const;  // null when not open
    // The control `controlName` (objectName, ignoring case) anywhere inside screen `name`.
    QWidget* control(const QString& name, const QString& controlName) const;

  private:
    std::map<QString, QPointer<QWidget>> screens_;
};

}  // namespace desk
