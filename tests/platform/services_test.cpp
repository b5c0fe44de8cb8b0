#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "platform/folders.h"
#include "platform/launcher.h"
#include "platform/raw_printer.h"
#include "platform/settings_file.h"

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

namespace {

fs::path tempPath(const QTemporaryDir& d) {
    return fs::path(d.path().toStdString());
}

}  // namespace

TEST(SettingsFile, RoundTripOfEveryTypeByNameIgnoringCase) {
    QTemporaryDir dir;
    const fs::path file = tempPath(dir) / "AUXICONCEPTO.MEM";
    platform::SettingsFile s;
    s.set("AUXCONCEP", Value("IMPRE,CAS \"x\" \\ fin\nsegunda"));
    s.set("g_nomfact", Value(" "));
    s.set("Tope", Value(1234.25));
    s.set("Corte", Value(Date::fromYmd(2026, 12, 31)));
    s.set("SinFecha", Value(Date{}));
    s.set("Activo", Value(true));
    s.save(file);

    const auto r = platform::SettingsFile::load(file);
    EXPECT_EQ(r.text("auxconcep", ""), "IMPRE,CAS \"x\" \\ fin\nsegunda");
    EXPECT_EQ(r.text("G_NOMFACT", "?"), " ");
    EXPECT_EQ(r.number("TOPE", 0), 1234.25);
    EXPECT_EQ(r.date("corte", {}), Date::fromYmd(2026, 12, 31));
    EXPECT_TRUE(r.date("SINFECHA", Date::fromYmd(2000, 1, 1)).empty());
    EXPECT_TRUE(r.logical("activo", false));
    // A value of another type than asked falls back too.
    EXPECT_EQ(r.number("AUXCONCEP", -1), -1);
}

TEST(SettingsFile, MissingFileOrNameGivesTheReadersDefault) {
    QTemporaryDir dir;
    const auto r = platform::SettingsFile::load(tempPath(dir) / "ipnomfact.mem");
    EXPECT_EQ(r.text("AUXCONCEP", std::string(50, ' ')), std::string(50, ' '));
    EXPECT_FALSE(r.contains("g_nomfact"));
    EXPECT_FALSE(r.logical("x", false));
}

TEST(Folders, NamesAreFoundIgnoringCaseAndNewOnesKeepTheirSpelling) {
    QTemporaryDir dir;
    const fs::path d = tempPath(dir);
    std::ofstream(d / "IpMae.dbf") << "x";
    std::ofstream(d / "IPTRAIDC.DBF") << "x";
    std::ofstream(d / "notas.txt") << "x";
    EXPECT_EQ(platform::resolveInFolder(d, "IPMAE.DBF"), d / "IpMae.dbf");
    EXPECT_EQ(platform::resolveInFolder(d, "Nuevo.XLS"), d / "Nuevo.XLS");
    EXPECT_FALSE(platform::findInFolder(d, "ipmae.cdx").has_value());
    const auto dbfs = platform::listMatching(d, "ip*.dbf");
    ASSERT_EQ(dbfs.size(), 2u);
    EXPECT_EQ(dbfs[0].filename(), "IPTRAIDC.DBF");
    EXPECT_EQ(platform::listMatching(d, "?otas.*").size(), 1u);
}

TEST(Launcher, ArgumentsWithBlanksQuotesAndShellCharactersArriveUnchanged) {
    QTemporaryDir dir;
    const fs::path d = tempPath(dir);
    platform::ProcessLauncher launcher;
    platform::LaunchRequest r;
    r.program = IP_DEBIAN_PYTHON;
    const std::vector<std::string> passed = {"IPINTRACON", "C:\\Datos 26\\", "dice \"hola\"",
                                             "it's; rm -rf x | $(echo no)", ""};
    r.arguments = {"-c",
                   "import sys, json, os\n"
                   "open('args.json', 'w').write(json.dumps(sys.argv[1:]))\n"
                   "sys.exit(7)"};
    r.arguments.insert(r.arguments.end(), passed.begin(), passed.end());
    r.workingFolder = d;
    const auto res = launcher.start(r);
    ASSERT_TRUE(res.finished) << res.error;
    EXPECT_EQ(res.exitCode, 7);
    std::ifstream in(d / "args.json");
    std::string json((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(
        json,
        R"J(["IPINTRACON", "C:\\Datos 26\\", "dice \"hola\"", "it's; rm -rf x | $(echo no)", ""])J");
}

TEST(Launcher, AMissingProgramIsReportedNotStarted) {
    platform::ProcessLauncher launcher;
    const auto res = launcher.start({"/nonexistent/KL.EXE", {}, {}, true, 5000});
    EXPECT_FALSE(res.started);
    EXPECT_FALSE(res.error.empty());
}

TEST(RawPrinter, GoesToCupsAsARawJobOrToTheDeviceByteForByte) {
    QTemporaryDir dir;
    const fs::path d = tempPath(dir);
    const std::string receipt = "\x1B@RECIBO N\xBA 12\r\n\x0C";
    std::ofstream(d / "RECIBO.TXT", std::ios::binary) << receipt;

    platform::RecordingLauncher rec;
    platform::printRaw(d / "RECIBO.TXT", {"matriz", {}}, rec);
    ASSERT_EQ(rec.requests.size(), 1u);
    EXPECT_EQ(rec.requests[0].program, "lp");
    EXPECT_EQ(
        rec.requests[0].arguments,
        (std::vector<std::string>{"-d", "matriz", "-o", "raw", "--", (d / "RECIBO.TXT").string()}));

    rec.answers.push_back({true, true, 1, "lp: The printer or class does not exist."});
    EXPECT_THROW(platform::printRaw(d / "RECIBO.TXT", {}, rec), std::runtime_error);

    platform::PrinterConfig toDevice;
    toDevice.device = d / "lp0";
    platform::printRaw(d / "RECIBO.TXT", toDevice, rec);
    std::ifstream in(d / "lp0", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), receipt);
}

TEST(RawPrinter, ConfigurationComesFromItsSettingsFile) {
    QTemporaryDir dir;
    EXPECT_TRUE(platform::PrinterConfig::load(tempPath(dir)).queue.empty());
    platform::SettingsFile s;
    s.set("COLA", Value("caja1"));
    s.save(tempPath(dir) / "impresora.mem");
    EXPECT_EQ(platform::PrinterConfig::load(tempPath(dir)).queue, "caja1");
}
