// The maintenance procedures the special-process console runs: what each changes, what it leaves,
// its closing message, and the one-offs of other installations only where the switch enables them.

#include <gtest/gtest.h>

#include "maintenance_support.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using testing::Fields;
using xbase::Date;
using xbase::Table;
using xbase::Value;

class Maintenance : public testing::MaintenanceFolder {
  protected:
    fs::path ledger() const { return table("IPTRAIDC"); }
    uint32_t row(const Fields& f) { return add(ledger(), f); }
    void expectOnly(const desk::Message& expected) {
        ASSERT_EQ(ui.messages().size(), 1u) << ui.calls().size();
        const desk::Message m = ui.messages().front();
        EXPECT_EQ(m.text, expected.text);
        EXPECT_EQ(m.title, expected.title);
        EXPECT_EQ(m.icon, expected.icon);
    }
};

TEST_F(Maintenance, ViralaGivesEachWriteOffItsOwnAccount) {
    auto par = Table::open(table("IPPARAME"));
    par->put(1, par->fieldIndex("codprscrp"), Value("53050101"));
    par->put(1, par->fieldIndex("codanulac"), Value("53050202"));
    par.reset();
    const uint32_t prescrita = row({{"detall_ban", Value("PRESCRIPCION")}, {"cod_de", Value("X")}});
    const uint32_t anulada = row({{"detall_ban", Value("ANULACION")}});
    const uint32_t pago = row({{"detall_ban", Value("EFECTIVO")}, {"cod_de", Value("53059999")}});
    const uint32_t otra = row({{"detall_ban", Value("PRESCRIPCIONES")}});
    const auto before = rawRows(ledger());
    run("virala");
    EXPECT_EQ(text(ledger(), prescrita, "cod_de"), "53050101");
    EXPECT_EQ(text(ledger(), anulada, "cod_de"), "53050202");
    const auto after = rawRows(ledger());
    EXPECT_EQ(after[pago - 1], before[pago - 1]);
    EXPECT_EQ(after[otra - 1], before[otra - 1]);
    expectOnly(
        {"Proceso terminado sactisfactoriamente, Reindexe", desk::kTitle, desk::Icon::Information});
}

TEST_F(Maintenance, ActualizarWritesOwnersIntoTheDirectoryRowsOfTheirProperties) {
    const fs::path mae = table("IPMAE"), dir = table("KVDIR");
    add(mae, {{"cuentapre", Value("A0001")},
              {"apellidos", Value("PEREZ GOMEZ")},
              {"nombres", Value("JUAN CARLOS")},
              {"numero_ide", Value(7012345.0)}});
    add(mae, {{"cuentapre", Value("A0002")},
              {"apellidos", Value(" LOPEZ ")},
              {"numero_ide", Value(8.0)}});
    add(mae, {{"cuentapre", Value("")}, {"apellidos", Value("SIN CUENTA")}});
    add(mae, {{"cuentapre", Value("A0003")},
              {"apellidos", Value(std::string(25, 'S'))},
              {"nombres", Value(std::string(40, 'N'))}});
    const uint32_t uno = add(dir, {{"clave", Value("A0001")}, {"nombre", Value("VIEJO")}});
    const uint32_t dos = add(dir, {{"clave", Value("A0002")}});
    const uint32_t ajeno = add(
        dir, {{"clave", Value("Z9999")}, {"nombre", Value("TERCERO")}, {"direc4", Value("00042")}});
    const uint32_t blanco = add(dir, {{"clave", Value("")}, {"nombre", Value("SIN CLAVE")}});
    const uint32_t largo = add(dir, {{"clave", Value("A0003")}});
    const auto before = rawRows(dir);
    run("ACTUALIZAR");
    EXPECT_EQ(text(dir, uno, "nombre"), "PEREZ GOMEZ JUAN CARLOS");
    EXPECT_EQ(text(dir, uno, "direc4"), "7012345");
    EXPECT_EQ(text(dir, dos, "nombre"), "LOPEZ");  // the surnames and one blank
    EXPECT_EQ(text(dir, dos, "direc4"), "8");
    // A name longer than the field is cut to it.
    EXPECT_EQ(text(dir, largo, "nombre"), std::string(25, 'S') + " " + std::string(34, 'N'));
    const auto after = rawRows(dir);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[ajeno - 1], before[ajeno - 1]);
    EXPECT_EQ(after[blanco - 1], before[blanco - 1]);
    expectOnly({"Proceso realizado con Exito", std::nullopt, desk::Icon::Exclamation});
}

