// The year-end closing: which documents are carried and listed, what the next year's folder
// receives on a first and on a repeated closing, the paths that change nothing, and the closed
// year's ledger, which every path leaves as it was and equal to IPHISTOR.

#include <gtest/gtest.h>

#include "closing_support.h"
#include "platform/spreadsheet_file.h"
#include "templates/table_access.h"
#include "xbase/error.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using Outcome = YearClosing::Outcome;
using testing::ClosingFolder;
using xbase::Date;
using xbase::Table;
using xbase::Value;

TEST(NextYear, FolderAndFiscalYear) {
    struct Case {
        const char* camino;
        const char* folder;
        int year;
    } cases[] = {{"/p/VIG08", "/p/VIG09", 2009},
                 {"/p/VIG09", "/p/VIG10", 2010},
                 {"/p/VIG15/", "/p/VIG16", 2016},
                 {" /p/VIG99 ", "/p/VIG100", 2100}};
    for (const Case& c : cases) {
        NextYear n = nextYearOf(c.camino);
        EXPECT_EQ(n.folder, fs::path(c.folder)) << c.camino;
        EXPECT_EQ(n.year, c.year) << c.camino;
    }
}

// The fields of a row other than its account and budget codes.
std::vector<std::string> withoutCodes(Table& t, uint32_t recno) {
    std::vector<std::string> out;
    for (int f = 0; f < t.fieldCount(); ++f) {
        std::string name = t.fields()[size_t(f)].name;
        if (name == "CODIGO" || name.rfind("COD_PR", 0) == 0 || name.rfind("IN_PR", 0) == 0 ||
            name.rfind("AN_PR", 0) == 0)
            continue;
        const auto& def = t.fields()[size_t(f)];
        out.push_back(name + "=" + t.rawRecord(recno).substr(def.offset, size_t(def.width)));
    }
    return out;
}

class Closing : public ClosingFolder {
  protected:
    // The documents of the closed year, one of each kind.
    void documents() {
        billRow = row15("A0001", "IP000001", "NC", "IMPRE", 1000);  // paid in part: carried
        payRow = row15("A0001", "IP000001", "IN", "IMPRE", -400);
        atPayment = row15("A0001", "IP000001", "NC", "SOBTA", 80);  // "P", with a carried key
        unknown = row15("A0001", "IP000001", "NC", "NOEXI", 30);    // concept missing: carried
        row15("A0002", "IP000002", "NC", "IMPRE", 500);             // paid in full: neither
        row15("A0002", "IP000002", "IN", "IMPRE", -500);
        row15("A0003", "IP000003", "IN", "IMPRE", -50);        // below zero: listed, not carried
        row15("A0004", "IP000004", "NC", "SOBTA", 300);        // only "P" rows: neither
        row15("A0005", "IP000005", "NC", "NOEXI", 200);        // no concept at billing: neither
        row15("A0006", "IP000006", "NC", "IMPRE", 700, true);  // deleted: neither
    }
    uint32_t billRow = 0, payRow = 0, atPayment = 0, unknown = 0;
};

