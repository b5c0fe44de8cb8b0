// The login window's end rules as sequences of presses of "Aceptar".

#include <gtest/gtest.h>

#include "login_support.h"
#include "shell/password.h"
#include "xbase/table.h"

namespace shell::testing {
namespace {

using R = LoginSession::Result;

struct Press {
    std::string name, password;
    R expect;
    std::string message;  // the stop message shown; empty: none
    std::string then;     // a second stop message after it
};

struct LoginCase {
    const char* what;
    std::vector<Press> presses;
    std::vector<std::string> lockedAfter;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.what;
}

const std::string kNoName = "Debe Ingresar un Nombre de Usuario...";
const std::string kUnknown = "El Usuario NO Existe en la Tabla de Usuarios del Sistema...";
const std::string kNoPass = "Debe Ingresar una Contraseña...";
const std::string kWrong = "Contraseña Erronea...";
const std::string kLocked = "El Usuario esta Bloqueado. Consulte a Sistemas...";

class LoginTest : public UsersFixture, public ::testing::WithParamInterface<LoginCase> {
  protected:
    void SetUp() override {
        UsersFixture::SetUp();
        addUser("ANA", "clave1");
        addUser("BETO", "clave2");
        addUser("CLARA", "");  // a user whose stored pass was emptied outside the system
        UserTable t(data(), xbase::OpenMode::Shared);
        t.table().put(t.find("CLARA")->recno, t.table().fieldIndex("pass"), std::string());
    }
};

TEST_P(LoginTest, EndRules) {
    const LoginCase& c = GetParam();
    LoginSession session(program, workstationOf("PC1 # ana"), nullptr);
    for (size_t i = 0; i < c.presses.size(); ++i) {
        const Press& p = c.presses[i];
        ui.messages.clear();
        auto reply = session.accept({p.name, p.password, "", ""});
        EXPECT_EQ(reply.result, p.expect) << c.what << ", press " << i + 1;
        if (p.message.empty()) {
            EXPECT_TRUE(ui.messages.empty()) << c.what << ", press " << i + 1;
        } else {
            ASSERT_EQ(ui.messages.size(), p.then.empty() ? 1u : 2u)
                << c.what << ", press " << i + 1;
            EXPECT_EQ(ui.messages[0].text, p.message);
            if (!p.then.empty()) {
                EXPECT_EQ(ui.messages[1].text, p.then);
            }
            for (const auto& m : ui.messages) {
                EXPECT_EQ(m.title, "Atención...");
                EXPECT_EQ(m.icon, Icon::Stop);
            }
        }
    }
    for (const char* name : {"ANA", "BETO", "CLARA"}) {
        bool expected =
            std::find(c.lockedAfter.begin(), c.lockedAfter.end(), name) != c.lockedAfter.end();
        EXPECT_EQ(user(name).locked, expected) << c.what << ": " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, LoginTest,
    ::testing::Values(
        LoginCase{"right name and password, any case and blanks",
                  {{"  ana ", " CLAVE1 ", R::LoggedIn, ""}},
                  {}},
        LoginCase{"three empty names end the run",
                  {{"", "", R::Stay, kNoName},
                   {"   ", "", R::Stay, kNoName},
                   {"", "x", R::EndSystem, kNoName}},
                  {}},
        LoginCase{"unknown and empty names count together",
                  {{"ZOE", "", R::Stay, kUnknown},
                   {"", "", R::Stay, kNoName},
                   {"ANAS", "clave1", R::EndSystem, kUnknown}},
                  {}},
        LoginCase{"a known name restarts the name count",
                  {{"X", "", R::Stay, kUnknown},
                   {"Y", "", R::Stay, kUnknown},
                   {"ANA", "mala", R::Stay, kWrong},
                   {"X", "", R::Stay, kUnknown},
                   {"Y", "", R::Stay, kUnknown}},
                  {}},
        LoginCase{"password failures add up across users; the third locks the user named",
                  {{"ANA", "mala", R::Stay, kWrong},
                   {"ANA", "", R::Stay, kNoPass},
                   {"BETO", "mala", R::EndSystem, kWrong, kLocked}},
                  {"BETO"}},
        LoginCase{"a known name does not restart the password count",
                  {{"ANA", "mala", R::Stay, kWrong},
                   {"ZOE", "", R::Stay, kUnknown},
                   {"ANA", "mala", R::Stay, kWrong},
                   {"ANA", "mala", R::EndSystem, kWrong, kLocked}},
                  {"ANA"}},
        LoginCase{"an emptied stored password never matches, the empty one included",
                  {{"CLARA", "", R::Stay, kNoPass}, {"CLARA", "x", R::Stay, kWrong}},
                  {}},
        LoginCase{"a password that is the end of the right one fails",
                  {{"ANA", "lave1", R::Stay, kWrong}, {"ANA", "clave1", R::LoggedIn, ""}},
                  {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(UsersFixture, LockedUserIsRefusedBeforeThePasswordAndNotCounted) {
    addUser("ANA", "clave1");
    {
        UserTable t(data(), xbase::OpenMode::Shared);
        t.setLock(t.find("ANA")->recno, true);
    }
    LoginSession session(program, workstationOf("PC1 # ana"), nullptr);
    for (int i = 0; i < 4; ++i) {
        auto r = session.accept({"ANA", "clave1", "", ""});
        EXPECT_EQ(r.result, LoginSession::Result::Stay);
        EXPECT_TRUE(r.clearName);
        EXPECT_EQ(ui.messages.back().text, kLocked);
    }
    EXPECT_EQ(session.passwordFailures(), 0);
    EXPECT_EQ(session.nameFailures(), 0);
}

TEST_F(UsersFixture, PasswordChangeRefusalsAndSuccess) {
    addUser("ANA", "clave1");
    LoginSession session(program, workstationOf("PC1 # ana"), nullptr);
    session.requestChange();
    struct Step {
        LoginInput in;
        LoginSession::Result result;
        std::string message;
    };
    const std::vector<Step> steps = {
        // The mismatch is found before the current password is compared.
        {{"ANA", "mala", "NUEVA", "NUEV"},
         R::Stay,
         "NO Coincide Nueva Contraseña con Repetir Contraseña ..."},
        {{"ANA", "clave1", "CLAVE1 ", "CLAVE1 "},
         R::Stay,
         "Debe Especificar una Contraseña Diferente a la Anterior ..."},
        {{"ANA", "clave1", "  ", "  "}, R::Stay, "Debe Modificar la Contraseña..."},
        {{"ANA", "mala", "NUEVA", "NUEVA"}, R::Stay, kWrong},
        {{"ANA", "clave1", "NUEVA", "NUEVA"}, R::LoggedIn, "La Contraseña ha sido Modificada..."},
    };
    for (const Step& s : steps) {
        ui.messages.clear();
        auto r = session.accept(s.in);
        EXPECT_EQ(r.result, s.result) << s.message;
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages.back().text, s.message);
    }
    EXPECT_EQ(ui.messages.back().icon, Icon::Exclamation);
    EXPECT_EQ(session.passwordFailures(), 1);  // only the wrong current password counted
    UserRow ana = user("ANA");
    EXPECT_TRUE(passwordMatches("nueva", ana.pass));
    EXPECT_FALSE(passwordMatches("clave1", ana.pass));
    UserTable t(data(), xbase::OpenMode::Shared);
    EXPECT_EQ(t.table().get(ana.recno, t.table().fieldIndex("fechapass")).date(),
              xbase::Date::fromYmd(2015, 3, 9));
}

TEST_F(UsersFixture, LoginAnswersTheRightsOfTheUser) {
    addUser("ANA", "clave1");
    {
        UserTable t(data(), xbase::OpenMode::Shared);
        t.setRight(t.find("ANA")->recno, "pagos", true);
    }
    LoginSession session(program, workstationOf("PC1 # ana"), nullptr);
    ASSERT_EQ(session.accept({"ana", "clave1", "", ""}).result, R::LoggedIn);
    EXPECT_EQ(session.user(), "ANA");
    Rights expected{};
    expected[static_cast<size_t>(rightIndex("pagos"))] = true;
    EXPECT_EQ(session.rights(), expected);
}

TEST_F(UsersFixture, WorkstationRowsPerIdentityAndNetworkName) {
    addUser("ANA", "clave1");
    std::vector<std::string> notices;
    auto login = [&](const std::string& identity) {
        LoginSession s(program, workstationOf(identity),
                       [&](std::string_view t) { notices.emplace_back(t); });
        ASSERT_EQ(s.accept({"ANA", "clave1", "", ""}).result, R::LoggedIn);
    };
    login("caja1 # ana");
    EXPECT_EQ(notices,
              (std::vector<std::string>{"Cargando Bitacora de Usuarios...",
                                        "Usuario No registrado...", "Registrando Usuario..."}));
    login("caja1 # ana");
    login("caja1 # pedro");
    auto regist = xbase::Table::open(data() / "IPREGIST.DBF");
    ASSERT_EQ(regist->recordCount(), 2u);
    auto text = [&](uint32_t r, const char* f) {
        std::string s = regist->get(r, regist->fieldIndex(f)).str();
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(text(1, "numero"), "caja1 # ana");
    EXPECT_EQ(text(1, "descripcio"), "caja1");
    EXPECT_EQ(text(1, "estado"), "OnLine");
    EXPECT_EQ(text(1, "hora"), "10:20:30");
    EXPECT_EQ(regist->get(1, regist->fieldIndex("fecha")).date(), xbase::Date::fromYmd(2015, 3, 9));
    EXPECT_EQ(text(2, "numero"), "caja1 # pedro");
    auto usuari = xbase::Table::open(data() / "IPUSUARI.DBF");
    ASSERT_EQ(usuari->recordCount(), 1u);
    std::string id = usuari->get(1, 0).str();
    EXPECT_EQ(id.substr(0, id.find_last_not_of(' ') + 1), "CAJA1");
}

TEST_F(UsersFixture, AnodsctoIsAddedOnceToAnOlderParameterTable) {
    xbase::FieldDef f;
    f.name = "REDGNRAL";
    f.type = 'N';
    f.width = 5;
    {
        auto t = xbase::Table::create(data() / "IPPARAME.DBF", {f});
        t->append({xbase::Value(7)});
    }
    addUser("ANA", "clave1");
    LoginSession session(program, workstationOf("PC1 # ana"), nullptr);
    session.accept({"", "", "", ""});  // every press adds it, before any check
    auto t = xbase::Table::open(data() / "IPPARAME.DBF");
    ASSERT_TRUE(t->hasField("anodscto"));
    const xbase::FieldDef& added = t->fields()[static_cast<size_t>(t->fieldIndex("anodscto"))];
    EXPECT_EQ(added.type, 'N');
    EXPECT_EQ(added.width, 4);
    EXPECT_EQ(added.decimals, 0);
    EXPECT_EQ(t->get(1, 0).num(), 7);
    int fields = t->fieldCount();
    t.reset();
    ASSERT_EQ(session.accept({"ANA", "clave1", "", ""}).result, R::LoggedIn);
    EXPECT_EQ(xbase::Table::open(data() / "IPPARAME.DBF")->fieldCount(), fields);
}

}  // namespace
}  // namespace shell::testing
