// The official liquidation: the debt engine with this document's settings over small ledgers,
// its rows of `factura` one per due date, the year filter, the layout name rule, the settings
// files, and the run through its layout read back as a PDF.
#include <gtest/gtest.h>

#include <fstream>

#include "payments/payments_support.h"
#include "receipts/official_liquidation.h"
#include "receipts_support.h"

namespace receipts {
namespace {

namespace fs = std::filesystem;
using payments::testing::D;
using payments::testing::Row;
using xbase::Value;

class Official : public payments::testing::DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        for (const char* c : {"CAS", "CORPO", "BOMBE", "IMPRE"}) setRates(c, {});
        // As of 15 January 2015, the system date; the working date stays apart.
        program.clock = [] { return xbase::expr::ClockReading{D(2015, 1, 15), 9 * 3600000}; };
        intean("2014", 2, "IMPRE,CAS,CORPA,FONVI");
        intean("2013", 2, "IMPRE");
        intean("2012", 2, "IMPRE");
    }
    void reduction(double autodesc, double porcenta) {
        auto p = program.parameters();
        p.autodesc = autodesc;
        p.porcenta = porcenta;
        program.setParameters(p);
    }
    // The rows of A0001 as of the system date.
    std::vector<FacturaRow> rows(OfficialYears years = {}) {
        close();
        payments::DebtEngine engine(program, officialSettings(program, D(2015, 1, 15)));
        const payments::Debt d = engine.liquidate("A0001", property);
        f = {};
        f.concepts = {"IMPRE", "BOMBE", "CAS", "CORPO", "CORPA", "FONVI"};
        if (d.liquidated && !d.yapago) foldOfficial(d, "A0001", years, f);
        return f.rows;
    }
    double column(const FacturaRow& r, const std::string& code) const {
        for (size_t i = 0; i < f.concepts.size(); ++i)
            if (f.concepts[i] == code) return r.concepts[i];
        return -1;
    }
    Factura f;
};

// The worked example: 11 months on 100,000 at 2 % is 22,000; with the reduction on, half.
TEST_F(Official, OneMonthMoreAndTheReductionOnEveryInterest) {
    bill("IP000001", 2014, D(2014, 3, 31), 100000);
    for (auto [autodesc, interes] : {std::pair{2.0, 22000.0}, std::pair{1.0, 11000.0}}) {
        reduction(autodesc, 50);
        auto r = rows();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].interes, interes);
        EXPECT_EQ(r[0].dias, 11);
        EXPECT_EQ(r[0].inimpre, interes);
        EXPECT_EQ(r[0].neto, 100000 + interes);
        EXPECT_EQ(column(r[0], "IMPRE"), 100000);
    }
}

// Interest already paid from the concept's last row with interest: with an amount, months from
// its emission and nothing deducted; without one, from its due date, less the interest of the
// rows without an amount since.
TEST_F(Official, InterestAlreadyPaidFromTheLastRowWithInterest) {
    struct Case {
        const char* name;
        std::vector<Row> payments;
        double vlrliq, interes;
    };
    const Case cases[] = {
        {"an interest-only payment",
         {{"CA", "IP000001", "IMPRE", 2014, D(2014, 5, 10), D(2014, 3, 31), 0, 5000.0, "IN"}},
         100000,
         22000 - 5000},
        {"two, the last with an amount",
         {{"CA", "IP000001", "IMPRE", 2014, D(2014, 5, 10), D(2014, 3, 31), 0, 5000.0, "IN"},
          {"CA", "IP000001", "IMPRE", 2014, D(2014, 6, 30), D(2014, 3, 31), -40000, 3000.0, "IN"}},
         60000,
         60000 * 0.02 * 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        close();
        TearDown();
        SetUp();
        bill("IP000001", 2014, D(2014, 3, 31), 100000);
        for (const auto& p : c.payments) add(p);
        auto r = rows();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].vlrliq, c.vlrliq);
        EXPECT_EQ(r[0].interes, c.interes);
    }
}