TEST_F(Closing, AFirstClosingCarriesTheOpenDocumentsAndCopiesTheFolder) {
    documents();
    std::ofstream(data() / "ipnotas.mem") << "XB N 2\n";
    Table::copyFiles(programDir / "IPDIR.ORG", data() / "ipextra.dbf");
    keepLedger();
    ASSERT_EQ(close(), Outcome::Closed);
    expectLedgerKept();

    auto carried = Table::open(next() / "IPTRAIDC.DBF", xbase::OpenMode::ReadOnly);
    auto closed = Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::ReadOnly);
    ASSERT_EQ(carried->recordCount(), 4u);
    const uint32_t from[] = {billRow, payRow, atPayment, unknown};
    double sum = 0;
    for (uint32_t r = 1; r <= 4; ++r) {
        EXPECT_EQ(withoutCodes(*carried, r), withoutCodes(*closed, from[r - 1])) << r;
        std::string code = templates::trimmed(carried->get(r, carried->fieldIndex("codcon")).str());
        if (code == "IMPRE") sum += carried->get(r, carried->fieldIndex("monto")).num();
        // The concept with a line is re-coded; the others keep their codes.
        const bool recoded = code == "IMPRE";
        EXPECT_EQ(templates::trimmed(carried->get(r, carried->fieldIndex("codigo")).str()),
                  recoded ? "13059901" : "13050501");
        EXPECT_EQ(templates::trimmed(carried->get(r, carried->fieldIndex("cod_prc")).str()),
                  recoded ? "ANPRC" : "CPRC");
    }
    EXPECT_EQ(sum, 600);
    // Payment rows crossed, notes straight.
    EXPECT_EQ(templates::trimmed(carried->get(2, carried->fieldIndex("cod_prco")).str()), "ANPRDO");
    EXPECT_EQ(templates::trimmed(carried->get(1, carried->fieldIndex("cod_prco")).str()), "ANPRCO");
    // Its tags were built from the rows.
    ASSERT_NE(carried->indexes(), nullptr);
    EXPECT_EQ(carried->indexes()->tag("APU_DIR")->seek(Value("A0001"), false), 1u);

    // Every IP table and settings file, in its own letter case; the set-up's own spelling kept.
    for (const char* f : {"IPCONCEP.DBF", "IPCONCEP.CDX", "IPMLQPRV.DBF", "ipextra.dbf",
                          "IPCONFIG.MEM", "ipnotas.mem", "IPHISTOR.DBF", "IPHISTOR.CDX"})
        EXPECT_EQ(bytes(next() / f), bytes(data() / f)) << f;
    EXPECT_TRUE(fs::exists(next() / "ipmae.dbf"));
    EXPECT_FALSE(fs::exists(next() / "IPMAE.DBF"));
    EXPECT_EQ(bytes(next() / "ipmae.dbf"), bytes(data() / "IPMAE.DBF"));
    EXPECT_FALSE(fs::exists(next() / "KVDIR.DBF"));
    EXPECT_TRUE(fs::exists(next() / kClosingRecord));

    // The document below zero, listed.
    auto sheet = platform::readXls(data() / "INCONSISTENCIAS.XLS");
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[0][0].str(), "SALDO");
    EXPECT_EQ(sheet.rows[1][0].num(), -50);
    EXPECT_EQ(templates::trimmed(sheet.rows[1][1].str()), "IP000003");
    EXPECT_EQ(templates::trimmed(sheet.rows[1][2].str()), "A0003");
    EXPECT_EQ(sheet.rows[1][3].num(), 2015);

    auto said = ui.messages();
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0].defaultButton, desk::Answer::No);
    EXPECT_EQ(said[0].icon, desk::Icon::Question);
    EXPECT_EQ(said[1].text, "Se Generó un Archivo tipo Excel con Inconsistencias en " +
                                data().string() + "/INCONSISTENCIAS.XLS");
    EXPECT_EQ(said[1].title, std::nullopt);
    EXPECT_EQ(said[2].text, "Proceso de Cierre Finalizado con Exito");
    EXPECT_EQ(said[2].icon, desk::Icon::Information);
    for (const char* f : {"~CIERRE.DBF", "~CIERRE.CDX", "~CIERRE.MEM"})
        EXPECT_FALSE(fs::exists(next() / f)) << f;
}

TEST_F(Closing, ARepeatedClosingKeepsTheNewYearAndCarriesTheBalancesAgain) {
    documents();
    ASSERT_EQ(close(), Outcome::Closed);
    // The new year: its own bill, and a collection of the carried debt.
    row(next(), "A0009", "IP000100", 2016, "NC", "IMPRE", 900, Date::fromYmd(2016, 2, 1));
    row(next(), "A0001", "IP000001", 2015, "IN", "IMPRE", -100, Date::fromYmd(2016, 2, 3));
    // The closed year, changed since: another payment of the carried bill.
    row(data(), "A0001", "IP000001", 2015, "IN", "IMPRE", -150, Date::fromYmd(2015, 12, 30));
    keepLedger();
    ui.clear();
    ASSERT_EQ(close({desk::Answer::Yes, desk::Answer::Yes}), Outcome::Closed);
    expectLedgerKept();
    auto t = Table::open(next() / "IPTRAIDC.DBF", xbase::OpenMode::ReadOnly);
    ASSERT_EQ(t->recordCount(), 2u + 5u);
    std::vector<double> amounts;
    for (uint32_t r = 1; r <= t->recordCount(); ++r)
        amounts.push_back(t->get(r, t->fieldIndex("monto")).num());
    EXPECT_EQ(amounts, (std::vector<double>{900, -100, 1000, -400, 80, 30, -150}));
    auto said = ui.messages();
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[1].text.rfind("      YA Existe un Cierre", 0), 0u);
    EXPECT_EQ(said[1].defaultButton, desk::Answer::No);
    EXPECT_EQ(said[3].text, "Proceso de Cierre Finalizado con Exito");
}