TEST_F(Maintenance, ActestratoFillsOnlyWhatIsEmpty) {
    const fs::path mae = table("IPMAE");
    const struct {
        const char *code, *text, *wantCode, *wantText;
    } cases[] = {{"03", "", "03", "01 ESTRATO"},
                 {"02", "02 ESTRATO", "02", "02 ESTRATO"},
                 {"", "", "01", "01 ESTRATO"},
                 {" ", "RURAL", "01", "RURAL"}};
    for (const auto& c : cases)
        add(mae, {{"cod_estrat", Value(c.code)}, {"estrato", Value(c.text)}});
    run("actestrato");
    for (uint32_t r = 1; r <= std::size(cases); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(text(mae, r, "cod_estrat"), cases[r - 1].wantCode);
        EXPECT_EQ(text(mae, r, "estrato"), cases[r - 1].wantText);
    }
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(Maintenance, CierreMovesEveryAccountIntoTheGroupAfterTheRecoding) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.3.05.07", "1.3.10.07"}, {"1.3.10.07", "1.3.10.07"}, {"", "1.3.10"},
        {"1.3", "1.3.10"},          {"1.3.05", "1.3.10"},       {"13050501", "1.3.1001"}};
    for (const auto& [from, to] : cases) EXPECT_EQ(accountInGroup(from), to) << from;
    for (const auto& [from, to] : cases)
        row({{"codigo", Value(from)}, {"apu_dir", Value("A0001")}});
    CIERRE(program, std::chrono::milliseconds(0));
    for (uint32_t r = 1; r <= std::size(cases); ++r)
        EXPECT_EQ(text(ledger(), r, "codigo"), cases[r - 1].second) << r;
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.lastMessage().text, "PROCESO FINALIZADO");
    EXPECT_EQ(ui.lastMessage().title, std::nullopt);
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::None);

    // A recoding that fails reports for itself, and the move still runs and finishes.
    Table::removeFiles(table("IPMLQPRV"));
    ui.clear();
    const uint32_t nueva = row({{"codigo", Value("1.3.05.99")}});
    run("Cierre");
    EXPECT_EQ(text(ledger(), nueva, "codigo"), "1.3.10.99");
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].title, std::optional<std::string>("Error"));
    EXPECT_NE(ui.messages()[0].text.find("No se Realizó el Proceso"), std::string::npos);
    EXPECT_EQ(ui.messages()[1].text, "PROCESO FINALIZADO");
}

