// The bar-code receipt sheet: the tables it hands over, its marker, and the console template's
// PDF read back as a reader would (pdftotext, and the symbol decoded by zbarimg).

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "billing/movement_console.h"
#include "platform/launcher.h"
#include "platform/settings_file.h"
#include "receipts/barcode_sheet.h"
#include "receipts_support.h"
#include "shell/console_bridge.h"
#include "suite/console_templates.h"
#include "suite/gs1_barcode.h"

namespace receipts::testing {
namespace {

using namespace std::chrono_literals;

// The receipt rows of one property as the print options give them.
DataTable receiptRowsOf(const std::string& account,
                        const std::vector<std::map<std::string, double>>& years) {
    DataTable t;
    t.names = {"interes", "ano", "cas", "impre", "cuenta", "descuen", "neto", "recib", "incon2"};
    for (const auto& y : years) {
        std::vector<Value> row;
        for (const auto& c : t.names) {
            if (c == "cuenta") {
                row.emplace_back(account);
                continue;
            }
            const auto it = y.find(c);
            row.emplace_back(it == y.end() ? 0.0 : it->second);
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

// A location number with its check digit.
const std::string kGln = "7709998000018";

class BarcodeSheet : public ReceiptFolder {
  protected:
    void SetUp() override {
        ReceiptFolder::SetUp();
        program.launcher = &launcher;
        program.set("g_consecutivo", Value(1));
        addProperty("A0001");
        addAvaluo("A0001", 2014, 1000000);
        addAvaluo("A0001", 2015, 1200000);
        rows = receiptRowsOf("A0001", {{{"ano", 2013}, {"impre", 900}, {"neto", 900}},
                                       {{"ano", 2014},
                                        {"impre", 10000},
                                        {"interes", 1500},
                                        {"incon2", 300},
                                        {"neto", 11500},
                                        {"descuen", 0}},
                                       {{"ano", 2015},
                                        {"impre", 12000},
                                        {"cas", 1000},
                                        {"neto", 13000},
                                        {"descuen", -1200}}});
    }
    fs::path marker() const { return data() / "IPFACTURA.USO"; }
    void writeMarker(int64_t ageMs) {
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        std::ofstream(marker()) << (now - ageMs) << "\n";
    }
    void setGln(const std::string& gln) {
        platform::SettingsFile f;
        f.set("GLN", Value(gln));
        f.save(data() / "merlatbanco_ip.mem");
    }
    SheetRun sheet(std::string_view account = "A0001", std::string_view em = "20150131",
                   std::string_view ve = "20150228") {
        return merlatcodigobarras(program, rows, account, em, ve);
    }
    // The console template run in this process over the tables as they stand.
    int runTemplate(const std::string& pdf = "A0001.pdf") {
        return suite::runConsole("KVCONSE.EXE",
                                 {"merlatbanco_ip", "ejecutar", programDir.string() + "/", "VIG15",
                                  "20150131", "20150228", pdf});
    }

    platform::RecordingLauncher launcher;
    DataTable rows;
};

TEST(Gs1, LocationNumbersAndCharacters) {
    EXPECT_TRUE(suite::validGln(kGln));
    EXPECT_FALSE(suite::validGln("7709998000019"));
    EXPECT_FALSE(suite::validGln("770999800001"));
    EXPECT_TRUE(suite::gs1Characters("0101A0001000-b/7"));
    EXPECT_FALSE(suite::gs1Characters("0101 A"));
    EXPECT_FALSE(
        suite::gs1Characters("PE\xC3\x91"
                             "A"));
    // Start C, FNC1, pairs; B for letters; back to C for a run of four digits.
    const auto v = suite::code128Values(
        "4157709998000018"
        "8020AB\x1d"
        "3900123");
    EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 3), (std::vector<int>{105, 102, 41}));
    EXPECT_EQ(v.back(), 106);
}

TEST_F(BarcodeSheet, RefusesMissingInputsWritingNothing) {
    const struct {
        const char *account, *emision, *vence;
    } cases[] = {{"", "20150131", "20150228"},
                 {"   ", "20150131", "20150228"},
                 {"A0001", "2015013", "20150228"},
                 {"A0001", "20150131", "2015-02-28"},
                 {"A0001", "20150131", ""}};
    for (const auto& c : cases) {
        ui.clear();
        EXPECT_EQ(sheet(c.account, c.emision, c.vence), SheetRun::Refused) << c.emision;
        EXPECT_EQ(ui.lastMessage().text, barcode_text::Needs);
    }
    EXPECT_FALSE(fs::exists(data() / "IPFACTURA.DBF"));
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(BarcodeSheet, WritesBothTablesNumberedAndStartsTheTemplate) {
    EXPECT_EQ(sheet("A0001", "  20150131", "20150228"), SheetRun::Started);
    const auto ipfactura = testsupport::dbfRows(
        data() / "IPFACTURA.DBF", {"CUENTAPRE", "PERIODO", "ANO", "AVALUO", "NUMERORC",
                                   "INTPREDIAL", "INCON2", "NOMBRES", "CODPRE"});
    // The year without an assessed value is left out; every row carries receipt number 2.
    EXPECT_EQ(ipfactura,
              (std::vector<std::string>{"CUENTAPRE=A0001|PERIODO=2014|ANO=2014|AVALUO=1000000|"
                                        "NUMERORC=2|INTPREDIAL=1200.0|INCON2=300.0|NOMBRES=ANA "
                                        "MARIA|CODPRE=010100000010000",
                                        "CUENTAPRE=A0001|PERIODO=2015|ANO=2015|AVALUO=1200000|"
                                        "NUMERORC=2|INTPREDIAL=0.0|INCON2=0.0|NOMBRES=ANA "
                                        "MARIA|CODPRE=010100000010000"}));
    EXPECT_EQ(testsupport::dbfRows(data() / "TmpFactura.DBF", {"CUENTA", "ANO", "NUMERORC"}),
              (std::vector<std::string>{"CUENTA=A0001|ANO=2014|NUMERORC=2",
                                        "CUENTA=A0001|ANO=2015|NUMERORC=2"}));
    auto ip = xbase::Table::open(data() / "IPFACTURA.DBF");
    std::vector<std::string> names;
    for (const auto& f : ip->fields()) names.push_back(f.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "NOMBRES",   "APELLIDOS", "DIRECCION",  "CODPRE",    "NUMERO_IDE", "PERIODO",
                  "CUENTAPRE", "AVALUO",    "NOMBRE_PRE", "HECTAREAS", "METROS",     "AREACONST",
                  "INTERES",   "ANO",       "CAS",        "IMPRE",     "DESCUEN",    "NETO",
                  "RECIB",     "NUMERORC",  "INTPREDIAL", "INCON2"}));
    ASSERT_EQ(launcher.requests.size(), 1u);
    const auto& args = launcher.requests[0].arguments;
    EXPECT_EQ(args[0], "merlatbanco_ip");
    EXPECT_EQ(std::vector<std::string>(args.end() - 3, args.end()),
              (std::vector<std::string>{"20150131", "20150228", "A0001.pdf"}));
    EXPECT_TRUE(launcher.requests[0].wait == false);
    // The marker stays for the template to remove once it has read the tables.
    EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(BarcodeSheet, AConsoleProgramThatCannotStartLeavesNoMarker) {
    platform::LaunchResult failed;
    failed.error = "no existe";
    launcher.answers.push_back(failed);
    EXPECT_EQ(sheet(), SheetRun::NotStarted);
    EXPECT_FALSE(fs::exists(marker()));
}

// Printed from a screen of the movement module, the sheet goes through that module's console
// call: the program folder without its trailing separator; a failed start still frees the marker.
TEST_F(BarcodeSheet, UnderTheMovementModulesCallTheFolderLosesItsSeparator) {
    {
        shell::ConsoleBridgeScope screen(program, billing::movementConsoleBridge());
        EXPECT_EQ(sheet(), SheetRun::Started);
        fs::remove(marker());
        platform::LaunchResult failed;
        failed.error = "no existe";
        launcher.answers.push_back(failed);
        EXPECT_EQ(sheet(), SheetRun::NotStarted);
        EXPECT_FALSE(fs::exists(marker()));
    }
    EXPECT_EQ(sheet(), SheetRun::Started);
    ASSERT_EQ(launcher.requests.size(), 3u);
    EXPECT_EQ(launcher.requests[0].arguments[2], programDir.string());
    EXPECT_EQ(launcher.requests[0].program, programDir / "KVCONSE.EXE");
    EXPECT_EQ(std::vector<std::string>(launcher.requests[0].arguments.end() - 3,
                                       launcher.requests[0].arguments.end()),
              (std::vector<std::string>{"20150131", "20150228", "A0001.pdf"}));
    EXPECT_EQ(launcher.requests[2].arguments[2], programDir.string() + "/");
}

TEST_F(BarcodeSheet, TheMarkerKeepsOneSheetAtATime) {
    // Left by a dead template: replaced.
    writeMarker(60000);
    EXPECT_EQ(sheet(), SheetRun::Started);
    ASSERT_TRUE(fs::exists(data() / "IPFACTURA.DBF"));

    // Another sheet's, young: awaited until its template has read the tables.
    fs::remove(data() / "IPFACTURA.DBF");
    writeMarker(0);
    std::thread reader([&] {
        std::this_thread::sleep_for(300ms);
        fs::remove(marker());
    });
    EXPECT_EQ(sheet(), SheetRun::Started);
    reader.join();
    EXPECT_TRUE(fs::exists(data() / "IPFACTURA.DBF"));

    // A third sheet comes in while this one waits: nothing written.
    fs::remove(data() / "IPFACTURA.DBF");
    writeMarker(0);
    std::thread other([&] {
        std::this_thread::sleep_for(300ms);
        writeMarker(-5);
    });
    ui.clear();
    EXPECT_EQ(sheet(), SheetRun::Busy);
    other.join();
    EXPECT_EQ(ui.lastMessage().text, barcode_text::Busy);
    EXPECT_FALSE(fs::exists(data() / "IPFACTURA.DBF"));
}

TEST_F(BarcodeSheet, TheTemplateRefusesWhatCannotMakeATrueSheet) {
    setGln(kGln);
    auto log = [&] {
        std::ifstream f(programDir / "KVCONSE.LOG");
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::string pdf;
    } cases[] = {
        {"empty",
         [&] {
             rows = receiptRowsOf("A0001", {{{"ano", 2013}}});
         },
         "A0001.pdf"},
        {"nothing to pay",
         [&] {
             rows = receiptRowsOf("A0001", {{{"ano", 2014}, {"neto", 500}, {"descuen", -500}}});
         },
         "A0001.pdf"},
        {"no GLN", [&] { fs::remove(data() / "merlatbanco_ip.mem"); }, "A0001.pdf"},
        {"bad GLN", [&] { setGln("7709998000019"); }, "A0001.pdf"},
        {"another account", [] {}, "A0002.pdf"},
        {"a path", [] {}, "../A0001.pdf"},
    };
    for (const auto& c : cases) {
        SetUp();
        setGln(kGln);
        c.arrange();
        ASSERT_EQ(sheet(), SheetRun::Started) << c.what;
        EXPECT_EQ(runTemplate(c.pdf), 1) << c.what;
        EXPECT_FALSE(fs::exists(data() / "A0001.pdf")) << c.what;
        EXPECT_FALSE(fs::exists(data() / "A0002.pdf")) << c.what;
        EXPECT_NE(log().find("merlatbanco_ip: "), std::string::npos) << c.what;
    }
    // A code outside the GS1 characters.
    for (const char* code : {"0101 A0001",
                             "0101\xC3\x91"
                             "0001"}) {
        SetUp();
        setGln(kGln);
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        t->put(1, t->fieldIndex("codpre"), Value(code));
        t.reset();
        ASSERT_EQ(sheet(), SheetRun::Started);
        EXPECT_EQ(runTemplate(), 1) << code;
        EXPECT_FALSE(fs::exists(data() / "A0001.pdf")) << code;
    }
}

std::string fromBase64(const std::string& in) {
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int bits = 0, value = 0;
    for (const char c : in) {
        const size_t d = digits.find(c);
        if (d == std::string::npos) continue;
        value = (value << 6) | int(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xFF);
        }
    }
    return out;
}

std::string capture(const std::string& command) {
    return testsupport::capture(command + " 2>&1");
}

TEST_F(BarcodeSheet, TheTemplateInItsOwnProcessDrawsASymbolAReaderDecodes) {
    fs::copy_file(fs::path(IP_PROGRAM_DIR) / "KVCONSE.EXE", programDir / "KVCONSE.EXE");
    setGln(kGln);
    program.launcher = nullptr;
    ASSERT_EQ(sheet(), SheetRun::Started);
    const fs::path pdf = data() / "A0001.pdf";
    for (int i = 0; i < 500 && !fs::exists(pdf); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(pdf)) << capture("cat '" + (programDir / "KVCONSE.LOG").string() + "'");
    for (int i = 0; i < 100 && fs::exists(marker()); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(fs::exists(marker()));

    // The amount, by an independent reader of the table handed over.
    const auto years = testsupport::dbfRows(data() / "IPFACTURA.DBF", {"NETO", "DESCUEN"});
    double amount = 0;
    for (const auto& y : years) {
        const size_t d = y.find("|DESCUEN=");
        amount += std::stod(y.substr(5, d - 5)) + std::stod(y.substr(d + 9));
    }
    EXPECT_EQ(amount, 11500 + 13000 - 1200);
    const std::string amountText = std::to_string(long(amount));

    const std::string text = capture("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_NE(text.find("Total a pagar: 23,300"), std::string::npos) << text;
    EXPECT_NE(text.find("Recibo No. 00000002"), std::string::npos) << text;
    EXPECT_NE(text.find("Vence: 28/02/2015"), std::string::npos) << text;

    const fs::path png = root / "sheet";
    capture("pdftoppm -png -r 300 -singlefile '" + pdf.string() + "' '" + png.string() + "'");
    const std::string xml = capture("zbarimg --xml -q '" + png.string() + ".png'");
    size_t symbols = 0;
    for (size_t at = 0; (at = xml.find("<symbol ", at)) != std::string::npos; ++at) ++symbols;
    EXPECT_EQ(symbols, 1u) << xml;
    EXPECT_NE(xml.find("type='CODE-128'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("modifiers='GS1'"), std::string::npos) << xml;
    // The data, given in base64 where it holds a group separator.
    const size_t cdata = xml.find("<![CDATA[");
    ASSERT_NE(cdata, std::string::npos) << xml;
    std::string decoded = xml.substr(cdata + 9, xml.find("]]>", cdata) - cdata - 9);
    decoded.erase(std::remove(decoded.begin(), decoded.end(), '\n'), decoded.end());
    if (xml.find("format='base64'") != std::string::npos) decoded = fromBase64(decoded);
    EXPECT_EQ(decoded, "415" + kGln + "8020" + "010100000010000" + "\x1d" + "3900" + amountText +
                           "\x1d" + "96" + "20150228");
}

}  // namespace
}  // namespace receipts::testing
