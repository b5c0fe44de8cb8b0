#include "shell/ui/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

#include "shell/program.h"
#include "shell/table_set.h"
#include "shell/ui/main_window.h"
#include "shell/ui/user_dialogs.h"
#include "shell/unexpected.h"
#include "xbase/error.h"

namespace shell::ui {

Application::Application(Program& program, desk::Ui& ui,
                         const std::vector<templates::TemplateDef>& defs, Workstation ws)
    : program_(program),
      ui_(ui),
      defs_(defs),
      ws_(std::move(ws)),
      dispatcher_(program),
      modules_(program, dispatcher_) {
    program_.setUi(ui_);
    program_.workstation = ws_.identity;
    dispatcher_.waitForScreen = [this](const ModuleDef& m) { waitWhileOpen(m.screen); };
}

Application::~Application() {
    for (QPointer<QDialog> d :
         {QPointer<QDialog>(login_), QPointer<QDialog>(firstUser_), QPointer<QDialog>(users_)})
        delete d.data();
}

LoginWindow* Application::loginWindow() const {
    return login_;
}
AddUserDialog* Application::firstUserForm() const {
    return firstUser_;
}
UsersDialog* Application::usersScreen() const {
    return users_;
}

bool Application::prepare() {
    first_ = prepareUsers(program_, defs_);
    return first_ != FirstScreen::Stop;
}

bool Application::showWindow() {
    if (!QApplication::instance() || !QGuiApplication::primaryScreen()) {
        ui_.inform("Application cannot run.", std::string(kCaption), desk::Icon::Stop);
        return false;
    }
    xbase::Date today = program_.now().date;
    window_ =
        std::make_unique<MainWindow>(QString::fromStdString(program_.text("g_empresa")), today);
    startWorkingDate(program_, today);
    window_->onBar = [this](const MenuBar& b) { runBar(b); };
    window_->onDate = [this](xbase::Date d) { setWorkingDate(program_, d); };
    window_->onClose = [this] {
        if (ended_) return;
        endOfRun(program_);
        endSystem();
    };
    window_->setUsable(false);
    window_->show();
    if (first_ == FirstScreen::FirstUser) {
        notice("NO HAY USUARIOS DISPONIBLES");
        openFirstUser();
    } else {
        notice("CONFIRME NOMBRE Y CONTRASEÑA PARA INGRESAR");
        openLogin();
    }
    return true;
}

bool Application::show() {
    if (!showWindow()) return false;
    if (ended_) return true;
    looping_ = true;
    QApplication::exec();
    looping_ = false;
    return true;
}

void Application::waitWhileOpen(const std::string& name) {
    QPointer<QWidget> screen = screens_.find(QString::fromStdString(name));
    if (!screen || !screen->isVisible()) return;
    QEventLoop loop;
    QObject::connect(screen, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (auto* d = qobject_cast<QDialog*>(screen.data()))
        QObject::connect(d, &QDialog::finished, &loop, &QEventLoop::quit);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    // Closing without WA_DeleteOnClose leaves the widget hidden: checked once the loop wakes.
    while (screen && screen->isVisible() && !ended_) loop.exec();
}

void Application::closeOtherWindows() {
    // Each screen closes as at its own close, so one with pending work may ask first; whatever
    // it answers, it does not stay open for the next user.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        QPointer<QWidget> screen = w;
        if (w == window_.get() || !w->isWindow() || !w->isVisible()) continue;
        if (!screen->close() && screen) {
            screen->hide();
            screen->deleteLater();
        }
    }
}

void Application::openLogin() {
    if (ended_) return;
    // Nobody is logged in from now on: no module starts until the next login.
    program_.logOut();
    user_.clear();
    if (window_) window_->setUsable(false);
    closeOtherWindows();
    if (window_) window_->statusBar()->hide();
    login_ = new LoginWindow(
        program_, ws_, [this](std::string_view t) { notice(t); }, window_.get());
    login_->setAttribute(Qt::WA_DeleteOnClose);
    // Only the login window takes input while it is open.
    login_->setWindowModality(Qt::ApplicationModal);
    connect(login_, &LoginWindow::loggedIn, this, [this] {
        LoginWindow* w = login_;
        user_ = w->session().user();
        program_.logIn(user_, w->session().rights());
        if (window_) {
            window_->applyRights(w->session().rights());
            window_->statusBar()->show();
            window_->setUsable(true);
        }
    });
    connect(login_, &LoginWindow::endSystem, this, &Application::endSystem);
    login_->open();
}

void Application::openFirstUser() {
    // While another workstation holds the user table the form stays open and says so at each
    // press; the table is taken as soon as it is free.
    auto table = [this]() -> UserTable* {
        if (!firstUserTable_) try {
                firstUserTable_ =
                    std::make_unique<UserTable>(program_.dataFolder(), xbase::OpenMode::Shared);
            } catch (const xbase::Error&) {
                return nullptr;
            }
        return firstUserTable_.get();
    };
    firstUser_ = new AddUserDialog(program_, table, window_.get());
    firstUser_->setAttribute(Qt::WA_DeleteOnClose);
    connect(firstUser_, &AddUserDialog::added, this, [this] {
        firstUserTable_.reset();
        openUsers();
    });
    connect(firstUser_, &AddUserDialog::endSystem, this, [this] {
        firstUserTable_.reset();
        endSystem();
    });
    firstUser_->open();
}

void Application::openUsers() {
    try {
        users_ = new UsersDialog(program_, window_.get());
    } catch (const xbase::Error& e) {
        users_ = nullptr;
        ui_.inform(userTableTrouble(program_, e), kAtencion, desk::Icon::Stop);
        return;
    }
    users_->setAttribute(Qt::WA_DeleteOnClose);
    screens_.add("frmaccesomod", users_);
    connect(users_, &UsersDialog::closedForLogin, this, &Application::openLogin);
    connect(users_, &UsersDialog::endSystem, this, &Application::endSystem);
    users_->open();
}

bool Application::runBar(const MenuBar& bar) {
    if (std::string refusal = barRefusal(program_, bar); !refusal.empty()) {
        ui_.inform(refusal, desk::kTitle, desk::Icon::Stop);
        return false;
    }
    if (!modules_.handles(bar)) {
        if (window_) window_->statusBar()->showMessage(QString::fromUtf8(kNotBuilt), 6000);
        return false;
    }
    if (window_) window_->statusBar()->clearMessage();
    guarded(program_, {bar.caption, ""}, [&] { runBarNow(bar); });
    return true;
}

void Application::runBarNow(const MenuBar& bar) {
    switch (bar.action) {
        case MenuAction::Dispatch:
            dispatcher_.callmodulo(bar.target);
            break;
        case MenuAction::Form:
            modules_.runForm(bar.target);
            break;
        case MenuAction::Procedure:
            modules_.runMenuProcedure(bar.target);
            break;
        case MenuAction::Maintenance:
            runMaintenance(program_);
            break;
        case MenuAction::Exit:
            endOfRun(program_);
            endSystem();
            break;
        case MenuAction::Submenu:
            break;
    }
}

void Application::endSystem() {
    ended_ = true;
    if (window_) window_->setUsable(false);
    if (looping_) QApplication::quit();
}

}  // namespace shell::ui
