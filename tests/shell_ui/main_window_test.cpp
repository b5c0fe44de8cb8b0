// The main window, the login window and the user screens offscreen with the scripted Ui.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "desk/boxes.h"
#include "desk/scripted_ui.h"
#include "shell/password.h"
#include "shell/program.h"
#include "shell/ui/application.h"
#include "shell/ui/main_window.h"
#include "shell/ui/shell_module.h"
#include "shell/ui/user_dialogs.h"
#include "shell/unexpected.h"
#include "shell/users.h"
#include "templates/template_def.h"
#include "xbase/context.h"
#include "xbase/error.h"

namespace shell::ui {
namespace {

namespace fs = std::filesystem;

// The caption is taken by value because remove edits the string in place; the caller's text keeps
// its mark. "&Fichas" becomes "Fichas".
QString plain(QString caption) {
    return caption.remove('&');
}

// Compares the built menu with the tables of mainMenuPads and menuBars instead of a second written
// list, so a new bar is covered as soon as it is in the tables. The fixed captions further down
// guard the tables themselves.
TEST(MainWindowTest, PadsBarsAndToolbarWithCaptionsAndKeys) {
    MainWindow w("MUNICIPIO DE PRUEBA", xbase::Date::fromYmd(2015, 3, 9));
    EXPECT_EQ(w.windowTitle(), "Varzo");
    QMenuBar* menu = w.menuBar();
    EXPECT_EQ(menu->objectName(), "Varzo_main");
    QStringList pads;
    for (QAction* a : menu->actions()) pads << a->text();
    EXPECT_EQ(pads, (QStringList{"&Generalidades", "&Fichas", "&Movimientos", "&Informes",
                                 "&Procesos", "&Salir"}));
    // Every bar in its popup's order, with its hot letter marked and its status text.
    for (const MenuPad& pad : mainMenuPads()) {
        std::vector<std::string> popups = {pad.popup};
        // The list grows while it is walked: it starts with the pad's own popup and each submenu
        // bar appends its target, so nested popups are visited too. An index is used because
        // push_back may move the elements and would break a range loop.
        for (size_t i = 0; i < popups.size(); ++i) {
            QMenu* m = w.popup(popups[i]);
            ASSERT_NE(m, nullptr) << popups[i];
            std::vector<MenuBar> bars = menuBars(popups[i]);
            // The sizes must agree before the loop below, which indexes the actions by the table's
            // position.
            ASSERT_EQ(m->actions().size(), static_cast<qsizetype>(bars.size())) << popups[i];
            for (size_t j = 0; j < bars.size(); ++j) {
                QAction* a = m->actions()[static_cast<qsizetype>(j)];
                const MenuBar& b = bars[j];
                // The action at position j and the one found by popup name and bar number must be
                // the same object, since other tests and the rights checks reach bars by number.
                EXPECT_EQ(a, w.bar(b.popup, b.number));
                EXPECT_EQ(plain(a->text()).toStdString(), b.caption);
                if (b.hotLetter) {
                    // The letter after the mark is the hot one: in "&Fichas" the mark is at 0 and
                    // the letter, F, at 1. A bar without a hot letter skips this check.
                    int at = a->text().indexOf('&');
                    ASSERT_GE(at, 0) << b.caption;
                    EXPECT_EQ(a->text()[at + 1], QChar(b.hotLetter)) << b.caption;
                }
                EXPECT_EQ(a->statusTip().toStdString(), b.statusText);
                if (b.action == MenuAction::Submenu) {
                    EXPECT_NE(a->menu(), nullptr);
                    // The submenu's bars are checked in a later round of the enclosing loop.
                    popups.push_back(b.target);
                }
            }
        }
    }
    EXPECT_EQ(plain(w.bar("otrosproce", 4)->text()), "Mantenimiento");
    EXPECT_EQ(w.popup("cierrepro")->actions().size(), 2);
    EXPECT_EQ(plain(w.bar("cierrepro", 2)->text()), "Cargar Archivo Agustin Codazzi");

    QToolBar* tb = w.toolbar();
    EXPECT_EQ(tb->objectName(), "app_standardtoolbar");
    EXPECT_FALSE(tb->isMovable());
    for (const char* tip : {"Predios", "Factura", "Pagos"})
        ASSERT_NE(w.toolbarButton(tip), nullptr) << tip;
    EXPECT_EQ(w.toolbarButton("empresa")->text(), "MUNICIPIO DE PRUEBA");
    EXPECT_TRUE(w.toolbarButton("empresa")->font().bold());
    EXPECT_EQ(w.dateControl()->value(), xbase::Date::fromYmd(2015, 3, 9));

    // Both the login state and the rights are opened here so that the saved picture shows the
    // window with its entries enabled. The picture is for the eye; no check depends on it.
    w.setUsable(true);
    Rights all;
    all.fill(true);
    w.applyRights(all);
    w.show();
    w.grab().save(QString(IP_TEST_BINARY_DIR) + "/main_window.png");
}

TEST(MainWindowTest, RightsAndLoginStateDecideWhatCanBeUsed) {
    MainWindow w("X", xbase::Date::fromYmd(2015, 3, 9));
    // Counts the enabled pads; isEnabled adds 0 or 1 for each.
    auto pads = [&] {
        int on = 0;
        for (QAction* a : w.menuBar()->actions()) on += a->isEnabled();
        return on;
    };
    EXPECT_EQ(pads(), 0);  // the login window is open
    EXPECT_FALSE(w.dateControl()->isEnabled());
    EXPECT_FALSE(w.toolbarButton("Predios")->isEnabled());
    // The braces matter: they set each right to false, so that the single one set below is the
    // only one granted.
    Rights r{};
    r[static_cast<size_t>(rightIndex("pagos"))] = true;
    // The rights are applied while the window is still unusable and must take effect once
    // setUsable opens it.
    w.applyRights(r);
    w.setUsable(true);
    // One right is enough for all six pads to open: the rights decide on bars and buttons, not on
    // the pads above them.
    EXPECT_EQ(pads(), 6);
    EXPECT_TRUE(w.dateControl()->isEnabled());
    EXPECT_FALSE(w.toolbarButton("Predios")->isEnabled());
    EXPECT_FALSE(w.bar("fichas", 1)->isEnabled());
    EXPECT_FALSE(w.toolbarButton("Factura")->isEnabled());
    EXPECT_TRUE(w.toolbarButton("Pagos")->isEnabled());
    EXPECT_TRUE(w.bar("movimiento", 4)->isEnabled());
    EXPECT_FALSE(w.bar("movimiento", 5)->isEnabled());
    EXPECT_TRUE(w.bar("movimiento", 7)->isEnabled());
    EXPECT_FALSE(w.bar("procesos", 4)->isEnabled());
    EXPECT_FALSE(w.bar("generalida", 4)->isEnabled());
    EXPECT_TRUE(w.bar("procesos", 5)->isEnabled());
    // Salir is open although pagos is the only right granted; LoginSalirAndMenuSalirEndTheRun uses
    // the same bar with a user who has no rights at all.
    EXPECT_TRUE(w.bar("salir", 1)->isEnabled());
    // A toolbar made available again keeps the buttons whose bars are closed.
    w.setToolbarAvailable(false);
    // A button needs both its right and an available toolbar; taking either away disables it.
    EXPECT_FALSE(w.toolbarButton("Pagos")->isEnabled());
    w.setToolbarAvailable(true);
    EXPECT_TRUE(w.toolbarButton("Pagos")->isEnabled());
    EXPECT_FALSE(w.toolbarButton("Predios")->isEnabled());
    // A second login replaces every governed entry's state.
    r = {};
    r[static_cast<size_t>(rightIndex("fichas"))] = true;
    w.applyRights(r);
    EXPECT_TRUE(w.toolbarButton("Predios")->isEnabled());
    EXPECT_FALSE(w.toolbarButton("Pagos")->isEnabled());
}

// Runs the whole program against a fresh folder: prepare, the main window, then the first-user
// form or the login window, depending on whether the user table already holds someone. The
// scripted Ui records messages and supplies the answers, and the windows are driven by calling
// their widgets.
class ApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("shell_ui_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "prog" / "VIG15");
        for (const auto& def : defs()) templates::writeTemplate(def, root / "prog");
        program.setFolders(root / "prog", "VIG15");
        program.set("g_empresa", std::string("MUNICIPIO"));
        // A fixed clock makes dates and log lines predictable: 3600000 milliseconds after midnight
        // is the 01:00:00 expected in the run log.
        program.clock = [] {
            return xbase::expr::ClockReading{xbase::Date::fromYmd(2015, 3, 9), 3600000};
        };
    }
    void TearDown() override {
        // The Application goes first, so that its windows and open tables are gone before the
        // folder under them is deleted.
        app.reset();
        fs::remove_all(root);
    }
    static const std::vector<templates::TemplateDef>& defs() {
        // Read once and shared by the tests in this process; being static, the list outlives each
        // Application built from it.
        static const auto d = templates::readTemplateSet(IP_TEMPLATE_DEFS);
        return d;
    }
    // Can be called again after app.reset() to start a second run on the same folder. A failed
    // ASSERT here leaves only this helper, not the calling test.
    void start() {
        app = std::make_unique<Application>(program, ui, defs(), workstationOf("PC1 # ana"));
        registerModule(*app);
        ASSERT_TRUE(app->prepare());
        ASSERT_TRUE(app->showWindow());
    }
    // A run whose user table holds ANA, password "clave", with one right (or none).
    void startWithUser(const std::string& right) {
        // The first call finds no users and answers FirstUser, leaving a user table that can be
        // opened below. When start() prepares again, ANA is there and the login window opens
        // instead of the first-user form.
        ASSERT_EQ(prepareUsers(program, defs()), FirstScreen::FirstUser);
        {
            // The inner block closes the table before start(); even a shared hold would keep the
            // rights screen from opening.
            UserTable t(data(), xbase::OpenMode::Shared);
            uint32_t ana = t.add("ANA", "clave", xbase::Date::fromYmd(2015, 1, 1));
            if (!right.empty()) t.setRight(ana, right, true);
        }
        start();
    }
    void login(const QString& name, const QString& password) {
        // The window is fetched anew on each call, since it comes and goes with logins. Setting
        // the text directly skips the key handling, which EnterThroughTheLoginWindow covers.
        LoginWindow* w = app->loginWindow();
        ASSERT_NE(w, nullptr);
        w->nameBox()->setText(name);
        w->passwordBox()->setText(password);
        w->findChild<QPushButton*>("Aceptar")->click();
    }
    fs::path data() const { return root / "prog" / "VIG15"; }
    // Fills the add-user form (the first-user form or the rights screen's dialog) and presses
    // "Aceptar".
    static void fill(AddUserDialog* form, const QString& name, const QString& password = "X") {
        // The password goes into both boxes so that the repetition matches; the default serves
        // tests that do not care about it.
        form->nameBox()->setText(name);
        form->passwordBox()->setText(password);
        form->repeatBox()->setText(password);
        form->findChild<QPushButton*>("Aceptar")->click();
    }