TEST_F(Official, WhichRowsAndWhatTheyHold) {
    addConcept("CORPA", "F", "F");
    addConcept("FONVI", "F", "F");
    setLines({{1, "IMPUESTO PREDIAL", "IMPRE"},
              {2, "CORPORACION CAS", "CAS"},
              {3, "CORPORACION CORPA", "CORPA"},
              {4, "FONDO DE VIVIENDA", "FONVI"}});
    setRates("CAS", {{"2014", "2015", 0, 500}});
    addAvaluo("A0001", 2014, 1000000);
    addAvaluo("A0001", 2015, 1000000);
    // 2013 paid in full; 2014 with CORPA and a debit note of its own; 2015 in two instalments.
    bill("IP000001", 2013, D(2013, 3, 31), 1000);
    pay("IP000001", 2013, D(2013, 3, 31), 1000, D(2013, 3, 1));
    bill("IP000002", 2014, D(2014, 3, 31), 1000);
    bill("IP000002", 2014, D(2014, 3, 31), 300, "CORPA");
    bill("IP000002", 2014, D(2014, 3, 31), 200, "FONVI");
    add({"ND", "IP000009", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 500});
    add({"ND", "IP000010", "IMPRE", 2014, D(2014, 6, 30), D(2014, 6, 30), 700});
    bill("IP000003", 2015, D(2015, 3, 31), 50000);
    bill("IP000004", 2015, D(2015, 6, 30), 50000);
    auto r = rows();
    ASSERT_EQ(r.size(), 4u);
    // 2014 due 31/03: the bills and the note; the note bears interest like a bill (11 months).
    EXPECT_EQ(r[0].ano, 2014);
    EXPECT_EQ(r[0].vlrliq, 2000);
    EXPECT_EQ(r[0].interes, (1000 + 300 + 200 + 500) * 0.02 * 11 + 500 * 0.02 * 11);
    EXPECT_EQ(column(r[0], "IMPRE"), 1000);
    EXPECT_EQ(column(r[0], "CORPA"), 300);
    EXPECT_EQ(column(r[0], "CAS"), 500);  // charged at payment, its own column
    EXPECT_EQ(column(r[0], "FONVI"), 0);  // not one of the columns filled
    // 2014 due 30/06: only a note, no concept row: its row with concept columns 0.
    EXPECT_EQ(r[1].vence, D(2014, 6, 30));
    EXPECT_EQ(r[1].vlrliq, 700);
    EXPECT_EQ(column(r[1], "IMPRE"), 0);
    EXPECT_EQ(column(r[1], "CAS"), 0);
    // 2015 in two instalments: two rows, each with its own amount, nothing repeated.
    EXPECT_EQ(r[2].vence, D(2015, 3, 31));
    EXPECT_EQ(r[3].vence, D(2015, 6, 30));
    EXPECT_EQ(column(r[2], "IMPRE") + column(r[3], "IMPRE"), 100000);
    EXPECT_EQ(column(r[2], "IMPRE"), 50000);

    // The years typed.
    const struct {
        int desde, hasta;
        std::vector<int> years;
    } filters[] = {{2014, 2014, {2014, 2014}},
                   {2015, 2016, {2015, 2015}},
                   {2015, 0, {}},
                   {2015, 2014, {}},
                   {0, 0, {2014, 2014, 2015, 2015}}};
    for (const auto& y : filters) {
        std::vector<int> got;
        for (const auto& row : rows({y.desde, y.hasta})) got.push_back(row.ano);
        EXPECT_EQ(got, y.years) << y.desde << "-" << y.hasta;
    }
}

TEST(OfficialLayout, NameRule) {
    EXPECT_EQ(officialLayoutName(" LiquidaOrbela7 "), "liquidaorbela");
    EXPECT_EQ(officialLayoutName("LIQUIDAORBELA"), "liquidaorbela");
    EXPECT_EQ(officialLayoutName(" MODELO "), "MODELO");
    EXPECT_EQ(officialLayoutName("LIQUIDA"), "LIQUIDA");
}