TEST_F(Closing, CarriedRowsOfTheNewYearRefuseARepeatedClosing) {
    documents();
    ASSERT_EQ(close(), Outcome::Closed);
    row(data(), "A0001", "IP000001", 2015, "IN", "IMPRE", -10, Date::fromYmd(2016, 1, 5));
    const auto before = folderBytes(next());
    ui.clear();
    EXPECT_EQ(close({desk::Answer::Yes, desk::Answer::Yes}), Outcome::Refused);
    EXPECT_EQ(folderBytes(next()), before);
    const std::string text = ui.lastMessage().text;
    EXPECT_NE(text.find("Cuenta A0001, comprobante IN000001, fecha 05/01/2016"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Anúlelos en el año cerrado"), std::string::npos);
}

TEST_F(Closing, PathsThatLeaveTheNewFolderUntouched) {
    documents();
    keepLedger();
    const auto before = folderBytes(next());
    // No to the first question: nothing at all.
    ui.answer(desk::Answer::No);
    {
        YearClosing c(program);
        EXPECT_EQ(c.aceptar(), Outcome::NotConfirmed);
    }
    EXPECT_FALSE(fs::exists(data() / "IPHISTOR.DBF"));

    // A table of the new folder held elsewhere: refused, nothing renamed in.
    {
        auto held = Table::open(next() / "ipmae.dbf");
        EXPECT_EQ(close(), Outcome::Refused);
        EXPECT_NE(ui.lastMessage().text.find("IPMAE"), std::string::npos);
        EXPECT_NE(ui.lastMessage().text.find(next().string()), std::string::npos);
    }
    EXPECT_EQ(folderBytes(next()), before);
    // The closed year's ledger, or a table of the data folder another holds for itself.
    for (const char* table : {"IPTRAIDC.DBF", "IPPARAME.DBF"}) {
        auto held = Table::open(
            data() / table, table[2] == 'T' ? xbase::OpenMode::Shared : xbase::OpenMode::Exclusive);
        EXPECT_EQ(close(), Outcome::Refused) << table;
        EXPECT_NE(ui.lastMessage().text.find("La tabla " + std::string(table).substr(0, 8) +
                                             " de la carpeta " + data().string()),
                  std::string::npos)
            << ui.lastMessage().text;
        EXPECT_EQ(folderBytes(next()), before);
    }

    // The new folder's ledger with live rows and no closing's record: refused.
    row(next(), "A0009", "IP000100", 2016, "NC", "IMPRE", 900, Date::fromYmd(2016, 2, 1));
    const auto withRows = folderBytes(next());
    EXPECT_EQ(close(), Outcome::Refused);
    EXPECT_NE(ui.lastMessage().text.find("CIERRE.MEM"), std::string::npos);
    EXPECT_EQ(folderBytes(next()), withRows);
    EXPECT_EQ(bytes(data() / "IPTRAIDC.DBF"), ledgerBefore);
}

TEST_F(Closing, NoToTheRepeatedClosingAndAMissingFolder) {
    documents();
    ASSERT_EQ(close(), Outcome::Closed);
    const auto before = folderBytes(next());
    keepLedger();
    ui.clear();
    EXPECT_EQ(close({desk::Answer::Yes, desk::Answer::No}), Outcome::RepeatDeclined);
    EXPECT_EQ(folderBytes(next()), before);
    expectLedgerKept();
    EXPECT_EQ(ui.messages().back().text.rfind("Se Generó un Archivo tipo Excel", 0), 0u);

    fs::remove_all(next());
    ui.clear();
    EXPECT_EQ(close(), Outcome::MissingFolder);
    expectLedgerKept();
    EXPECT_EQ(ui.lastMessage().text, "El Directorio " + next().string() +
                                         " NO Existe \nDebe Ejecutar el Proceso del Cierre de "
                                         "Año \nEn Contabilidad ---> Procesos ---> Cierre de Año");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
    EXPECT_FALSE(fs::exists(next()));
}

TEST_F(Closing, AFailedRecodingStopsTheClosing) {
    documents();
    const auto before = folderBytes(next());
    keepLedger();
    beforeCarriedRow = [](size_t i) {
        if (i == 1) throw xbase::Error(xbase::ErrorCode::Io, "disco lleno");
    };
    EXPECT_EQ(close(), Outcome::RecodingFailed);
    EXPECT_EQ(folderBytes(next()), before);
    expectLedgerKept();
    bool box = false, success = false;
    for (const auto& m : ui.messages()) {
        box = box || (m.title == "Error" && m.timeoutMs == 30000 &&
                      m.text.find(" Linea: 1 Mensaje: disco lleno") != std::string::npos);
        success = success || m.text == "Proceso de Cierre Finalizado con Exito";
    }
    EXPECT_TRUE(box);
    EXPECT_FALSE(success);
    // Exclusive use was let go.
    EXPECT_NO_THROW(Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive));
}

}  // namespace
}  // namespace integration
