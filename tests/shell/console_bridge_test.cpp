// The console bridge with the console program's stand-in: what it is asked, what it leaves and
// the bounded waits for its flag files.

#include "shell/console_bridge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/launcher.h"
#include "shell_support.h"
#include "xbase/table.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FolderFixture;

class ConsoleBridge : public FolderFixture {
  protected:
    void SetUp() override {
        FolderFixture::SetUp();
        for (const char* exe : {"KVCONSE.EXE", "KVCONSE_DEBUG.EXE"})
            fs::copy_file(fs::path(IP_PROGRAM_DIR) / exe, programDir / exe);
    }
    std::string log() {
        std::ifstream in(programDir / "KVCONSE.LOG");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ConsoleBridge, CommandLineNamesTheProgramFolderAndTheDataFolder) {
    platform::RecordingLauncher launcher;
    program.launcher = &launcher;
    EXPECT_EQ(FORMATO_PY(program, "merlatbanco_ip", "20150131 20150228 \"A0001.pdf\""), 0);
    EXPECT_EQ(FORMATO_PY(program, "x", "", true), 0);
    ASSERT_EQ(launcher.requests.size(), 2u);
    const auto& r = launcher.requests[0];
    EXPECT_EQ(r.program, programDir / "KVCONSE.EXE");
    EXPECT_EQ(r.workingFolder, programDir.string() + "/");
    EXPECT_EQ(r.arguments,
              (std::vector<std::string>{"merlatbanco_ip", "ejecutar", programDir.string() + "/",
                                        "VIG15", "20150131", "20150228", "A0001.pdf"}));
    EXPECT_EQ(launcher.requests[1].program, programDir / "KVCONSE_DEBUG.EXE");
    EXPECT_EQ(launcher.requests[1].arguments.size(), 4u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ConsoleBridge, TheStandInRecordsItsRequestAndLeavesItsFiles) {
    // The bar-code sheet's table of one account and the municipality's location number.
    {
        xbase::FieldList fields;
        for (const char* c :
             {"NOMBRES", "APELLIDOS", "DIRECCION", "CODPRE", "CUENTAPRE", "NOMBRE_PRE"})
            fields.push_back({c, 'C', 20});
        for (const char* n :
             {"ANO", "AVALUO", "IMPRE", "CAS", "INTERES", "DESCUEN", "NETO", "NUMERORC"})
            fields.push_back({n, 'N', 12});
        auto t = xbase::Table::create(data() / "IPFACTURA.DBF", fields);
        t->append({"ANA", "PEREZ", "CALLE 5", "0101", "A0001", "LOTE", 2015.0, 1000000.0, 5000.0,
                   0.0, 0.0, 0.0, 5000.0, 1.0});
        std::ofstream(data() / "merlatbanco_ip.mem") << "GLN C \"7709998000018\"\n";
    }
    FORMATO_PY(program, "merlatbanco_ip", "20150131 20150228 \"A0001.pdf\"");
    ASSERT_TRUE(waitForFlagFile(program, programDir / "KVCONSE.LOG", 10s, "el recibo"));
    for (int i = 0; i < 200 && !fs::exists(data() / "A0001.pdf"); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(log().find("KVCONSE.EXE merlatbanco_ip ejecutar " + programDir.string() +
                         "/ VIG15 20150131 20150228 A0001.pdf"),
              std::string::npos)
        << log();
    ASSERT_TRUE(fs::exists(data() / "A0001.pdf"));
    std::ifstream pdf(data() / "A0001.pdf");
    std::string head(8, '\0');
    pdf.read(head.data(), 8);
    EXPECT_EQ(head, "%PDF-1.4");

    FORMATO_PY(program, "cambiodeudacancelacion", " NC IP000124 NC IP000125 03/5/2015", true);
    EXPECT_TRUE(waitForFlagFile(program, programDir / "OK_IP_Deuda.py", 10s, "la devolución"));
    EXPECT_FALSE(fs::exists(programDir / "IP_Deudas.txt"));
    EXPECT_NE(log().find("KVCONSE_DEBUG.EXE cambiodeudacancelacion ejecutar"), std::string::npos);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ConsoleBridge, TheAuditTemplateLeavesItsTableAndExchangeFileBeforeItsFlag) {
    platform::ProcessLauncher launcher;
    platform::LaunchRequest request{programDir / "KVCONSE.EXE",
                                    {"auditoria_predial", "ejecutar", programDir.string() + "/",
                                     "VIG15\\", "03", "03", "2015", "AA000001"},
                                    programDir,
                                    false};
    platform::LaunchResult started = launcher.start(request);
    ASSERT_TRUE(started.started) << started.error;
    ASSERT_TRUE(waitForFlagFile(program, data() / "IPPROCESO.PY", 10s, "la auditoría"));
    EXPECT_TRUE(fs::exists(data() / "AA000001"));
    auto t = xbase::Table::open(data() / "IPREINTEGRA.DBF");
    EXPECT_TRUE(t->hasField("apu_dir"));
    EXPECT_EQ(t->recordCount(), 0u);
}

TEST_F(ConsoleBridge, AWaitThatRunsOutSaysWhatDidNotArrive) {
    EXPECT_FALSE(waitForFlagFile(program, data() / "IPPROCESO.PY", 100ms, "la auditoría"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("IPPROCESO.PY"), std::string::npos);
    EXPECT_NE(ui.messages[0].text.find("la auditoría"), std::string::npos);
}

TEST_F(ConsoleBridge, AMissingConsoleProgramIsReported) {
    fs::remove(programDir / "KVCONSE.EXE");
    EXPECT_EQ(FORMATO_PY(program, "merlatbanco_ip", "a b c"), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("KVCONSE.EXE"), std::string::npos);
    EXPECT_EQ(ui.messages[0].icon, Icon::Stop);
}

TEST(CommandLine, BlanksSeparateAndQuotesGroup) {
    EXPECT_EQ(splitCommandLine(" NC IP000124  \"A B.pdf\" \"\""),
              (std::vector<std::string>{"NC", "IP000124", "A B.pdf", ""}));
    EXPECT_TRUE(splitCommandLine("").empty());
}

}  // namespace
}  // namespace shell