class OfficialRun : public Official {
  protected:
    void SetUp() override {
        Official::SetUp();
        fs::copy(fs::path(IP_TEST_SOURCE_DIR) / ".." / "informes", programDir / "informes",
                 fs::copy_options::recursive);
        program.set("g_fecha", Value(D(2015, 6, 15)));
        program.set("g_prefusua", Value("LQ"));
        addProperty("A0002", "000100010002000", "01", "", 1, false);
        addProperty("A0003", "000100010003000");
        for (const char* a : {"A0002", "A0003"})
            add({"FC",
                 "IP000011",
                 "IMPRE",
                 2014,
                 D(2014, 1, 1),
                 D(2014, 3, 31),
                 10000,
                 {},
                 "NC",
                 a});
        bill("IP000001", 2014, D(2014, 3, 31), 100000);
        close();
        input.desde = "000100010001000";
        input.hasta = "000100010003000";
        input.reporte = "MODELO";
        input.fecRpt = D(2015, 1, 15);
        input.conseRpt = 7;
        input.decreto = "DECRETO 100 DE 2014";
    }
    OfficialInput input;
};

TEST_F(OfficialRun, RunsTheLayoutOverTheActivePropertiesOfTheRange) {
    receipts::testing::PdfUi pdfUi;
    pdfUi.pdf = root / "liq.pdf";
    program.setUi(pdfUi);
    fs::path file;
    {
        OfficialLiquidation liq(program);
        ASSERT_EQ(liq.aceptar(input), OfficialLiquidation::Result::Done);
        ASSERT_EQ(liq.factura().rows.size(), 2u);  // A0002 is inactive
        EXPECT_EQ(liq.factura().rows[0].cuenta, "A0001");
        EXPECT_EQ(liq.factura().rows[1].cuenta, "A0003");
        file = liq.facturaFile();
        EXPECT_EQ(
            testsupport::dbfRows(file, {"VLRLIQ", "IMPRE", "BOMBE", "ANO", "CUENTA"}),
            (std::vector<std::string>{"VLRLIQ=100000|IMPRE=100000|BOMBE=0|ANO=2014|CUENTA=A0001",
                                      "VLRLIQ=10000|IMPRE=10000|BOMBE=0|ANO=2014|CUENTA=A0003"}));
        auto t = xbase::Table::open(file);
        const auto& fd = t->fields()[size_t(t->fieldIndex("IMPRE"))];
        EXPECT_EQ(fd.type, 'N');
        EXPECT_EQ(fd.width, 17);
        EXPECT_EQ(program.date("g_fecha"), D(2015, 6, 15));  // the working date is left alone
    }
    EXPECT_FALSE(fs::exists(file));  // deleted on close
    const std::string text =
        testsupport::capture("pdftotext -layout '" + pdfUi.pdf.string() + "' -");
    for (const char* s : {"LIQUIDACIÓN OFICIAL DEL IMPUESTO PREDIAL", "A0001", "A0003", "100,000",
                          "122,000", "DECRETO 100 DE 2014", "Consecutivo: 7", "Fecha: 15/01/2015"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    EXPECT_EQ(text.find("A0002"), std::string::npos);
}

TEST_F(OfficialRun, RefusalsAndRangesThatSelectNothing) {
    OfficialLiquidation liq(program);
    const struct {
        const char* name;
        std::function<void(OfficialInput&)> change;
        const char* text;
        desk::Icon icon;
    } refused[] = {
        {"no report name", [](OfficialInput& i) { i.reporte = "  "; },
         "Debe indicar un nombre de reporte", desk::Icon::Information},
        {"no range", [](OfficialInput& i) { i.hasta = ""; },
         "Debe indicar el predio desde y el predio hasta", desk::Icon::Stop},
        {"misspelt layout", [](OfficialInput& i) { i.reporte = "MODLEO"; },
         "No existe el informe MODLEO", desk::Icon::Stop},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ui.clear();
        OfficialInput in = input;
        c.change(in);
        EXPECT_EQ(liq.aceptar(in), OfficialLiquidation::Result::Refused);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.lastMessage().text, c.text);
        EXPECT_EQ(ui.lastMessage().icon, c.icon);
        EXPECT_TRUE(ui.previewed.empty());
    }
    // A reversed range, or years that keep none: an empty factura, the layout runs all the same.
    for (auto change : std::vector<std::function<void(OfficialInput&)>>{
             [](OfficialInput& i) { std::swap(i.desde, i.hasta); },
             [](OfficialInput& i) {
                 i.anoDesde = "2014";
                 i.anoHasta = "";
             }}) {
        OfficialInput in = input;
        change(in);
        EXPECT_EQ(liq.aceptar(in), OfficialLiquidation::Result::Done);
        EXPECT_TRUE(liq.factura().rows.empty());
    }
    EXPECT_EQ(ui.previewed.size(), 2u);
}

TEST_F(OfficialRun, ALiquidaorbelaNameRunsItsLayout) {
    fs::create_directories(data() / "Informes");
    std::ofstream(data() / "Informes" / "liquidaorbela.informe")
        << "informe \"Orbela\"\nbanda detalle 5\ncampo 0 0 40 5 \"cuenta\"\n";
    input.reporte = "LIQUIDAORBELA7";
    OfficialLiquidation liq(program);
    EXPECT_EQ(liq.aceptar(input), OfficialLiquidation::Result::Done);
    EXPECT_EQ(program.text("PNOMREPORTE"), "LIQUIDAORBELA7");
    ASSERT_EQ(ui.previewed.size(), 1u);
}

// "Grabar" keeps the five texts, the receipt value and the layout name, with the receipt date
// and number as opened; texts changed without it reach the run only through "Artículo/Decreto:".
TEST_F(OfficialRun, SettingsFilesAndTheUnsavedConfiguration) {
    shell::IcConfig saved;
    saved.g_Municipio = "MUNICIPIO DE PRUEBA";
    saved.g_DesCargo = "TESORERO";
    saved.g_FecRpt = D(2015, 1, 2);
    saved.g_ConseRpt = 40;
    saved.save(data());
    {
        OfficialLiquidation liq(program);
        EXPECT_EQ(liq.config().g_Municipio, "MUNICIPIO DE PRUEBA");
        EXPECT_EQ(liq.layoutName(), "MODELO");
        input.decreto = "  ACUERDO 7  ";
        ASSERT_EQ(liq.aceptar(input), OfficialLiquidation::Result::Done);
        EXPECT_EQ(program.text("g_Decreto"), "ACUERDO 7");
        EXPECT_EQ(program.text("g_Municipio"), "MUNICIPIO DE PRUEBA");
        EXPECT_EQ(program.text("g_DesCargo"), "TESORERO");
        EXPECT_EQ(program.number("g_ConseRpt"), 7);  // the box at Aceptar
    }
    {
        OfficialLiquidation liq(program);
        liq.grabar({" OTRO MUNICIPIO ", "ACUERDO 8", "ALCALDE", "ANA", "ENCABEZADO"}, "15000",
                   " LIQUIDAORBELA1 ");
    }
    const auto c = shell::IcConfig::load(data());
    EXPECT_EQ(c.g_Municipio, "OTRO MUNICIPIO");
    EXPECT_EQ(c.g_Decreto, "ACUERDO 8");
    EXPECT_EQ(c.g_DecreEnc, "ENCABEZADO");
    EXPECT_EQ(c.g_recibo, "15000");
    EXPECT_EQ(c.g_FecRpt, D(2015, 1, 2));
    EXPECT_EQ(c.g_ConseRpt, 40);
    EXPECT_EQ(shell::IcNomRep::load(data()).PNOMREPORTE, "LIQUIDAORBELA1");
}

}  // namespace
}  // namespace receipts
