// The application object's headless part: the working date, "Mantenimiento", "Salir", and the
// menu's rights.

#include "shell/app_object.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/menu_def.h"
#include "shell/program.h"
#include "shell_support.h"
#include "xbase/table.h"

namespace shell::testing {
namespace {

namespace fs = std::filesystem;

TEST(WorkingDateTest, DateControlSetsFechaAndPeriodo) {
    RecordingUi ui;
    Program program(ui);
    startWorkingDate(program, xbase::Date::fromYmd(2016, 5, 4));
    setWorkingDate(program, xbase::Date::fromYmd(2014, 12, 31));
    EXPECT_EQ(program.date("g_fecha"), xbase::Date::fromYmd(2014, 12, 31));
    EXPECT_EQ(program.text("g_periodo"), "2014");
    setWorkingDate(program, xbase::Date::fromYmd(2015, 1, 1));
    EXPECT_EQ(program.text("g_periodo"), "2015");
    EXPECT_EQ(program.date("g_fec_emision"), xbase::Date::fromYmd(2016, 5, 4));
}

class MaintenanceTest : public FolderFixture {
  protected:
    void touch(const std::string& name) { std::ofstream(data() / name) << "x"; }
    std::vector<std::string> left() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(data())) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(MaintenanceTest, DeletesWorkingAndBackupFilesButNoRateTableNorTheSuitesFiles) {
    xbase::FieldDef f;
    f.name = "CODCON";
    f.width = 5;
    xbase::Table::create(data() / "IPCONCEP.DBF", {f})->append({xbase::Value("A0000")});
    for (const char* n :
         {"AB000001.DBF", "AB000001.CDX", "AB0000012.BAK", "CD000003.dbf", "XYZ00001.DBF",
          "XYZ00001.BAK", "K.FKY",        "IPMAE.BAK",     "IPMAEX~1.DBF", "IPA0000.DBF",
          "IPA0000.CDX",  "IPMAE.DBF",    "IPMAE.CDX",     "A000001.DBF",  "AB000001.FPT",
          "ZZZ0000A.DBF", "KVT0000.DBF",  "ORDEN.FKY",     "TRACON~1.DBF", "AB00000X.DBF"})
        touch(n);
    ui.answers = {Answer::No};
    runMaintenance(program);
    EXPECT_EQ(ui.messages.size(), 1u);
    const Message& q = ui.messages[0];
    EXPECT_EQ(q.text,
              "Eliminación de archivos temporales, verifique que no este ninguna terminal "
              "conectada");
    EXPECT_EQ(q.icon, Icon::Information);
    EXPECT_EQ(q.buttons, Buttons::YesNo);
    EXPECT_EQ(q.defaultButton, Answer::Yes);
    EXPECT_EQ(q.title, "Impuesto Predial");
    EXPECT_EQ(left().size(), 21u);

    ui.answers = {Answer::Yes};
    runMaintenance(program);
    EXPECT_EQ(ui.messages.back().text, "Proceso terminado");
    EXPECT_EQ(ui.messages.back().icon, Icon::None);
    EXPECT_EQ(left(),
              (std::vector<std::string>{"A000001.DBF", "AB00000X.DBF", "IPA0000.CDX", "IPA0000.DBF",
                                        "IPCONCEP.DBF", "IPMAE.CDX", "IPMAE.DBF", "IPMAEX~1.DBF",
                                        "K.FKY", "KVT0000.DBF", "ORDEN.FKY", "TRACON~1.DBF",
                                        "XYZ00001.DBF", "ZZZ0000A.DBF"}));
}

TEST_F(MaintenanceTest, SalirDeletesOnlyThisRunsWorkingTables) {
    touch("AB000001.DBF");
    touch("AB000001.CDX");
    touch("CD000001.DBF");
    program.yz = {"AB000001", "AB000002"};  // the second was never created
    endOfRun(program);
    EXPECT_EQ(left(), (std::vector<std::string>{"CD000001.DBF"}));
    program.yz.clear();
    endOfRun(program);
    EXPECT_EQ(left(), (std::vector<std::string>{"CD000001.DBF"}));
    EXPECT_TRUE(ui.messages.empty());
}

struct RightCase {
    std::vector<const char*> granted;
    std::vector<BarRef> enabled, disabled;
};

TEST(MenuRightsTest, RightsGovernTheirBarsSubmenusAndButtons) {
    const std::vector<RightCase> cases = {
        {{},
         {{"movimiento", 7},
          {"informes", 1},
          {"otrosinfor", 9},
          {"procesos", 5},
          {"otrosproce", 4},
          {"procesos", 6},
          {"procesos", 7},
          {"salir", 1}},
         {{"generalida", 1},
          {"generalida", 4},
          {"fichas", 1},
          {"movimiento", 4},
          {"procesos", 4},
          {"cierrepro", 1}}},
        {{"fichas", "pagos"},
         {{"fichas", 1}, {"movimiento", 4}},
         {{"movimiento", 1}, {"movimiento", 5}}},
        {{"agustincod"}, {{"procesos", 4}, {"cierrepro", 2}, {"generalida", 4}}, {}},
    };
    for (const RightCase& c : cases) {
        Rights r{};
        for (const char* g : c.granted) r[static_cast<size_t>(rightIndex(g))] = true;
        for (const BarRef& b : c.enabled)
            EXPECT_TRUE(barEnabled(b.popup, b.number, r)) << b.popup << " " << b.number;
        for (const BarRef& b : c.disabled)
            EXPECT_FALSE(barEnabled(b.popup, b.number, r)) << b.popup << " " << b.number;
    }
    // Without agustincod the Generalidades copy of the closing is closed too.
    EXPECT_FALSE(barEnabled("generalida", 4, Rights{}));
    EXPECT_FALSE(barEnabled("cierredele", 2, Rights{}));
}

}  // namespace
}  // namespace shell::testing
