// The main window, the login window and the user screens offscreen with the scripted Ui.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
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
#include "shell/users.h"
#include "templates/template_def.h"
#include "xbase/context.h"
#include "xbase/error.h"

namespace shell::ui {
namespace {

namespace fs = std::filesystem;

QString plain(QString caption) {
    return caption.remove('&');
}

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
        for (size_t i = 0; i < popups.size(); ++i) {
            QMenu* m = w.popup(popups[i]);
            ASSERT_NE(m, nullptr) << popups[i];
            std::vector<MenuBar> bars = menuBars(popups[i]);
            ASSERT_EQ(m->actions().size(), static_cast<qsizetype>(bars.size())) << popups[i];
            for (size_t j = 0; j < bars.size(); ++j) {
                QAction* a = m->actions()[static_cast<qsizetype>(j)];
                const MenuBar& b = bars[j];
                EXPECT_EQ(a, w.bar(b.popup, b.number));
                EXPECT_EQ(plain(a->text()).toStdString(), b.caption);
                if (b.hotLetter) {
                    int at = a->text().indexOf('&');
                    ASSERT_GE(at, 0) << b.caption;
                    EXPECT_EQ(a->text()[at + 1], QChar(b.hotLetter)) << b.caption;
                }
                EXPECT_EQ(a->statusTip().toStdString(), b.statusText);
                if (b.action == MenuAction::Submenu) {
                    EXPECT_NE(a->menu(), nullptr);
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

    w.setUsable(true);
    Rights all;
    all.fill(true);
    w.applyRights(all);
    w.show();
    w.grab().save(QString(IP_TEST_BINARY_DIR) + "/main_window.png");
}

TEST(MainWindowTest, RightsAndLoginStateDecideWhatCanBeUsed) {
    MainWindow w("X", xbase::Date::fromYmd(2015, 3, 9));
    auto pads = [&] {
        int on = 0;
        for (QAction* a : w.menuBar()->actions()) on += a->isEnabled();
        return on;
    };
    EXPECT_EQ(pads(), 0);  // the login window is open
    EXPECT_FALSE(w.dateControl()->isEnabled());
    EXPECT_FALSE(w.toolbarButton("Predios")->isEnabled());
    Rights r{};
    r[static_cast<size_t>(rightIndex("pagos"))] = true;
    w.applyRights(r);
    w.setUsable(true);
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
    EXPECT_TRUE(w.bar("salir", 1)->isEnabled());
    // A toolbar made available again keeps the buttons whose bars are closed.
    w.setToolbarAvailable(false);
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
        program.clock = [] {
            return xbase::expr::ClockReading{xbase::Date::fromYmd(2015, 3, 9), 3600000};
        };
    }
    void TearDown() override {
        app.reset();
        fs::remove_all(root);
    }
    static const std::vector<templates::TemplateDef>& defs() {
        static const auto d = templates::readTemplateSet(IP_TEMPLATE_DEFS);
        return d;
    }
    void start() {
        app = std::make_unique<Application>(program, ui, defs(), workstationOf("PC1 # ana"));
        registerModule(*app);
        ASSERT_TRUE(app->prepare());
        ASSERT_TRUE(app->showWindow());
    }
    // A run whose user table holds ANA, password "clave", with one right (or none).
    void startWithUser(const std::string& right) {
        ASSERT_EQ(prepareUsers(program, defs()), FirstScreen::FirstUser);
        {
            UserTable t(data(), xbase::OpenMode::Shared);
            uint32_t ana = t.add("ANA", "clave", xbase::Date::fromYmd(2015, 1, 1));
            if (!right.empty()) t.setRight(ana, right, true);
        }
        start();
    }
    void login(const QString& name, const QString& password) {
        LoginWindow* w = app->loginWindow();
        ASSERT_NE(w, nullptr);
        w->nameBox()->setText(name);
        w->passwordBox()->setText(password);
        w->findChild<QPushButton*>("Aceptar")->click();
    }
    fs::path data() const { return root / "prog" / "VIG15"; }

    fs::path root;
    desk::ScriptedUi ui;
    Program program{ui};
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
    first->repeatBox()->setText("CLAVE");
    first->findChild<QPushButton*>("Aceptar")->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.lastMessage().text;  // added silently

    UsersDialog* users = app->usersScreen();
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->windowTitle(), "Usuarios y Permisos");
    EXPECT_EQ(users->userList()->currentText(), "ADMIN");
    users->rightBox("fichas")->setChecked(true);
    users->selectAllBox("Devodu")->setChecked(true);
    EXPECT_EQ(app->loginWindow(), nullptr);
    users->button("Guardar\\Salir")->click();

    EXPECT_FALSE(app->mainWindow()->usable());
    login("admin", "clave");
    EXPECT_FALSE(app->ended());
    EXPECT_EQ(app->user(), "ADMIN");
    MainWindow* w = app->mainWindow();
    EXPECT_TRUE(w->usable());
    EXPECT_TRUE(w->toolbarButton("Predios")->isEnabled());
    EXPECT_TRUE(w->bar("generalida", 6)->isEnabled());
    EXPECT_FALSE(w->toolbarButton("Pagos")->isEnabled());
    EXPECT_FALSE(w->bar("procesos", 2)->isEnabled());

    // The date control sets the working date and year.
    EXPECT_EQ(program.text("g_periodo"), "2015");
    w->dateControl()->setValue(xbase::Date::fromYmd(2014, 12, 31));
    EXPECT_EQ(program.date("g_fecha"), xbase::Date::fromYmd(2014, 12, 31));
    EXPECT_EQ(program.text("g_periodo"), "2014");
    EXPECT_EQ(program.date("g_fec_emision"), xbase::Date::fromYmd(2015, 3, 9));

    // "Claves de Acceso" leads back to the login window through the rights screen.
    w->bar("generalida", 6)->trigger();
    ASSERT_NE(app->usersScreen(), nullptr);
    EXPECT_THROW(UserTable(data(), xbase::OpenMode::Shared), xbase::Error);
    app->usersScreen()->button("Guardar\\Salir")->click();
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

    app.reset();
    start();
    login("ANA", "clave");
    ASSERT_TRUE(app->mainWindow()->usable());
    program.yz = {"AB000001"};
    std::ofstream(data() / "AB000001.DBF") << "x";
    app->mainWindow()->bar("salir", 1)->trigger();
    EXPECT_TRUE(app->ended());
    EXPECT_FALSE(fs::exists(data() / "AB000001.DBF"));
}

TEST_F(ApplicationTest, RightsScreenRefusedWhileTheUserTableIsInUse) {
    start();
    app->firstUserForm()->nameBox()->setText("ANA");
    app->firstUserForm()->passwordBox()->setText("X");
    app->firstUserForm()->repeatBox()->setText("X");
    app->firstUserForm()->findChild<QPushButton*>("Aceptar")->click();
    ASSERT_NE(app->usersScreen(), nullptr);
    // While the screen is open nobody else can open the table.
    EXPECT_THROW(UserTable(data(), xbase::OpenMode::Shared), xbase::Error);
    app->usersScreen()->button("Guardar\\Salir")->click();
    UserTable other(data(), xbase::OpenMode::Shared);
    app->dispatcher().callmodulo("IMP15");
    EXPECT_EQ(app->usersScreen(), nullptr);
    EXPECT_EQ(ui.lastMessage().text, kUsersBusy);
}

TEST_F(ApplicationTest, RightsScreenAddsAndDeletesUsersAndEscInTheDialogEndsTheRun) {
    start();
    AddUserDialog* first = app->firstUserForm();
    first->nameBox()->setText("ANA");
    first->passwordBox()->setText("X");
    first->repeatBox()->setText("X");
    first->findChild<QPushButton*>("Aceptar")->click();
    UsersDialog* users = app->usersScreen();
    ASSERT_NE(users, nullptr);
    users->rightBox("pagos")->setChecked(true);
    users->button("Nuevo Usuario")->click();
    AddUserDialog* add = users->addDialog();
    ASSERT_NE(add, nullptr);
    add->nameBox()->setText("BETO");
    add->passwordBox()->setText("Y");
    add->repeatBox()->setText("Y");
    add->findChild<QPushButton*>("Aceptar")->click();
    EXPECT_EQ(ui.lastMessage().text, "El usuario ha sido agregado...");
    EXPECT_EQ(users->userList()->currentText(), "BETO");
    EXPECT_FALSE(users->rightBox("pagos")->isChecked());
    EXPECT_EQ(users->userList()->count(), 2);

    ui.answer(desk::Answer::Yes);
    users->button("Eliminar Usuario")->click();
    EXPECT_EQ(ui.lastMessage().text, "¿Desea eliminar el usuario BETO?");
    EXPECT_EQ(users->userList()->count(), 1);
    EXPECT_EQ(users->userList()->currentText(), "ANA");
    EXPECT_TRUE(users->rightBox("pagos")->isChecked());

    users->button("Nuevo Usuario")->click();
    users->addDialog()->findChild<QPushButton*>("Cerrar")->click();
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
        EXPECT_TRUE(shared.aliases().empty());
    });
    login("ANA", "clave");
    app->mainWindow()->toolbarButton("Predios")->click();
    app->mainWindow()->toolbarButton("Pagos")->click();  // unavailable: nothing happens
    EXPECT_EQ(ran, (std::vector<std::string>{"IMP21"}));
    program.context = nullptr;
}

TEST_F(ApplicationTest, ReorganiseFromTheMenuAsksFirst) {
    start();
    ui.answer(desk::Answer::No);
    app->runBar(menuBars("procesos")[1]);
    EXPECT_EQ(ui.lastMessage().text, "Desea Reorganizar");
    EXPECT_TRUE(ui.allAnswersUsed());
}

}  // namespace
}  // namespace shell::ui
