// Users: the stored password hash, the add-user and first-user checks, the users-and-rights
// screen with the table held exclusively.

#include <gtest/gtest.h>

#include "login_support.h"
#include "shell/password.h"
#include "xbase/context.h"
#include "xbase/error.h"

namespace shell::testing {
namespace {

// Checks the password hash, the add-user form, the users screen and the unlock command on tables
// in a temporary data folder. Tests put users in the table, press the forms or the screen as a
// user would, and compare the rows and the recorded messages. How the table is held matters: form
// and login share it, while the screen takes it exclusively until it is destroyed, which is why
// several tests put it in a block. login_ok starts a new session per call, so failures are not
// counted across calls.
bool login_ok(Program& program, const std::string& name, const std::string& password) {
    LoginSession s(program, workstationOf("PC1 # ana"), nullptr);
    return s.accept({name, password, "", ""}).result == LoginSession::Result::LoggedIn;
}

TEST(PasswordTest, HashRoundTripIsSaltedAndIgnoresCaseAndBlanks) {
    std::string a = hashPassword("secreto");
    std::string b = hashPassword("SECRETO");
    EXPECT_NE(a, b);  // same password, different salt
    EXPECT_LE(a.size(), 128u);
    EXPECT_TRUE(passwordMatches(" Secreto ", a));
    EXPECT_TRUE(passwordMatches("secreto", b));
    EXPECT_FALSE(passwordMatches("secret", a));
    // Extra characters in front must fail too: the whole password is compared.
    EXPECT_FALSE(passwordMatches("XXsecreto", a));
    // An empty or blank stored hash matches nothing, not even an empty password.
    EXPECT_FALSE(passwordMatches("", ""));
    EXPECT_FALSE(passwordMatches("secreto", "   "));
    EXPECT_EQ(upperText("ñandú"), "ÑANDÚ");
}

// One life of the form: several presses on the same object, the result of the last one, and the
// messages of all of them together.
struct AddCase {
    bool firstUser;
    std::vector<std::array<std::string, 3>> presses;  // name, password, repetition
    AddUserForm::Result result;
    std::vector<std::string> messages;
};

TEST_F(UsersFixture, AddUserChecksCountsAndWordings) {
    const std::string dup = "El Usuario ya Existe en la Tabla de Usuarios del Sistema...";
    const std::string dupFirst = "El Usuario YA Existe en la Tabla de Usuarios del Sistema...";
    // The third refused name in a row gives up, and a taken name counts like an empty one. In the
    // last case two refusals are followed by the free name AN, so the later empty name is the
    // first of a new count and the form stays. "p" and "P " are refused as different, although the
    // hash would treat them as the same password.
    const std::vector<AddCase> cases = {
        {false,
         {{"nuevo", "p1", "p1"}},
         AddUserForm::Result::Added,
         {"El usuario ha sido agregado..."}},
        {true, {{"nuevo", "p1", "p1"}}, AddUserForm::Result::Added, {}},
        {false,
         {{"", "", ""}, {"ANA", "", ""}, {" ", "", ""}},
         AddUserForm::Result::GaveUp,
         {"Debe Ingresar un Nombre de Usuario...", dup, "Debe Ingresar un Nombre de Usuario..."}},
        {true,
         {{"", "", ""}, {"ana ", "", ""}, {"", "", ""}},
         AddUserForm::Result::GaveUp,
         {"Debe Ingresar una Nombre de Usuario...", dupFirst,
          "Debe Ingresar una Nombre de Usuario..."}},
        // A good name restarts the count; password refusals do not count.
        {false,
         {{"", "", ""}, {"ANA", "", ""}, {"AN", "", ""}, {"ANAS", "p", "P "}, {"", "", ""}},
         AddUserForm::Result::Stay,
         {"Debe Ingresar un Nombre de Usuario...", dup, "Debe Modificar la Contraseña...",
          "NO Coincide Nueva Contraseña con Repetir Contraseña ...",
          "Debe Ingresar un Nombre de Usuario..."}},
    };
    // ANA is the name already taken in the cases. Cases with "ana " show that case and blanks do
    // not make a new name.
    addUser("ANA", "clave");
    for (size_t i = 0; i < cases.size(); ++i) {
        const AddCase& c = cases[i];
        UserTable table(data(), xbase::OpenMode::Shared);
        AddUserForm form(program, table, c.firstUser);
        ui.messages.clear();
        AddUserForm::Result last = AddUserForm::Result::Stay;
        for (const auto& p : c.presses) last = form.accept(p[0], p[1], p[2]).result;
        EXPECT_EQ(last, c.result) << "case " << i;
        EXPECT_EQ(ui.texts(), c.messages) << "case " << i;
        if (c.result == AddUserForm::Result::Added) {
            auto row = table.find("NUEVO");
            ASSERT_TRUE(row) << "case " << i;
            // A new user starts without rights and unlocked, under the upper-case form of the name
            // typed.
            EXPECT_EQ(row->rights, Rights{});
            EXPECT_FALSE(row->locked);
            EXPECT_TRUE(passwordMatches("P1", row->pass));
            EXPECT_EQ(program.text("G_nuevousuario"), "NUEVO");
            // Other cases add the same name, which would be refused as taken if the row stayed.
            table.remove(row->recno);
        }
    }
}

TEST_F(UsersFixture, ScreenHoldsTheTableExclusivelyAndLoginWaits) {
    addUser("ANA", "clave1");
    addUser("BETO", "clave2");
    xbase::TableContext shared(data());
    shared.use("IPPASSWO.DBF");
    // Stands for the tables that a running program has open. The screen must close them before it
    // opens the user table exclusively, or its own program would be in the way.
    program.context = &shared;
    {
        UsersScreen screen(program);
        EXPECT_TRUE(shared.aliases().empty());  // the run's tables were closed first
        EXPECT_EQ(screen.names(), (std::vector<std::string>{"ANA", "BETO"}));
        EXPECT_EQ(screen.current()->name, "ANA");
        EXPECT_THROW(UserTable(data(), xbase::OpenMode::Shared), xbase::Error);
        LoginSession session(program, workstationOf("PC # x"), nullptr);
        auto r = session.accept({"ANA", "clave1", "", ""});
        EXPECT_EQ(r.result, LoginSession::Result::Stay);
        EXPECT_EQ(ui.messages.back().text, kUsersBusy);
        // A table in use is not the user's mistake, so the attempt must not count towards the
        // failures.
        EXPECT_EQ(session.nameFailures() + session.passwordFailures(), 0);
        // A second screen is refused as well, even from the same program.
        EXPECT_THROW(UsersScreen{program}, xbase::Error);
    }
    UserTable after(data(), xbase::OpenMode::Shared);  // released at close
    EXPECT_EQ(after.count(), 2);
}

TEST_F(UsersFixture, ScreenRightsSelectAllLockAndDelete) {
    addUser("ANA", "clave1");
    addUser("BETO", "clave2");
    program.context = nullptr;
    UsersScreen screen(program);
    screen.select("BETO");
    // The group sets six rights. fichas lies outside it, is set by itself, and must still be there
    // when the group is cleared.
    screen.selectAll("Movimientos", true);
    screen.setRight("fichas", true);
    Rights expected{};
    for (const char* f :
         {"facturauno", "facturados", "anularfact", "pagos", "prescripci", "anulacion", "fichas"})
        expected[static_cast<size_t>(rightIndex(f))] = true;
    EXPECT_EQ(screen.current()->rights, expected);
    screen.selectAll("Movimientos", false);
    Rights onlyFichas{};
    onlyFichas[static_cast<size_t>(rightIndex("fichas"))] = true;
    EXPECT_EQ(screen.current()->rights, onlyFichas);
    EXPECT_EQ(screen.table().find("ANA")->rights, Rights{});

    screen.setLock(true);
    EXPECT_TRUE(screen.table().find("BETO")->locked);
    screen.setLock(false);
    EXPECT_FALSE(screen.table().find("BETO")->locked);

    // The first deletion is declined and must leave both users; the second is confirmed.
    ui.answers = {Answer::No, Answer::Yes};
    EXPECT_FALSE(screen.deleteCurrent());
    EXPECT_EQ(screen.names().size(), 2u);
    EXPECT_TRUE(screen.deleteCurrent());
    EXPECT_EQ(ui.messages.back().text, "¿Desea eliminar el usuario BETO?");
    EXPECT_EQ(ui.messages.back().title, "¡ATENCION!");
    EXPECT_EQ(ui.messages.back().defaultButton, Answer::Yes);
    EXPECT_EQ(screen.names(), (std::vector<std::string>{"ANA"}));
    // After the deletion the current row moves to a user who is left.
    EXPECT_EQ(screen.current()->name, "ANA");
}

TEST_F(UsersFixture, DeletingTheLastUserBringsBackTheFirstUserForm) {
    addUser("ANA", "clave1");
    EXPECT_EQ(prepareUsers(program, templateDefs()), FirstScreen::Login);
    {
        UsersScreen screen(program);
        ui.answers = {Answer::Yes};
        EXPECT_TRUE(screen.deleteCurrent());
        // With no users left, current() is empty. The block then closes the screen, so that
        // prepareUsers can open the table.
        EXPECT_FALSE(screen.current());
    }
    EXPECT_EQ(prepareUsers(program, templateDefs()), FirstScreen::FirstUser);
}

TEST_F(UsersFixture, DesbloquearClearsOnlyTheLockOfTheUserNamed) {
    addUser("ANA", "clave1");
    addUser("BETO", "clave2");
    {
        UserTable t(data(), xbase::OpenMode::Shared);
        t.setLock(t.find("ANA")->recno, true);
        t.setLock(t.find("BETO")->recno, true);
        t.setRight(t.find("ANA")->recno, "pagos", true);
    }
    // Kept to show that unlocking changes neither the password nor the rights.
    const UserRow before = user("ANA");
    struct Case {
        std::string name, folder;
        int status;
        std::string text;
    } cases[] = {
        {"ana", "VIG15", 0, "El usuario ANA quedó desbloqueado en VIG15"},
        {"ANA", "", 0, "El usuario ANA no estaba bloqueado en VIG15; no se cambió nada"},
        {"ZOE", "VIG15", 1, "El usuario ZOE no existe en VIG15"},
        {"ANA", "NOHAY", 1,
         "No existe la tabla de usuarios IPPASSWO en " + (programDir / "NOHAY").string()},
        {"", "VIG15", 2, "Indique el usuario: impuesto_predial --desbloquear USUARIO [CARPETA]"},
    };
    // The order matters: the first case unlocks ANA, so the second finds nothing to do. Its empty
    // folder name works because VIG15 is the one data folder so far. Status 0 covers both, 1 means
    // that the user or the table was not found, and 2 that no user was named.
    for (const Case& c : cases) {
        UnlockResult r = unlockUser(programDir, c.name, c.folder);
        EXPECT_EQ(r.status, c.status) << c.name << " " << c.folder;
        EXPECT_EQ(r.text, c.text);
    }
    UserRow ana = user("ANA");
    EXPECT_FALSE(ana.locked);
    EXPECT_EQ(ana.pass, before.pass);
    EXPECT_EQ(ana.rights, before.rights);
    EXPECT_TRUE(user("BETO").locked);
    ASSERT_TRUE(login_ok(program, "ANA", "clave1"));

    // Several data folders: the folder must be named; a held table is said so.
    std::filesystem::create_directories(programDir / "VIG16");
    // A copy of the user table makes VIG16 a second data folder, so the folder can no longer be
    // left out. BETO is still locked in both.
    std::filesystem::copy_file(data() / "IPPASSWO.DBF", programDir / "VIG16" / "IPPASSWO.DBF");
    EXPECT_EQ(unlockUser(programDir, "BETO").text, "Indique la carpeta de datos: VIG15 VIG16");
    UserTable held(data(), xbase::OpenMode::Exclusive);
    EXPECT_EQ(unlockUser(programDir, "BETO", "VIG15").text, kUsersBusy);
    // A full path is accepted as the folder too. VIG16 has a table of its own, so the exclusive
    // hold on VIG15 does not block it.
    EXPECT_EQ(unlockUser(programDir, "BETO", (programDir / "VIG16").string()).status, 0);
}

}  // namespace
}  // namespace shell::testing
