// What the rights and the users tables hold after login: module starts checked against the user
// logged in, the users tables out of the command editor's and the query's reach, script values
// kept from naming files, exports that replace only earlier exports, and the login's count of
// wrong passwords kept in the user's row.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "login_support.h"
#include "platform/table_export.h"
#include "shell/command_editor.h"
#include "shell/consulta.h"
#include "shell/data_names.h"
#include "shell/dispatcher.h"
#include "shell/funciones.h"
#include "shell/unexpected.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace shell::testing {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Rights only(std::initializer_list<const char*> fields) {
    Rights r{};
    for (const char* f : fields) r[static_cast<size_t>(rightIndex(f))] = true;
    return r;
}

class RightsTest : public UsersFixture {
  protected:
    void SetUp() override {
        UsersFixture::SetUp();
        registerFunciones(program);
        addUser("ADMIN", "clave");
        addUser("ANA", "clave");
        {
            UserTable t(data(), xbase::OpenMode::Shared);
            for (const RightDef& d : rightDefs()) t.setRight(t.find("ADMIN")->recno, d.field, true);
        }
        xbase::Table::create(data() / "IPZONAS.DBF", {xbase::makeField("CODIGO", 'C', 5)});
    }
    // The files of the three users tables, to compare before and after.
    std::string userTables() {
        std::string all;
        for (const char* t : {"IPPASSWO", "IPREGIST", "IPUSUARI"})
            for (const char* ext : {".DBF", ".CDX"})
                all += bytesOf(data() / (std::string(t) + ext));
        return all;
    }
};

TEST_F(RightsTest, EveryModuleStartChecksTheUserLoggedIn) {
    xbase::TableContext shared(data());
    program.context = &shared;
    Dispatcher dispatcher(program);
    std::vector<std::string> ran;
    for (const ModuleDef& m : moduleTable())
        dispatcher.registerEntry(m.code, [&](Program&, std::string_view code) {
            ran.emplace_back(code);
            // A screen that dispatches meets the same rights as the menu.
            if (code == "IMP55") dispatcher.callmodulo("IMP15");
        });
    const std::string nobody =
        "Ingrese al sistema con su usuario y contraseña antes de usar esta opción";
    struct Case {
        bool loggedIn;
        Rights rights;
        const char* code;
        std::vector<std::string> opens;  // what ran; empty: refused
        std::string refusal;
    } cases[] = {
        {false, only({}), "IMP21", {}, nobody},
        {false, only({"fichas"}), "IMP55", {}, nobody},
        {true, only({}), "IMP21", {}, "El usuario ANA no tiene permiso para \"Predios\". …"},
        {true, only({"fichas"}), "IMP21", {"IMP21"}, ""},
        {true, only({"fichas"}), "IMP31", {}, "…\"Facturación Individual\"…"},
        {true, only({"pagos"}), "IMP34", {"IMP34"}, ""},
        {true, only({"pagos"}), "IMP35", {}, "…\"Prescripción de Deuda\"…"},
        {true, only({}), "IMP16", {}, "…\"Cierre de Año y Traspaso de Saldos\"…"},
        {true, only({"agustincod"}), "IMP16", {"IMP16"}, ""},
        {true, only({}), "IMP37", {"IMP37"}, ""},  // open to every user
        {true, only({}), "IMP42", {"IMP42"}, ""},  // no bar sends it
        {true, only({}), "IMP56", {"IMP56"}, ""},
        {true, only({}), "IMP55", {"IMP55"}, "…\"Claves de Acceso\"…"},
        {true, only({"clavesacce"}), "IMP55", {"IMP55", "IMP15"}, ""},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.code) + (c.loggedIn ? " logged in" : " nobody");
        ran.clear();
        ui.messages.clear();
        if (c.loggedIn)
            program.logIn("ANA", c.rights);
        else
            program.logOut();
        shared.use("IPZONAS.DBF");
        dispatcher.callmodulo(c.code);
        EXPECT_EQ(ran, c.opens) << label;
        // A refused start closes nothing and opens nothing.
        EXPECT_EQ(shared.aliases().empty(), !c.opens.empty()) << label;
        shared.closeAll();
        if (c.refusal.empty()) {
            EXPECT_TRUE(ui.messages.empty()) << label;
            continue;
        }
        ASSERT_EQ(ui.messages.size(), 1u) << label;
        std::string want = c.refusal;
        const std::string dots = "…";
        std::string text = ui.messages[0].text;
        if (want.starts_with(dots)) {
            want = want.substr(dots.size(), want.size() - 2 * dots.size());
            EXPECT_NE(text.find(want), std::string::npos) << label << ": " << text;
        } else if (want.ends_with(dots)) {
            EXPECT_TRUE(text.starts_with(want.substr(0, want.size() - dots.size())))
                << label << ": " << text;
        } else {
            EXPECT_EQ(text, want) << label;
        }
        EXPECT_EQ(ui.messages[0].icon, Icon::Stop) << label;
    }
    program.context = nullptr;
}

