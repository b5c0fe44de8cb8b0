// Start-up: the bridge, the folders, the set-up triggers, the parameters, the company name and
// the run prefix.

#include "shell/startup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/table_set.h"
#include "shell_support.h"
#include "xbase/table.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using testing::FolderFixture;
using testing::templateDefs;
using xbase::Table;
using xbase::Value;

// Runs the start-up, Varzo_app, on a temporary program folder and checks what it leaves in the
// program's variables, in the data folder and among the recorded messages. The bridge made here
// writes its calls into a list owned by the fixture, where a test can read them after the run.
// Calling start() twice in a test reuses the same Program, Ui and folders: the first run builds
// the tables and the next one meets an existing installation. Messages pile up across runs, so a
// test clears ui.messages before the run it wants to examine.
struct FakeBridge : Bridge {
    std::vector<std::pair<std::string, std::string>>* calls;
    explicit FakeBridge(std::vector<std::pair<std::string, std::string>>* c) : calls(c) {}
    void inicializar(const std::string& a, const std::string& b) override {
        calls->emplace_back(a, b);
    }
    std::string Formato(const std::string&, const std::string&) override { return {}; }
};

class Startup : public FolderFixture {
  protected:
    // Leaves chooseDataFolder unset, so a run with no arguments has nobody to ask for a folder and
    // ends with a message. A test of the chooser fills its own StartupOptions.
    StartupResult start(std::vector<std::string> args) {
        StartupOptions o;
        o.programFolder = programDir;
        o.arguments = std::move(args);
        o.templateDefs = IP_TEMPLATE_DEFS;
        // bridgeError is read when start-up calls this, so a test sets it before start(). A
        // non-empty text makes the creation fail with that text.
        o.createBridge = [this]() -> std::unique_ptr<Bridge> {
            if (!bridgeError.empty()) throw BridgeError(bridgeError);
            return std::make_unique<FakeBridge>(&inicializar);
        };
        return Varzo_app(program, o);
    }
    void setCompanies(const std::vector<std::pair<std::string, std::string>>& rows) {
        // The table must exist already. The handle is closed on return, so the rows can be read
        // through another one.
        auto t = Table::open(programDir / "KVCTL.ORG");
        for (const auto& [camino, empresa] : rows) t->append({Value(camino), Value(empresa)});
    }
    std::string bridgeError;
    std::vector<std::pair<std::string, std::string>> inicializar;
};

// VIG15 starts empty, so the missing register and payer table are what trigger the set-up pass
// here.
TEST_F(Startup, FirstStartSetsUpTheFolderAndEndsWithTheRunPrefix) {
    StartupResult r = start({"VIG15"});
    ASSERT_TRUE(r.ready);
    EXPECT_TRUE(fs::exists(data() / "IPMAE.DBF"));
    EXPECT_TRUE(fs::exists(data() / "IPDIR.DBF"));
    // Looks at the first message alone, because the pass may add a second one about the indexes.
    EXPECT_EQ(ui.messages.front().text, "Proceso finalizado");
    // Three forms of the folder: the program folder with a closing slash, the full data path
    // without one, and the bare folder name.
    EXPECT_EQ(program.nuvcamino(), programDir.string() + "/");
    EXPECT_EQ(program.g_camino(), programDir.string() + "/VIG15");
    EXPECT_EQ(program.g__camino(), "VIG15");
    EXPECT_EQ(program.text("g_versionnuv"), "WIN");
    EXPECT_EQ(program.text("g_integrar"), "S");
    EXPECT_EQ(program.text("G_TITULO"), "Impuesto Predial");
    EXPECT_EQ(program.text("g_passwo"), "IPPASSWO");
    EXPECT_EQ(program.text("g_origen"), "Predial");
    EXPECT_EQ(program.text("g_prefusua"), "AA");
    EXPECT_EQ(program.text("g_mattempo"), "");
    EXPECT_EQ(program.text("g_empresa"), "VIG15");
    EXPECT_FALSE(program.logical("esprescripcion"));
    // The parameters of the template's row.
    EXPECT_EQ(program.number("g_fechaliq"), 2);
    EXPECT_EQ(program.number("g_liqinteres"), 1);
    EXPECT_EQ(program.number("g_validar"), 1);
    EXPECT_TRUE(program.get("g_fec_extemp")->isDate());
    EXPECT_TRUE(inicializar.empty());  // no KVPYTHON.db3
    EXPECT_NE(program.g_oapp_com, nullptr);
    EXPECT_NE(program.get("G_AñoDescuento"), nullptr);
}