    // A first start whose first user ANA has just been added: the rights screen is open.
    UsersDialog* rightsOfFirstUser() {
        start();
        fill(app->firstUserForm(), "ANA");
        return app->usersScreen();
    }

    fs::path root;
    desk::ScriptedUi ui;
    Program program{ui};
    // Declared last, so it is destroyed before the program and the Ui it was built from.
    std::unique_ptr<Application> app;
};

TEST_F(ApplicationTest, FirstStartFirstUserRightsScreenThenLogin) {
    start();
    EXPECT_EQ(ui.notices(), (std::vector<std::string>{"NO HAY USUARIOS DISPONIBLES"}));
    AddUserDialog* first = app->firstUserForm();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "Agregar usuario");
    EXPECT_FALSE(app->mainWindow()->bar("fichas", 1)->isEnabled());
    first->nameBox()->setText("admin");
    first->passwordBox()->setText("clave");
    // Differs from the password only in case and must still be accepted: the two entries are
    // compared without regard to case.
    first->repeatBox()->setText("CLAVE");
    first->findChild<QPushButton*>("Aceptar")->click();
    // The streamed text is evaluated only when the check fails, so lastMessage is not called while
    // the list is empty.
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().text;  // added silently

    UsersDialog* users = app->usersScreen();
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->windowTitle(), "Usuarios y Permisos");
    EXPECT_EQ(users->userList()->currentText(), "ADMIN");
    users->rightBox("fichas")->setChecked(true);
    // The Devodu group has to include clavesacce: the screen refuses to close while nobody holds
    // that right, and the bar generalida 6 opens after the login below.
    users->selectAllBox("Devodu")->setChecked(true);
    EXPECT_EQ(app->loginWindow(), nullptr);
    users->button("Guardar\\Salir")->click();

    EXPECT_FALSE(app->mainWindow()->usable());
    // The name was added as "admin" and is stored as ADMIN; logging in with lower case finds it
    // all the same.
    login("admin", "clave");
    EXPECT_FALSE(app->ended());
    EXPECT_EQ(app->user(), "ADMIN");
    MainWindow* w = app->mainWindow();
    EXPECT_TRUE(w->usable());
    EXPECT_TRUE(w->toolbarButton("Predios")->isEnabled());
    EXPECT_TRUE(w->bar("generalida", 6)->isEnabled());
    // Rights that were not ticked stay closed after the login.
    EXPECT_FALSE(w->toolbarButton("Pagos")->isEnabled());
    EXPECT_FALSE(w->bar("procesos", 2)->isEnabled());

    // The date control sets the working date and year.
    EXPECT_EQ(program.text("g_periodo"), "2015");
    w->dateControl()->setValue(xbase::Date::fromYmd(2014, 12, 31));
    EXPECT_EQ(program.date("g_fecha"), xbase::Date::fromYmd(2014, 12, 31));
    EXPECT_EQ(program.text("g_periodo"), "2014");
    // This date does not follow the control: it keeps the clock's 9 March 2015 while g_fecha and
    // g_periodo move to 2014.
    EXPECT_EQ(program.date("g_fec_emision"), xbase::Date::fromYmd(2015, 3, 9));

    // "Claves de Acceso" leads back to the login window through the rights screen, which keeps
    // its dispatch open, with the module's library, until it closes.
    bool wasOpen = false;
    // trigger() below blocks while the rights screen is open, so the checks are queued to run
    // inside its event loop.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(app->usersScreen(), nullptr);
        wasOpen = true;
        EXPECT_EQ(app->dispatcher().running(), "IMP15");
        EXPECT_TRUE(app->dispatcher().libraryCallable("edcficha"));
        // The open screen holds the user table exclusively, so even a shared opening has to throw.
        EXPECT_THROW(UserTable(data(), xbase::OpenMode::Shared), xbase::Error);
        // Closing the screen ends the dispatch and lets trigger() return.
        app->usersScreen()->button("Guardar\\Salir")->click();
    });
    w->bar("generalida", 6)->trigger();
    EXPECT_TRUE(wasOpen);
    EXPECT_EQ(app->dispatcher().running(), "");
    EXPECT_NE(app->loginWindow(), nullptr);
    EXPECT_FALSE(w->usable());
}