TEST_F(RightsTest, TheUsersScreenChangesTheRightsTheDispatcherChecksAtOnce) {
    program.logIn("ANA", only({"clavesacce"}));
    UsersScreen screen(program);
    screen.select("ANA");
    screen.setRight("fichas", true);
    EXPECT_TRUE(moduleRefusal(program, "IMP21").empty());
    screen.setLock(true);
    EXPECT_FALSE(moduleRefusal(program, "IMP15").empty());
}

// Every name that reaches the users tables, as typed into a USE line or the query's table box.
std::vector<std::string> userTableNames(const fs::path& data) {
    return {"IPPASSWO",     "ippasswo",   "IpRegist.dbf",      "ipusuari.DBF",
            "IPPASSWO.BAK", "./IPPASSWO", "../VIG15/IPREGIST", (data / "IPPASSWO.DBF").string(),
            "ENLACE"};
}

TEST_F(RightsTest, TheEditorAndTheQueryNeverReachTheUsersTables) {
    fs::create_hard_link(data() / "IPPASSWO.DBF", data() / "ENLACE.DBF");
    const std::string before = userTables();
    CommandEditor editor(program);
    for (const std::string& name : userTableNames(data())) {
        for (const std::string& script :
             {"USE " + name, "USE " + name + "\nREPLACE ALL clavesacce WITH .T.",
              "USE " + name + " EXCLUSIVE\nZAP", "USE " + name + "\nAPPEND BLANK"}) {
            ui.messages.clear();
            EXPECT_FALSE(editor.run(script)) << script;
            ASSERT_EQ(ui.messages.size(), 1u) << script;
            EXPECT_TRUE(ui.messages[0].text.starts_with("Error en la línea 1: ")) << script;
        }
        ui.messages.clear();
        Consulta q(program);
        EXPECT_FALSE(q.aceptar({name, "", "", ""})) << name;
        EXPECT_EQ(q.result(), nullptr) << name;
        ASSERT_EQ(ui.messages.size(), 1u) << name;
    }
    // A bare name is told why in Spanish, naming the table.
    EXPECT_EQ(ui.messages[0].text, userTableRefusal("ENLACE"));
    EXPECT_EQ(userTables(), before);
    EXPECT_EQ(bytesOf(data() / "ENLACE.DBF"), bytesOf(data() / "IPPASSWO.DBF"));
    // Other tables still open.
    EXPECT_TRUE(editor.run("USE ipzonas\nAPPEND BLANK"));
}