TEST_F(Startup, ParametersComeFromTheFirstRow) {
    start({"VIG15"});
    {
        // Records count from 1. The block closes this handle before the second start reads the
        // row.
        auto t = Table::open(data() / "IPPARAME.DBF");
        t->put(1, t->fieldIndex("redgnral"), Value(-3));
        t->put(1, t->fieldIndex("codprscrp"), Value("2105"));
        t->put(1, t->fieldIndex("sobta"), Value(2));
        t->put(1, t->fieldIndex("fec_extemp"), Value(xbase::Date::fromYmd(2015, 4, 1)));
    }
    ui.messages.clear();
    ASSERT_TRUE(start({"VIG15"}).ready);
    EXPECT_TRUE(ui.messages.empty());  // no set-up pass, no upgrade
    EXPECT_EQ(program.number("g_redondeo"), -3);
    // Compares four characters, so blanks that pad the code to the field's width do not matter.
    EXPECT_EQ(program.text("g_prescripcion").substr(0, 4), "2105");
    EXPECT_EQ(program.number("g_sobta"), 2);
    EXPECT_EQ(program.date("g_fec_extemp"), xbase::Date::fromYmd(2015, 4, 1));
    // The prefix moves on with each run in the same folder: AA at the first start, AB at this one.
    EXPECT_EQ(program.text("g_prefusua"), "AB");
}

TEST_F(Startup, SetupRunsWhenTheRegisterOrThePayerTableIsMissingOrWhenAsked) {
    start({"VIG15"});
    struct Case {
        const char* remove;
        std::vector<std::string> args;
        bool setup;
    } cases[] = {{nullptr, {"VIG15"}, false},
                 {"IPDIR.DBF", {"VIG15"}, true},
                 {"IPMAE.DBF", {"VIG15"}, true},
                 {nullptr, {"VIG15", "x"}, true}};
    // The cases share one folder and depend on their order: a table removed in one case must be
    // back before the next, which the two exists checks confirm.
    for (const auto& c : cases) {
        if (c.remove) fs::remove(data() / c.remove);
        // One more row per case in a table that is not removed. An unchanged count afterwards
        // shows that the set-up pass does not replace existing tables with the template.
        Table::open(data() / "IPAVALUO.DBF")->appendBlank();
        uint32_t rows = Table::open(data() / "IPAVALUO.DBF")->recordCount();
        ui.messages.clear();
        ASSERT_TRUE(start(c.args).ready);
        bool ran = !ui.messages.empty() && ui.messages[0].text == "Proceso finalizado";
        EXPECT_EQ(ran, c.setup) << (c.remove ? c.remove : "second argument");
        EXPECT_TRUE(fs::exists(data() / "IPMAE.DBF"));
        EXPECT_TRUE(fs::exists(data() / "IPDIR.DBF"));
        EXPECT_EQ(Table::open(data() / "IPAVALUO.DBF")->recordCount(), rows);
    }
}

TEST_F(Startup, CompanyNameFromTheSuitesCompanyTable) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> rows;
        std::string argument;
        std::string empresa;
    } cases[] = {
        {{{"VIG15\\", "Municipio de Prueba"}}, "vig15", "Municipio de Prueba"},
        {{{"VIG15", "Sin barra"}}, "VIG15", "Sin barra"},
        {{{"vig15", "Minusculas"}}, "vig15", "vig15"},
        {{{"OTRA15", "Otra"}, {"VIG15", "Primera"}, {"VIG15\\", "Segunda"}}, " Vig15 ", "Primera"},
        {{}, "VIG15", "VIG15"},
        {{{"VIG1", "Prefijo"}}, "VIG15", "VIG15"},
        {{{"PEÑOL15\\", "Municipio de El Peñol"}}, "peñol15", "Municipio de El Peñol"},
        {{{"SOPETRÁN15", "Sopetrán"}}, "Sopetrán15", "Sopetrán"},
    };
    // The argument is trimmed and upper-cased, accented letters included, and a closing backslash
    // in the row is ignored: "vig15" finds "VIG15\". The row itself is not upper-cased, so a row
    // "vig15" is never found. The whole name must agree (VIG1 does not match VIG15), the first
    // matching row wins, and without a match the argument comes back.
    for (const auto& c : cases) {
        // Made anew for each case, so that rows of the case before cannot match.
        Table::create(programDir / "KVCTL.ORG",
                      templates::findTemplate(templateDefs(), "KVCTL.ORG")->fields, {}, true);
        setCompanies(c.rows);
        EXPECT_EQ(companyName(programDir / "KVCTL.ORG", c.argument), c.empresa) << c.argument;
    }
    EXPECT_EQ(companyName(programDir / "NOHAY.ORG", "VIG15"), "VIG15");
}