TEST_F(ApplicationTest, CancellingTheFirstUserFormEndsTheRun) {
    start();
    app->firstUserForm()->findChild<QPushButton*>("Cerrar")->click();
    EXPECT_TRUE(app->ended());
}

TEST_F(ApplicationTest, LoginSalirAndMenuSalirEndTheRun) {
    startWithUser("");
    EXPECT_EQ(ui.notices().back(), "CONFIRME NOMBRE Y CONTRASEÑA PARA INGRESAR");
    app->loginWindow()->findChild<QPushButton*>("Salir")->click();
    EXPECT_TRUE(app->ended());

    // The folder is kept, so the second run finds ANA and asks for the login at once. The first
    // Application must be gone before the new one is built.
    app.reset();
    start();
    login("ANA", "clave");
    ASSERT_TRUE(app->mainWindow()->usable());
    program.yz = {"AB000001"};
    // One byte is no valid table, so its removal on leaving cannot rely on opening it.
    std::ofstream(data() / "AB000001.DBF") << "x";
    app->mainWindow()->bar("salir", 1)->trigger();
    EXPECT_TRUE(app->ended());
    EXPECT_FALSE(fs::exists(data() / "AB000001.DBF"));
}

TEST_F(ApplicationTest, RightsScreenRefusedWhileTheUserTableIsInUse) {
    start();
    fill(app->firstUserForm(), "ANA");
    ASSERT_NE(app->usersScreen(), nullptr);
    // While the screen is open nobody else can open the table.
    EXPECT_THROW(UserTable(data(), xbase::OpenMode::Shared), xbase::Error);
    // Without this right for some user the screen would not close and the login below could not
    // take place.
    app->usersScreen()->rightBox("clavesacce")->setChecked(true);
    app->usersScreen()->button("Guardar\\Salir")->click();
    login("ANA", "X");
    // A shared opening is enough to block the rights screen, which needs the table for itself.
    UserTable other(data(), xbase::OpenMode::Shared);
    // Needs no queued close: the screen is refused, so the call returns at once.
    app->dispatcher().callmodulo("IMP15");
    EXPECT_EQ(app->usersScreen(), nullptr);
    EXPECT_EQ(ui.lastMessage().text, kUsersBusy);
}