TEST_F(RightsTest, AScriptNeverMovesTheWorkingTablesOutOfTheDataFolder) {
    // A folder beside the data folder with what a working table of prefix X would leave.
    const fs::path beside = programDir / "OTRA";
    fs::create_directories(beside);
    for (const char* ext : {".DBF", ".CDX", ".BAK", ".FPT", ".DBT"})
        std::ofstream(beside / (std::string("X000001") + ext)) << "dato";
    program.set("g_prefusua", std::string("AB"));
    CommandEditor editor(program);
    EXPECT_TRUE(
        editor.run("g_prefusua = '../OTRA/X'\ng_mattempo = '../OTRA/X000000'\n"
                   "g_nomfact = '/bin/sh'\notro = 5"));
    EXPECT_EQ(program.text("g_prefusua"), "AB");
    EXPECT_EQ(program.text("g_mattempo"), "");
    EXPECT_EQ(program.text("g_nomfact"), "");
    EXPECT_EQ(program.number("otro"), 5);  // a value that names no file comes back
    EXPECT_EQ(Arctemp(program), "AB000001");

    // Set some other way, a prefix or a name that is a path is refused, not followed.
    for (const char* prefix : {"../OTRA/X", "A", "A/"}) {
        program.set("g_mattempo", std::string());
        program.set("g_prefusua", std::string(prefix));
        EXPECT_THROW(Arctemp(program), std::runtime_error) << prefix;
    }
    program.set("g_prefusua", std::string("AB"));
    program.set("g_mattempo", std::string("../OTRA/X000000"));
    EXPECT_THROW(Arctemp(program), std::runtime_error);
    program.yz = {"../OTRA/X000001", "AB000001"};
    std::ofstream(data() / "AB000001.DBF") << "x";
    BORRATEMPO(program);
    EXPECT_FALSE(fs::exists(data() / "AB000001.DBF"));
    for (const char* ext : {".DBF", ".CDX", ".BAK", ".FPT", ".DBT"})
        EXPECT_EQ(bytesOf(beside / (std::string("X000001") + ext)), "dato") << ext;
}

TEST_F(RightsTest, AnExportReplacesOnlyAnEarlierExportAndAsksFirst) {
    const fs::path beside = programDir / "OTRA";
    fs::create_directories(beside);
    // The files a typed name must never replace, and an earlier export.
    const std::vector<std::string> kept = {"IPERRORES.LOG", "KVTRBAX1.01", "FORMATO1.NTX",
                                           "IPZONAS.DBF", "ipnomfact.mem"};
    for (const auto& f : kept)
        if (!fs::exists(data() / f)) std::ofstream(data() / f) << "no tocar";
    std::ofstream(data() / "PREVIO.XLS") << "anterior";
    fs::create_symlink(data() / "IPERRORES.LOG", data() / "ENLACE.XLS");
    std::map<std::string, std::string> before;
    for (const auto& f : kept) before[f] = bytesOf(data() / f);

    struct Case {
        std::string typed;
        bool refused;
        std::optional<bool> replaceAnswer;  // the question about an earlier export
        std::string written;                // the file that holds the sheet after
    } cases[] = {
        {"IPERRORES.LOG", true, {}, ""},
        {"KVTRBAX1.01", true, {}, ""},
        {"formato1.ntx", true, {}, ""},
        {"IPZONAS.DBF", true, {}, ""},
        {"ipnomfact.mem", true, {}, ""},
        {"../OTRA/x", true, {}, ""},
        {"x.xlsx", true, {}, ""},
        {"ENLACE.xls", true, {}, ""},
        {".XLS", true, {}, ""},
        {"PREVIO", false, false, ""},
        {"previo.xls", false, true, "PREVIO.XLS"},
        {"IPERRORES", false, {}, "IPERRORES.XLS"},
    };
    for (const Case& c : cases) {
        ui.messages.clear();
        if (c.replaceAnswer) ui.answers = {*c.replaceAnswer ? Answer::Yes : Answer::No};
        Consulta q(program);
        EXPECT_EQ(q.aceptar({"IPZONAS", "", "", c.typed}), !c.refused) << c.typed;
        EXPECT_TRUE(ui.answers.empty()) << c.typed;
        if (c.refused) {
            ASSERT_EQ(ui.messages.size(), 1u) << c.typed;
            EXPECT_EQ(ui.messages[0].icon, Icon::Stop) << c.typed;
        }
        EXPECT_EQ(q.spreadsheet(), c.written.empty() ? fs::path() : data() / c.written) << c.typed;
    }
    for (const auto& f : kept) EXPECT_EQ(bytesOf(data() / f), before[f]) << f;
    EXPECT_TRUE(fs::is_empty(beside));
    EXPECT_EQ(platform::readXls(data() / "PREVIO.XLS").rows.size(), 1u);  // the header row
}

