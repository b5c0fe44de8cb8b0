#pragma once
// The main window: the menu `Varzo_main` built from the menu tables, the toolbar
// `app_standardtoolbar` with its date control, three picture buttons and the company name.
// Each bar's QAction is named "<popup>_<number>" and each popup's QMenu after the popup.

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <string>

#include "shell/menu_def.h"
#include "xbase/value.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace desk {
class DatePicker;
}

namespace shell::ui {

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit MainWindow(const QString& company, xbase::Date today, QWidget* parent = nullptr);

    // What a bar or button does is the application object's.
    std::function<void(const MenuBar&)> onBar;
    std::function<void(xbase::Date)> onDate;
    // The window's own close box ends the run as "Salir" does.
    std::function<void()> onClose;

    // While the login window is open nothing of the menu and toolbar can be used.
    void setUsable(bool usable);
    bool usable() const { return usable_; }
    void applyRights(const Rights& rights);
    // A screen may make the toolbar unavailable while it is open; making it available again
    // never frees a button whose bar is unavailable.
    void setToolbarAvailable(bool available);

    QAction* bar(const std::string& popup, int number) const;
    QMenu* popup(const std::string& name) const;
    QToolBar* toolbar() const { return toolbar_; }
    QToolButton* toolbarButton(const std::string& tooltip) const;
    desk::DatePicker* dateControl() const { return date_; }

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    QMenu* buildPopup(const std::string& name, QWidget* parent);
    void refresh();

    std::map<std::string, QAction*> bars_;
    std::map<std::string, QMenu*> popups_;
    std::map<std::string, QToolButton*> buttons_;
    QToolBar* toolbar_ = nullptr;
    desk::DatePicker* date_ = nullptr;
    Rights rights_{};
    bool usable_ = false;
    bool toolbarAvailable_ = true;
};

}  // namespace shell::ui