TEST_F(ApplicationTest, RightsScreenAddsAndDeletesUsersAndEscInTheDialogEndsTheRun) {
    UsersDialog* users = rightsOfFirstUser();
    ASSERT_NE(users, nullptr);
    users->rightBox("pagos")->setChecked(true);
    users->rightBox("clavesacce")->setChecked(true);
    users->button("Nuevo Usuario")->click();
    AddUserDialog* add = users->addDialog();
    ASSERT_NE(add, nullptr);
    fill(add, "BETO", "Y");
    EXPECT_EQ(ui.lastMessage().text, "El usuario ha sido agregado...");
    EXPECT_EQ(users->userList()->currentText(), "BETO");
    // The boxes follow the selected user: BETO is new and has no rights, although pagos was just
    // ticked for ANA.
    EXPECT_FALSE(users->rightBox("pagos")->isChecked());
    EXPECT_EQ(users->userList()->count(), 2);

    // The answer has to be queued before the click, because the question is asked and answered
    // inside it.
    ui.answer(desk::Answer::Yes);
    users->button("Eliminar Usuario")->click();
    EXPECT_EQ(ui.lastMessage().text, "¿Desea eliminar el usuario BETO?");
    EXPECT_EQ(users->userList()->count(), 1);
    EXPECT_EQ(users->userList()->currentText(), "ANA");
    // With BETO gone the list falls back to ANA, and her tick has been kept.
    EXPECT_TRUE(users->rightBox("pagos")->isChecked());

    users->button("Nuevo Usuario")->click();
    users->addDialog()->findChild<QPushButton*>("Cerrar")->click();
    // Closing the add-user dialog ends the whole run and leads to no login. It is allowed here
    // because ANA holds clavesacce; TheRightsScreenKeepsSomeoneWhoCanAdministerTheUsers covers the
    // refusal.
    EXPECT_TRUE(app->ended());
    EXPECT_EQ(app->loginWindow(), nullptr);
}

