#pragma once
// The application object `goApp` (`app_application`): prepares the user tables, opens the
// first-user form or the login window, shows the main window and runs the event loop; carries
// the dispatcher, the screen registry, and the openers of the forms the menu names directly.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desk/screen_registry.h"
#include "desk/ui.h"
#include "shell/app_object.h"
#include "shell/dispatcher.h"
#include "shell/login.h"
#include "shell/modules.h"

namespace templates {
struct TemplateDef;
}

namespace shell::ui {

class MainWindow;
class LoginWindow;
class AddUserDialog;
class UsersDialog;

class Application : public QObject {
    Q_OBJECT
  public:
    Application(Program& program, desk::Ui& ui, const std::vector<templates::TemplateDef>& defs,
                Workstation ws = currentWorkstation());
    ~Application() override;

    static constexpr const char* kCaption = "Varzo";
    static constexpr const char* kVersion = "1.1.1";

    Program& program() { return program_; }
    desk::Ui& ui() { return ui_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    desk::ScreenRegistry& screens() { return screens_; }
    // What each subsystem registers: module entries, the forms and procedures the menu names.
    // A form's opener shows it and adds it to `screens()` under its name.
    ModuleRegistry& modules() { return modules_; }
    const std::vector<templates::TemplateDef>& templates() const { return defs_; }

    // Creation: the user tables made when missing, and which screen comes first. False when
    // start-up cannot go on.
    bool prepare();
    // Shows the main window and the first screen; false when the window cannot be shown, after
    // "Application cannot run.".
    bool showWindow();
    // `show`: showWindow and the event loop until the run ends. False when it cannot show.
    bool show();

    MainWindow* mainWindow() const { return window_.get(); }
    LoginWindow* loginWindow() const;
    AddUserDialog* firstUserForm() const;
    UsersDialog* usersScreen() const;
    bool ended() const { return ended_; }
    const std::string& user() const { return user_; }

    // What choosing `bar` does, under the handling of unexpected errors; false when its
    // subsystem registered nothing for it, which the status bar then says.
    bool runBar(const MenuBar& bar);
    // The login window, after every other window of the program has closed; nobody is logged in
    // until it succeeds.
    void openLogin();
    void openFirstUser();
    // The users-and-rights screen; its closing opens the login window.
    void openUsers();
    void endSystem();

    static constexpr const char* kNotBuilt = "Opción aún no disponible en esta versión";

  private:
    void notice(std::string_view text) { ui_.notice(text); }
    void runBarNow(const MenuBar& bar);
    void closeOtherWindows();
    // A modal screen keeps its dispatch open until it closes.
    void waitWhileOpen(const std::string& name);

    Program& program_;
    desk::Ui& ui_;
    const std::vector<templates::TemplateDef>& defs_;
    Workstation ws_;
    Dispatcher dispatcher_;
    ModuleRegistry modules_;
    desk::ScreenRegistry screens_;
    std::unique_ptr<MainWindow> window_;
    QPointer<LoginWindow> login_;
    QPointer<AddUserDialog> firstUser_;
    QPointer<UsersDialog> users_;
    std::unique_ptr<UserTable> firstUserTable_;
    FirstScreen first_ = FirstScreen::Login;
    bool ended_ = false;
    bool looping_ = false;
    std::string user_;
};

}  // namespace shell::ui