TEST_F(Maintenance, Virala2008RemovesTheBillRowsOfListedBillsStillOwed) {
    auto list =
        Table::create(data() / "anulacion2008.DBF",
                      {{"APU_DIR", 'C', 5, 0}, {"NUMERO", 'C', 8, 0}, {"PRDOPAGO", 'N', 4, 0}});
    list.reset();
    auto listed = [&](const char* apu, const char* numero, double ano) {
        add(data() / "anulacion2008.DBF",
            {{"apu_dir", Value(apu)}, {"numero", Value(numero)}, {"prdopago", Value(ano)}});
    };
    listed("A0001", "IP000001", 2008);  // paid in full
    listed("A0002", "IP000002", 2008);  // still owed, listed twice
    listed("A0002", "IP000002", 2008);
    listed("A0003", "IP000003", 2008);  // no rows
    auto bill = [&](const char* apu, const char* numero, double ano, const char* tipo,
                    double monto) {
        return row({{"apu_dir", Value(apu)},
                    {"numero", Value(numero)},
                    {"prdopago", Value(ano)},
                    {"tipo", Value(tipo)},
                    {"monto", Value(monto)}});
    };
    const uint32_t paidBill = bill("A0001", "IP000001", 2008, "FC", 1000.10);
    const uint32_t paidPayment = bill("A0001", "IP000001", 2008, "CA", -1000.10);
    const uint32_t owed1 = bill("A0002", "IP000002", 2008, "FC", 1000);
    const uint32_t owed2 = bill("A0002", "IP000002", 2008, "FC", 500);
    const uint32_t partial = bill("A0002", "IP000002", 2008, "CA", -300);
    const uint32_t otherYear = bill("A0002", "IP000002", 2007, "FC", 800);
    run("VIRALA2008");
    for (uint32_t r : {paidBill, paidPayment, partial, otherYear})
        EXPECT_FALSE(deleted(ledger(), r)) << r;
    for (uint32_t r : {owed1, owed2}) EXPECT_TRUE(deleted(ledger(), r)) << r;
    EXPECT_EQ(count(ledger()), 6u);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(Maintenance, ParametrosAddsTheFieldOnceAndOnlyWithTheTableToItself) {
    {
        auto par = Table::open(table("IPPARAME"), xbase::OpenMode::Exclusive);
        par->dropFields({"ANODSCTO"});
    }
    // Refused while another workstation has the table open: unchanged.
    {
        auto held = Table::open(table("IPPARAME"));
        const std::string before = bytes(table("IPPARAME"));
        run("parametros");
        expectUnexpected("parametros");
        EXPECT_EQ(bytes(table("IPPARAME")), before);
    }
    ui.clear();
    run("PARAMETROS");
    expectOnly({"Proceso Realizado con Exito", std::nullopt, desk::Icon::Information});
    {
        auto par = Table::open(table("IPPARAME"), xbase::OpenMode::ReadOnly);
        const int f = par->fieldIndex("anodscto");
        ASSERT_GE(f, 0);
        EXPECT_EQ(par->fields()[static_cast<size_t>(f)], (xbase::FieldDef{"ANODSCTO", 'N', 4, 0}));
        EXPECT_EQ(par->recordCount(), 1u);
        EXPECT_EQ(par->get(1, par->fieldIndex("liqinteres")).num(), 1);
    }
    // Again: the field is there, an unexpected error, and the table as it was.
    const std::string before = bytes(table("IPPARAME"));
    ui.clear();
    run("parametros");
    expectUnexpected("parametros");
    EXPECT_NE(ui.lastMessage().text.find("ANODSCTO"), std::string::npos);
    EXPECT_EQ(bytes(table("IPPARAME")), before);
}

TEST_F(Maintenance, TarmelFromTheConsoleAndProcesoActualizarDoNothing) {
    row({{"codigo", Value("1.3.05.07")}});
    const auto before = folderFiles();
    run("TARMEL");
    EXPECT_TRUE(modules.runMenuProcedure("tarmel"));
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_EQ(folderFiles(), before);
}

// The one-offs of other installations.

class OneOffs : public Maintenance {};

TEST_F(OneOffs, NotEnabledTheyAreUnknownNamesAndChangeNothing) {
    row({{"tipo", Value("FC")}, {"codcon", Value("CAS")}, {"prdopago", Value(2006.0)}});
    add(table("IPMLQPRV"), {{"renglon", Value(5.0)}, {"codcon", Value("IMPRE")}});
    // Another name switched on, and these switched off, leave them unknown.
    enable({{"LLENAIP", Value(false)}, {"VENCEQUEMBA", Value(false)}, {"ORBELA", Value(true)}});
    const auto before = folderFiles();
    for (const char* name : {"MERLAT", "VENCEQUEMBA", "BRISAL", "AVALUOS", "LLENAIP", "ADICIONAR",
                             "ORBELA", "cundal", "PRC"}) {
        SCOPED_TRACE(name);
        ui.clear();
        run(name);
        ASSERT_EQ(ui.calls().size(), 1u);
        EXPECT_EQ(ui.lastMessage().text, unknown(name));
        EXPECT_EQ(folderFiles(), before);
    }
    // Nor does calling them by name elsewhere run them.
    xbase::expr::BasicEnvironment env(program.vars());
    EXPECT_THROW(dispatcher.libraryProcedure("procedimientos", "MERLAT")->fn({}, env),
                 std::exception);
    EXPECT_EQ(folderFiles(), before);
}

TEST_F(OneOffs, MerlatVencequembaAndBrisalEnabled) {
    enable({{"merlat", Value(true)}, {"VENCEQUEMBA", Value(true)}, {"BRISAL", Value(true)}});
    const Date due = Date::fromYmd(2006, 4, 30);
    const uint32_t cas = row({{"tipo", Value("FC")},
                              {"codcon", Value("CAS")},
                              {"prdopago", Value(2006.0)},
                              {"vence", Value(due)}});
    const uint32_t casPaid = row({{"tipo", Value("CA")},
                                  {"codcon", Value("CAS")},
                                  {"prdopago", Value(2007.0)},
                                  {"vence", Value(due)}});
    const uint32_t impre = row({{"tipo", Value("FC")},
                                {"codcon", Value("IMPRE")},
                                {"prdopago", Value(2008.0)},
                                {"vence", Value(due)}});
    run("MERLAT");
    EXPECT_TRUE(deleted(ledger(), cas));
    EXPECT_FALSE(deleted(ledger(), casPaid));
    EXPECT_FALSE(deleted(ledger(), impre));
    expectOnly({"Proceso terminado sactisfactoriamente", desk::kTitle, desk::Icon::Information});

    ui.clear();
    run("vencequemba");
    EXPECT_EQ(at(ledger(), casPaid, "vence").date(), Date::fromYmd(2007, 1, 1));
    EXPECT_EQ(at(ledger(), impre, "vence").date(), due);
    expectOnly({"Proceso terminado sactisfactoriamente", std::string(), desk::Icon::Information});

    ui.clear();
    const fs::path lines = table("IPMLQPRV");
    for (double r : {4.0, 5.0, 6.0, 7.0, 8.0})
        add(lines, {{"renglon", Value(r)}, {"codcon", Value("IMPRE")}});
    {
        auto par = Table::open(table("IPPARAME"));
        par->put(1, par->fieldIndex("intepaz"), Value(2.0));
    }
    run("BRISAL");
    EXPECT_EQ(at(table("IPPARAME"), 1, "intepaz").num(), 1);
    const char* want[] = {"IMPRE", "PAZSA", "PAZDE", "PAZHO", "IMPRE"};
    for (uint32_t r = 1; r <= 5; ++r) EXPECT_EQ(text(lines, r, "codcon"), want[r - 1]) << r;
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(OneOffs, LlenaipNumbersTheTableByAccount) {
    fs::create_directories(data() / "otra");
    Table::create(data() / "otra" / "VOUCHERS.DBF",
                  {{"APU_DIR", 'C', 5, 0}, {"COMPROBA", 'C', 8, 0}})
        .reset();
    const char* accounts[] = {"A0009", "A0001", "A0005", "A0001", "A0009"};
    for (const char* a : accounts) add(data() / "otra" / "VOUCHERS.DBF", {{"apu_dir", Value(a)}});
    enable({{"LLENAIP", Value(true)},
            {"LLENAIP_TABLA", Value("vouchers")},
            {"LLENAIP_CARPETA", Value("otra")}});
    run("llenaip");
    const char* want[] = {"IP000003", "IP000001", "IP000002", "IP000001", "IP000003"};
    for (uint32_t r = 1; r <= 5; ++r)
        EXPECT_EQ(text(data() / "otra" / "VOUCHERS.DBF", r, "comproba"), want[r - 1]) << r;
    expectOnly({"Termino", std::nullopt, desk::Icon::None});

    // A table named with a folder is not looked for.
    ui.clear();
    enable({{"LLENAIP_TABLA", Value("../otra/VOUCHERS")}, {"LLENAIP_CARPETA", Value("")}});
    run("LLENAIP");
    expectUnexpected("LLENAIP");
}

TEST_F(OneOffs, AdicionarAppendsTheFirstQuarterRowsOfTheTablesOwnVouchers) {
    Table::copyFiles(programDir / "IPTRAIDC.ORG", data() / "ICTRAIDC.DBF");
    auto other = [&](const char* comproba, Date emision, double monto) {
        add(data() / "ICTRAIDC.DBF", {{"comproba", Value(comproba)},
                                      {"emision", Value(emision)},
                                      {"monto", Value(monto)},
                                      {"apu_dir", Value("A0007")}});
    };
    other("IC000001", Date::fromYmd(2010, 1, 1), 10);
    other("IC000002", Date::fromYmd(2010, 3, 31), 20);
    other("IP000003", Date::fromYmd(2010, 2, 1), 30);    // another prefix
    other("IC000004", Date::fromYmd(2010, 4, 1), 40);    // after the quarter
    other("IC000005", Date::fromYmd(2009, 12, 31), 50);  // before it
    row({{"comproba", Value("IP000009")}});
    enable({{"ADICIONAR", Value(true)}, {"ADICIONAR_TABLA", Value("ICTRAIDC")}});
    run("ADICIONAR");
    ASSERT_EQ(count(ledger()), 3u);
    EXPECT_EQ(text(ledger(), 2, "comproba"), "IC000001");
    EXPECT_EQ(at(ledger(), 2, "monto").num(), 10);
    EXPECT_EQ(text(ledger(), 2, "apu_dir"), "A0007");
    EXPECT_EQ(text(ledger(), 3, "comproba"), "IC000002");
    EXPECT_TRUE(ui.messages().empty());
}

// A cadastral file line: code at columns 6 to 20, value at 129 to 140, year at 146 to 149.
std::string cadastralLine(const std::string& code, long long value, int year) {
    std::string l(250, ' ');
    l.replace(5, code.size(), code);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%012lld", value);
    l.replace(128, 12, buf);
    l.replace(145, 4, std::to_string(year));
    return l;
}

// No table held while a dialog or a box is up.
class FreeTablesUi : public testing::HoldCheckingUi {
  public:
    std::vector<fs::path> tables;
    void checkFree() {
        for (const auto& t : tables)
            EXPECT_NO_THROW(Table::open(t, xbase::OpenMode::Exclusive)) << t;
    }
    desk::Answer message(const desk::Message& m) override {
        checkFree();
        return ScriptedUi::message(m);
    }
    desk::FileChoice openFile(const desk::FileRequest& r) override {
        checkFree();
        return ScriptedUi::openFile(r);
    }
};

TEST_F(OneOffs, AvaluosLoadsTheListedCodesValuesAndListsThem) {
    FreeTablesUi free;
    free.tables = {table("IPAVALUO"), table("IPMAE"), ledger()};
    program.setUi(free);
    const fs::path mae = table("IPMAE");
    add(mae, {{"codpre", Value("010000010001000")}, {"cuentapre", Value("A0001")}});
    add(mae, {{"codpre", Value("010000010002000")}, {"cuentapre", Value("A0002")}});
    add(mae, {{"codpre", Value("010000010003000")}, {"cuentapre", Value("A0003")}});
    enable({{"AVALUOS", Value(true)},
            {"AVALUOS_CODIGOS1", Value("010000010001000, 019999999999999")},
            {"AVALUOS_CODIGOS2", Value(" 010000010002000 ")}});
    const fs::path dat = root / "CATASTRO.DAT";
    {
        std::ofstream out(dat, std::ios::binary);
        out << cadastralLine("", 999, 2010) << "\r\n"
            << cadastralLine("010000010001000", 1500000, 2010) << "\r\n"
            << cadastralLine("010000010001000", 1500000, 2010) << "\r\n"  // the same tuple
            << cadastralLine("010000010001000", 1700000, 2010) << "\r\n"
            << cadastralLine("010000010002000", 800000, 2010) << "\r\n"
            << cadastralLine("010000010003000", 900000, 2010) << "\r\n";  // not listed
    }

    // No file chosen: nothing changes.
    const auto before = folderFiles();
    free.answerFile({desk::FileButton::Cancel, {}});
    run("AVALUOS");
    ASSERT_EQ(free.calls().size(), 2u);
    const desk::FileRequest& asked = free.calls()[0].file;
    EXPECT_EQ(asked.title, "Seleccione Archivo del Agustín Codazzi");
    EXPECT_EQ(asked.filter.rfind("Archivos con Extensión .DAT", 0), 0u);
    EXPECT_EQ(asked.openText, "Abrir");
    EXPECT_EQ(free.lastMessage().text, "No ha seleccionado el archivo .DAT");
    EXPECT_EQ(free.lastMessage().icon, desk::Icon::Stop);
    EXPECT_EQ(free.lastMessage().title, desk::kTitle);
    EXPECT_EQ(folderFiles(), before);

    const std::vector<std::vector<std::string>> values = {
        {"A0001", "2010", "1500000"}, {"A0001", "2010", "1700000"}, {"A0002", "2010", "800000"}};
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        free.clear();
        free.answerFile({desk::FileButton::Open, dat});
        run("AVALUOS");
        ASSERT_EQ(count(table("IPAVALUO")), 3u * static_cast<uint32_t>(pass));
        for (uint32_t r = 1; r <= count(table("IPAVALUO")); ++r) {
            const auto& want = values[(r - 1) % 3];
            EXPECT_EQ(text(table("IPAVALUO"), r, "cuentapre"), want[0]);
            EXPECT_EQ(at(table("IPAVALUO"), r, "periodo").num(), std::stod(want[1]));
            EXPECT_EQ(at(table("IPAVALUO"), r, "avaluo").num(), std::stod(want[2]));
        }
        const auto messages = free.messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].text, "Transacción Realizada con Exito!!!");
        EXPECT_EQ(messages[0].icon, desk::Icon::Information);
        EXPECT_EQ(messages[0].title, desk::kTitle);
        EXPECT_EQ(messages[1].text,
                  "SE GENERÓ UN ARCHIVO EXCEL DE LOS PREDIOS QUE FALTAN POR LIQUIDAR EN " +
                      program.g_camino() + "/FaltanLiquidar.XLS");
        EXPECT_EQ(messages[1].icon, desk::Icon::Exclamation);
        EXPECT_EQ(messages[1].title, desk::kTitle);
    }
    // The spreadsheet, as a spreadsheet program reads it.
    const fs::path xls = data() / "FaltanLiquidar.XLS";
    ASSERT_TRUE(fs::exists(xls));
    const std::string read = testsupport::capture(
        std::string(IP_DEBIAN_PYTHON) +
        " -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
        "[print('|'.join(str(c) for c in s.row_values(r))) for r in range(s.nrows)]\" '" +
        xls.string() + "'");
    EXPECT_EQ(read,
              "PREDIO|CUENTAPRE\n010000010001000|A0001\n010000010001000|A0001\n"
              "010000010002000|A0002\n");
    program.setUi(ui);
}

}  // namespace
}  // namespace integration