TEST_F(ApplicationTest, ToolbarButtonDispatchesWithTheSharedContextClosed) {
    startWithUser("fichas");
    xbase::TableContext shared(data());
    shared.use("IPREGIST.DBF");
    program.context = &shared;
    std::vector<std::string> ran;
    app->dispatcher().registerEntry("IMP21", [&](Program&, std::string_view code) {
        ran.emplace_back(code);
        // The dispatcher has to close the tables of the shared context before the entry runs, so
        // the alias opened above is gone by now.
        EXPECT_TRUE(shared.aliases().empty());
    });
    login("ANA", "clave");
    app->mainWindow()->toolbarButton("Predios")->click();
    app->mainWindow()->toolbarButton("Pagos")->click();  // unavailable: nothing happens
    EXPECT_EQ(ran, (std::vector<std::string>{"IMP21"}));
    // The context is a local of this test and dies before the fixture's program, which must not be
    // left pointing at it.
    program.context = nullptr;
}

// A screen with pending work: its close asks, and No keeps it open.
class AskingScreen : public QDialog {
  public:
    AskingScreen(desk::Ui& ui, QWidget* parent) : QDialog(parent), ui_(ui) {}

  protected:
    void closeEvent(QCloseEvent* e) override {
        // A close event starts out accepted, so only the No answer needs a call; ignoring the
        // event leaves the window open.
        if (!ui_.ask("¿Desea descartar la factura sin guardar?")) e->ignore();
    }

  private:
    desk::Ui& ui_;
};

// Covers three kinds of window: one registered with the screens, one opened from the menu, and one
// known to nobody but its parent that also refuses to close.
TEST_F(ApplicationTest, NoWindowOfOneUserIsLeftForTheNextLogin) {
    startWithUser("clavesacce");
    login("ANA", "clave");
    // A QPointer turns null when its object is destroyed, so the test can ask whether a window is
    // gone without touching freed memory.
    QPointer<QDialog> billing = new QDialog(app->mainWindow());
    billing->setAttribute(Qt::WA_DeleteOnClose);
    app->screens().add("frmmvmtos", billing);
    billing->show();
    std::vector<MenuBar> bars = menuBars("otrosproce");
    ASSERT_TRUE(app->runBar(bars[8]));  // "Editor de comandos"
    QPointer<QWidget> editor = app->screens().find("frmtools");
    ASSERT_TRUE(editor && editor->isVisible());
    QPointer<AskingScreen> asking = new AskingScreen(ui, app->mainWindow());
    asking->show();

    ui.answer(desk::Answer::No);  // the pending work is kept: the screen still goes
    // The way back to the login leads through the rights screen, which blocks trigger() until this
    // queued click closes it.
    QTimer::singleShot(0, [&] { app->usersScreen()->button("Guardar\\Salir")->click(); });
    app->mainWindow()->bar("generalida", 6)->trigger();
    // Shows that the question really was asked, so the window went in spite of the No and not
    // because the question was skipped.
    EXPECT_TRUE(ui.allAnswersUsed());
    EXPECT_EQ(ui.lastMessage().text, "¿Desea descartar la factura sin guardar?");
    // Windows deleted on close are only marked for deletion, and that waits for the event loop;
    // this carries it out now so that the pointers can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!billing && !editor && !asking);
    // Catches leftovers the three pointers do not know about. Hidden windows may remain; a visible
    // one must be the main window or the login window.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) {
            EXPECT_TRUE(w == app->mainWindow() || w == app->loginWindow())
                << w->objectName().toStdString();
        }
    }
    ASSERT_NE(app->loginWindow(), nullptr);
    EXPECT_EQ(app->loginWindow()->windowModality(), Qt::ApplicationModal);

    // Nobody is logged in: no module starts, whoever asks.
    EXPECT_FALSE(program.loggedIn());
    bool ran = false;
    // The entry is registered so that the refusal can come only from the missing login and not
    // from an unknown code.
    app->dispatcher().registerEntry("IMP21", [&](Program&, std::string_view) { ran = true; });
    app->dispatcher().callmodulo("IMP21");
    EXPECT_FALSE(ran);
    EXPECT_EQ(ui.lastMessage().text,
              "Ingrese al sistema con su usuario y contraseña antes de usar esta opción");
    EXPECT_FALSE(app->runBar(bars[8]));
    EXPECT_EQ(app->screens().find("frmtools"), nullptr);
}

TEST_F(ApplicationTest, ReorganiseFromTheMenuAsksFirst) {
    startWithUser("reorganiza");
    login("ANA", "clave");
    ui.answer(desk::Answer::No);
    // The index counts from 0, so this is the second bar of the popup. Answering No keeps the
    // reorganisation from running.
    app->runBar(menuBars("procesos")[1]);
    EXPECT_EQ(ui.lastMessage().text, "Desea Reorganizar");
    EXPECT_TRUE(ui.allAnswersUsed());
}