TEST(StoredNames, AListedTableIsAPlainNameOfTheDataFolderAndNeverAUsersTable) {
    const fs::path data = fs::temp_directory_path();
    EXPECT_FALSE(refusedStoredTable(data, "IPTABLAS", "IPZONAS"));
    EXPECT_FALSE(refusedStoredTable(data, "IPTABLAS", "ipzonas.dbf"));
    for (const char* name : {"../A/IPZONAS.DBF", "/tmp/IPZONAS", "A\\IPZONAS", "C:IPZONAS", "..",
                             "IPZONAS.DBF.X", "IPPASSWO", "ipusuari.dbf"}) {
        auto refused = refusedStoredTable(data, "IPTABLAS", name);
        ASSERT_TRUE(refused) << name;
        EXPECT_NE(refused->find(name), std::string::npos) << *refused;
    }
}

TEST_F(RightsTest, WrongPasswordsInARowLockTheUserAcrossRunsAndALoginClearsThem) {
    auto run = [&](std::vector<std::string> passwords) {
        LoginSession session(program, workstationOf("PC1 # ana"), nullptr);
        LoginSession::Result last = LoginSession::Result::Stay;
        for (const auto& p : passwords) last = session.accept({"ANA", p, "", ""}).result;
        return last;
    };
    // Two wrong passwords, the run ends (Salir), the next run's first wrong one is the third.
    EXPECT_EQ(run({"mala", "mala"}), LoginSession::Result::Stay);
    EXPECT_EQ(user("ANA").failures, 2);
    EXPECT_EQ(run({"mala"}), LoginSession::Result::EndSystem);
    EXPECT_TRUE(user("ANA").locked);
    EXPECT_EQ(unlockUser(programDir, "ANA", "VIG15").status, 0);
    EXPECT_EQ(user("ANA").failures, 0);
    // A right password clears the count.
    EXPECT_EQ(run({"mala", "mala", "clave"}), LoginSession::Result::LoggedIn);
    EXPECT_EQ(user("ANA").failures, 0);
    EXPECT_EQ(run({"mala", "mala"}), LoginSession::Result::Stay);
    EXPECT_FALSE(user("ANA").locked);
}

TEST_F(RightsTest, AnOlderUsersTableGetsTheCountAtTheNextLogin) {
    // The table as older versions made it: no count of wrong passwords.
    {
        auto t = xbase::Table::open(data() / "IPPASSWO.DBF", xbase::OpenMode::Exclusive);
        xbase::FieldList fields;
        for (const auto& f : t->fields())
            if (f.name != "FALLOS") fields.push_back(f);
        std::vector<std::vector<xbase::Value>> rows;
        for (uint32_t r = 1; r <= t->recordCount(); ++r) {
            std::vector<xbase::Value> row;
            for (const auto& f : fields) row.push_back(t->get(r, t->fieldIndex(f.name)));
            rows.push_back(row);
        }
        t.reset();
        xbase::Table::removeFiles(data() / "IPPASSWO.DBF");
        auto old = xbase::Table::create(data() / "IPPASSWO.DBF", fields);
        for (auto& row : rows) old->append(row);
    }
    EXPECT_FALSE(UserTable(data(), xbase::OpenMode::Shared).keepsFailures());
    LoginSession session(program, workstationOf("PC1 # ana"), nullptr);
    EXPECT_EQ(session.accept({"ANA", "mala", "", ""}).result, LoginSession::Result::Stay);
    EXPECT_TRUE(UserTable(data(), xbase::OpenMode::Shared).keepsFailures());
    EXPECT_EQ(user("ANA").failures, 1);
}

TEST_F(RightsTest, ADamagedUsersTableSaysSoAndIsLogged) {
    std::ofstream(data() / "IPPASSWO.DBF", std::ios::binary | std::ios::trunc) << "no es tabla";
    LoginSession session(program, workstationOf("PC1 # ana"), nullptr);
    auto r = session.accept({"ANA", "clave", "", ""});
    EXPECT_EQ(r.result, LoginSession::Result::Stay);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("dañada"), std::string::npos) << ui.messages[0].text;
    EXPECT_NE(ui.messages[0].text.find("IPPASSWO"), std::string::npos);
    EXPECT_EQ(ui.messages[0].text.find("en uso"), std::string::npos);
    const std::string log = bytesOf(data() / kRunLog);
    EXPECT_NE(log.find("Tabla de usuarios (IPPASSWO)"), std::string::npos) << log;
    EXPECT_EQ(session.nameFailures(), 0);
    EXPECT_EQ(session.passwordFailures(), 0);
}

}  // namespace
}  // namespace shell::testing