TEST_F(Startup, BridgeFailureEndsBeforeAnyTableIsTouched) {
    bridgeError = "Clase no registrada";
    StartupResult r = start({"VIG15"});
    EXPECT_FALSE(r.ready);
    EXPECT_NE(r.exitCode, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "No se puede iniciar Impuesto Predial porque la interface Kelvo <-> Python "
              "presentó el siguiente error: \r\nClase no registrada");
    EXPECT_EQ(ui.messages[0].icon, Icon::Stop);
    EXPECT_FALSE(ui.messages[0].title.has_value());
    // The data folder is still empty, which shows that the bridge is created before the set-up
    // pass.
    EXPECT_TRUE(fs::is_empty(data()));
}

TEST_F(Startup, TheBridgeIsToldTheFoldersWhenTheDataFolderHoldsItsDatabase) {
    // An empty file is enough, as its presence is what counts. The temporary stream closes it
    // before start() runs.
    std::ofstream(data() / "KVPYTHON.db3") << "";
    ASSERT_TRUE(start({"VIG15"}).ready);
    ASSERT_EQ(inicializar.size(), 1u);
    EXPECT_EQ(inicializar[0].first, programDir.string());
    EXPECT_EQ(inicializar[0].second, "VIG15");
}

TEST_F(Startup, WithoutAFolderNameTheDataFoldersAreListed) {
    // VIG15 exists at this point but holds no tables, so it is not offered as a data folder. After
    // the full start below it is listed, while the empty VACIA is not.
    StartupResult r = start({});
    EXPECT_FALSE(r.ready);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("primer argumento"), std::string::npos);
    EXPECT_NE(ui.messages[0].text.find("No hay carpetas de datos"), std::string::npos);
    ASSERT_TRUE(start({"VIG15"}).ready);
    fs::create_directories(programDir / "VACIA");
    ui.messages.clear();
    start({});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("VIG15"), std::string::npos);
    EXPECT_EQ(ui.messages[0].text.find("VACIA"), std::string::npos);
}

TEST_F(Startup, WithoutAFolderNameOneOfTheFoundFoldersCanBeChosen) {
    ASSERT_TRUE(start({"VIG15"}).ready);
    StartupOptions o;
    o.programFolder = programDir;
    o.templateDefs = IP_TEMPLATE_DEFS;
    o.createBridge = [this] { return std::make_unique<FakeBridge>(&inicializar); };
    std::vector<std::string> offered;
    o.chooseDataFolder = [&](const std::vector<std::string>& folders) {
        offered = folders;
        return std::optional<std::string>("VIG15");
    };
    ui.messages.clear();
    EXPECT_TRUE(Varzo_app(program, o).ready);
    EXPECT_EQ(offered, std::vector<std::string>{"VIG15"});
    EXPECT_EQ(program.g__camino(), "VIG15");
    // An empty optional means that the user chose nothing: start-up ends without being ready and
    // without a message.
    o.chooseDataFolder = [](const std::vector<std::string>&) {
        return std::optional<std::string>();
    };
    EXPECT_FALSE(Varzo_app(program, o).ready);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Startup, AMissingDataFolderIsNamedAndNothingIsCreated) {
    StartupResult r = start({"VIG99"});
    EXPECT_FALSE(r.ready);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find((programDir / "VIG99").string()), std::string::npos);
    EXPECT_FALSE(fs::exists(programDir / "VIG99"));
}

TEST_F(Startup, ADataFolderArgumentThatIsAPathIsRefusedAndNothingIsBuilt) {
    // Folders the set-up pass would reach through the argument, all existing.
    fs::create_directories(root / "x");
    fs::create_directories(programDir / "VIG15" / "sub");
    // The folders exist, so a refusal cannot come from a missing one. The second argument climbs
    // out of the root and back in; the third is absolute and would replace the program folder when
    // joined to it. "VIG15/../VIG15" is refused although it leads to the valid folder, so the form
    // of the argument decides, not where it ends.
    for (const std::string& arg : std::vector<std::string>{
             "../x", "../../" + root.filename().string() + "/x", (root / "x").string(), "VIG15/sub",
             "VIG15\\sub", ".", "..", "VIG15/../VIG15"}) {
        ui.messages.clear();
        StartupResult r = start({arg});
        EXPECT_FALSE(r.ready) << arg;
        EXPECT_EQ(r.exitCode, 2) << arg;
        ASSERT_EQ(ui.messages.size(), 1u) << arg;
        EXPECT_NE(ui.messages[0].text.find("\"" + arg + "\""), std::string::npos) << arg;
    }
    EXPECT_TRUE(fs::is_empty(root / "x"));
    EXPECT_TRUE(fs::is_empty(programDir / "VIG15" / "sub"));
    EXPECT_FALSE(fs::exists(programDir / "VIG15" / "IPMAE.DBF"));
}

}  // namespace
}  // namespace shell