// The dialogs' boxes and the run log, for the tests of unexpected errors.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as an empty string, so a missing log fails the search for
    // its text instead of throwing.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ApplicationTest, ANameLongerThanTheFieldIsCutByTheBoxAndAnEngineErrorIsAMessage) {
    start();
    AddUserDialog* first = app->firstUserForm();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->nameBox()->maxLength(), 20);  // nombreuser C 20
    first->nameBox()->setText(QString(30, 'A'));
    // The box cuts text set by the program as well as typed text: 30 letters become 20.
    EXPECT_EQ(first->nameBox()->text(), QString(20, 'A'));

    // Should a value still reach the engine too wide, the run goes on after a stop box.
    first->nameBox()->setMaxLength(32767);
    // With the limit lifted above, all 30 letters pass the box and reach a field that is 20 wide.
    first->nameBox()->setText(QString(30, 'A'));
    first->passwordBox()->setText("X");
    first->repeatBox()->setText("X");
    first->findChild<QPushButton*>("Aceptar")->click();
    const desk::Message& m = ui.lastMessage();
    EXPECT_EQ(m.title, "Error");
    EXPECT_EQ(m.icon, desk::Icon::Stop);
    // The message has to say where it happened, in which table, and what the engine reported.
    for (const char* part : {"Agregar usuario", "IPPASSWO", "value too wide for field NOMBREUSER"})
        EXPECT_NE(m.text.find(part), std::string::npos) << part << " in " << m.text;
    EXPECT_FALSE(app->ended());
    // The same form must still be open, not a new one, so that the user can correct the name and
    // try again.
    ASSERT_EQ(app->firstUserForm(), first);
    EXPECT_TRUE(first->isVisible());
    std::string log = readFile(data() / kRunLog);
    // The log line runs time, user, workstation, place and error. The user part is blank because
    // nobody has logged in yet.
    EXPECT_NE(log.find("09/03/2015 01:00:00 |  | PC1 # ana | Agregar usuario (IPPASSWO) | value "
                       "too wide for field NOMBREUSER"),
              std::string::npos)
        << log;

    // The add-user dialog of the rights screen cuts the name the same way.
    first->nameBox()->setText("ANA");
    // The corrected name goes through in the same form, so the failed attempt does not stand in
    // the way.
    first->findChild<QPushButton*>("Aceptar")->click();
    UsersDialog* users = app->usersScreen();
    ASSERT_NE(users, nullptr);
    users->button("Nuevo Usuario")->click();
    ASSERT_NE(users->addDialog(), nullptr);
    EXPECT_EQ(users->addDialog()->nameBox()->maxLength(), 20);
}

TEST_F(ApplicationTest, FirstLoginWithoutTheWorkstationTableSaysReorganizarCreatesIt) {
    startWithUser("");
    // The table is removed with its index after start(), so the login is the first step to find it
    // missing.
    fs::remove(data() / "IPUSUARI.DBF");
    fs::remove(data() / "IPUSUARI.CDX");
    login("ANA", "clave");
    // A missing workstation table costs a message, not the login.
    EXPECT_FALSE(app->ended());
    EXPECT_TRUE(app->mainWindow()->usable());
    EXPECT_EQ(app->user(), "ANA");
    EXPECT_EQ(ui.lastMessage().text, missingTableText("IPUSUARI"));
    EXPECT_NE(ui.lastMessage().text.find("\"Reorganizar\""), std::string::npos);
}

TEST_F(ApplicationTest, TheThirdWrongPasswordSaysTheUserIsLockedBeforeTheEnd) {
    startWithUser("");
    // login asserts that its window exists, so the first two failures must leave it open for
    // another try.
    for (int i = 0; i < 3; ++i) login("ANA", "mala");
    EXPECT_TRUE(app->ended());
    EXPECT_EQ(ui.lastMessage().text, "El Usuario esta Bloqueado. Consulte a Sistemas...");
}

TEST_F(ApplicationTest, TheRightsScreenKeepsSomeoneWhoCanAdministerTheUsers) {
    UsersDialog* users = rightsOfFirstUser();
    ASSERT_NE(users, nullptr);
    // Nobody keeps "Claves de acceso": neither the button, the close box nor the add-user
    // dialog's "Cerrar" leave the screen.
    users->button("Guardar\\Salir")->click();
    EXPECT_EQ(ui.lastMessage().text, kNoAdministrator);
    EXPECT_EQ(app->usersScreen(), users);
    EXPECT_TRUE(users->isVisible());
    // The close box takes the same check as the button: the window is still visible afterwards.
    users->close();
    EXPECT_TRUE(users->isVisible());
    users->button("Nuevo Usuario")->click();
    // This button ends the run when an administrator exists; here it only closes the dialog and
    // the rights screen stays.
    users->addDialog()->findChild<QPushButton*>("Cerrar")->click();
    EXPECT_FALSE(app->ended());
    EXPECT_TRUE(users->isVisible());
    // A locked administrator does not count.
    users->rightBox("clavesacce")->setChecked(true);
    // ANA is the only user with the right, so locking her leaves nobody able to administer.
    users->lockBox()->setChecked(true);
    // Counting messages shows that the refusal is told again here, and below that the accepted
    // close adds none.
    size_t before = ui.messages().size();
    users->button("Guardar\\Salir")->click();
    EXPECT_EQ(ui.messages().size(), before + 1);
    EXPECT_TRUE(users->isVisible());
    users->lockBox()->setChecked(false);
    users->button("Guardar\\Salir")->click();
    EXPECT_EQ(ui.messages().size(), before + 1);
    EXPECT_FALSE(users->isVisible());
    EXPECT_NE(app->loginWindow(), nullptr);
}

TEST_F(ApplicationTest, EachTickAndEachAddedUserIsOnTheDiskWhileTheScreenIsOpen) {
    UsersDialog* users = rightsOfFirstUser();
    ASSERT_NE(users, nullptr);
    users->rightBox("pagos")->setChecked(true);
    // The Procesos group includes REINDEXAR, which is why ANA's second column is expected to be
    // True.
    users->selectAllBox("Procesos")->setChecked(true);
    users->button("Nuevo Usuario")->click();
    fill(users->addDialog(), "BETO", "Y");
    // BETO became the selected user when he was added, so this tick is his and not ANA's.
    users->rightBox("fichas")->setChecked(true);
    // An outside reader sees the file as it is now, with the screen still open.
    const std::string script =
        "import dbfread,sys\n"
        "for r in dbfread.DBF(sys.argv[1], char_decode_errors='replace'):\n"
        "    print(r['NOMBREUSER'], r['PAGOS'], r['REINDEXAR'], r['FICHAS'])\n";
    const fs::path py = root / "read.py";
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before it is run.
    std::ofstream(py) << script;
    const fs::path out = root / "read.txt";
    std::string cmd = std::string(IP_DEBIAN_PYTHON) + " " + py.string() + " " +
                      (data() / "IPPASSWO.DBF").string() + " > " + out.string();
    // Zero means that the command ran and the script ended without error; a table it could not
    // read would fail here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The columns are the name, then PAGOS, REINDEXAR and FICHAS. No save button has been pressed
    // since the ticks, so each one must have been written when it was made.
    EXPECT_EQ(readFile(out), "ANA True True False\nBETO False False True\n");
    ASSERT_TRUE(users->isVisible());
    // BETO gets the right because he is the selected user; anyone holding it is enough for the
    // screen to close.
    users->rightBox("clavesacce")->setChecked(true);
    users->button("Guardar\\Salir")->click();
}

TEST_F(ApplicationTest, TheFirstUserFormWaitsWhileAnotherWorkstationHoldsTheUserTable) {
    // start() cannot be used here: the other workstation has to take the table after prepare() and
    // before the form is accepted.
    app = std::make_unique<Application>(program, ui, defs(), workstationOf("PC1 # ana"));
    ASSERT_TRUE(app->prepare());
    auto other = std::make_unique<UserTable>(data(), xbase::OpenMode::Exclusive);
    ASSERT_TRUE(app->showWindow());
    AddUserDialog* first = app->firstUserForm();
    ASSERT_NE(first, nullptr);
    fill(first, "ANA");
    EXPECT_EQ(ui.lastMessage().text, kUsersBusy);
    EXPECT_FALSE(app->ended());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(app->usersScreen(), nullptr);
    other.reset();
    // The boxes are not filled again: the form kept its contents through the refusal, so pressing
    // the button once more is enough.
    first->findChild<QPushButton*>("Aceptar")->click();
    ASSERT_NE(app->usersScreen(), nullptr);
    EXPECT_EQ(app->usersScreen()->userList()->currentText(), "ANA");
}

TEST_F(ApplicationTest, AnEntryNotBuiltSaysSoInTheStatusBar) {
    startWithUser("fichas");
    login("ANA", "clave");
    MainWindow* w = app->mainWindow();
    w->bar("informes", 1)->trigger();  // frmcaja: not in this build
    EXPECT_EQ(w->statusBar()->currentMessage(), "Opción aún no disponible en esta versión");
    // Cleared so that the next check cannot pass on the message left by the bar above.
    w->statusBar()->clearMessage();
    w->toolbarButton("Predios")->click();  // IMP21: no entry registered
    EXPECT_EQ(w->statusBar()->currentMessage(), "Opción aún no disponible en esta versión");
    // Once a subsystem registers the entry the message is gone.
    bool ran = false;
    app->dispatcher().registerEntry("IMP21", [&](Program&, std::string_view) { ran = true; });
    w->statusBar()->clearMessage();
    w->toolbarButton("Predios")->click();
    EXPECT_TRUE(ran);
    EXPECT_EQ(w->statusBar()->currentMessage(), "");
}

TEST_F(ApplicationTest, AnErrorInAModuleIsAMessageAndTheRunGoesOn) {
    startWithUser("fichas");
    login("ANA", "clave");
    app->dispatcher().registerEntry("IMP21", [](Program&, std::string_view) {
        // The exception leaves the entry itself; the program around it has to catch it and turn it
        // into a message and a log line.
        throw xbase::Error(xbase::ErrorCode::NotFound, "no such table: IPMAE.DBF");
    });
    app->mainWindow()->bar("fichas", 1)->trigger();
    EXPECT_EQ(ui.lastMessage().title, "Error");
    EXPECT_NE(ui.lastMessage().text.find("Módulo IMP21"), std::string::npos);
    EXPECT_NE(ui.lastMessage().text.find("no such table: IPMAE.DBF"), std::string::npos);
    EXPECT_FALSE(app->ended());
    EXPECT_TRUE(app->mainWindow()->usable());
    // The code is cleared although the entry never returned normally; a dispatch left open would
    // still be named here.
    EXPECT_EQ(app->dispatcher().running(), "");
    std::string log = readFile(data() / kRunLog);
    // Now the user part is filled, unlike the log line of a failure before the login.
    EXPECT_NE(log.find("| ANA | PC1 # ana | Módulo IMP21 | no such table: IPMAE.DBF"),
              std::string::npos)
        << log;
}

// Keys as the keyboard delivers them to the widget that has the focus.
void typeInto(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // A line edit inserts the event's text, so the key code can stay 0. Unlike setText, this
        // goes through the box's own handling of typed keys.
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &down);
    }
}
void enter(QWidget* w) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(w, &down);
}

TEST_F(ApplicationTest, EnterThroughTheLoginWindow) {
    startWithUser("fichas");
    LoginWindow* w = app->loginWindow();
    ASSERT_NE(w, nullptr);
    // The window that opens has the focus in its name box.
    ASSERT_EQ(w->focusWidget(), w->nameBox());
    // The focus widget is read again at each step because Enter moves it. The window's own
    // focusWidget is used, which works even when the window is not the active one.
    typeInto(w->focusWidget(), "ana");
    enter(w->focusWidget());
    ASSERT_EQ(w->focusWidget(), w->passwordBox());
    typeInto(w->focusWidget(), "clave");
    // Typed letters are turned into capitals as they arrive: "ana" shows as ANA.
    EXPECT_EQ(w->nameBox()->text(), "ANA");
    EXPECT_EQ(w->passwordBox()->text(), "CLAVE");
    EXPECT_EQ(w->passwordBox()->displayText(), "*****");
    // The closed new-password boxes are passed over: Enter in the last open box accepts.
    enter(w->focusWidget());
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().text;
    // One login window and three uses of Enter at most: the name, then the password, whose Enter
    // already logs in.
    EXPECT_EQ(app->user(), "ANA");
    EXPECT_TRUE(app->mainWindow()->usable());
}

TEST_F(ApplicationTest, EnterThroughTheFirstUserForm) {
    start();
    AddUserDialog* f = app->firstUserForm();
    ASSERT_EQ(f->focusWidget(), f->nameBox());
    typeInto(f->focusWidget(), "ana");
    enter(f->focusWidget());
    typeInto(f->focusWidget(), "x");
    // From the password box Enter leads to the repetition, so the second x lands there and the two
    // entries match.
    enter(f->focusWidget());
    typeInto(f->focusWidget(), "x");
    EXPECT_EQ(f->nameBox()->text(), "ANA");
    EXPECT_EQ(f->passwordBox()->text(), "X");
    EXPECT_EQ(f->repeatBox()->text(), "X");
    EXPECT_EQ(f->repeatBox()->displayText(), "*");
    enter(f->focusWidget());  // Enter in the last box accepts
    ASSERT_NE(app->usersScreen(), nullptr);
    EXPECT_EQ(app->usersScreen()->userList()->currentText(), "ANA");
    EXPECT_GE(app->usersScreen()->minimumWidth(), 600);
}

TEST_F(ApplicationTest, DesbloquearFromTheCommandLine) {
    startWithUser("");
    // Three wrong passwords lock ANA and end the run, which is the state the command has to undo.
    for (int i = 0; i < 3; ++i) login("ANA", "mala");
    ASSERT_TRUE(app->ended());
    // The run is closed first so that it holds no table while the separate process works on the
    // same folder.
    app.reset();
    const fs::path out = root / "salida.txt";
    std::string cmd = std::string(IP_PROGRAM_DIR) + "/impuesto_predial --desbloquear ana " +
                      data().string() + " > " + out.string();
    int status = std::system(cmd.c_str());
    // system returns a wait status and not an exit code; WEXITSTATUS has meaning only after a
    // normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The name is given as "ana" and reported as ANA, and the folder is reported by its last part,
    // VIG15, not by its full path.
    EXPECT_EQ(readFile(out), "El usuario ANA quedó desbloqueado en VIG15\n");
    start();
    // The right password works again in a new run, so the unlocking was written to the table.
    login("ANA", "clave");
    EXPECT_EQ(app->user(), "ANA");
}

}  // namespace
}  // namespace shell::ui
