// The arrears by year: the checks in order with what they empty, the report's own engine
// settings (interest by days for its runs only), one row per property and tax year in the range,
// the summary and the detail with the typed concept columns.

#include <gtest/gtest.h>

#include "payments/payments_support.h"
#include "platform/spreadsheet_app.h"
#include "reports/arrears_by_year.h"
#include "reports_support.h"

namespace reports::testing {
namespace {

using payments::testing::D;

class Arrears : public payments::testing::DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        program.clock = [] { return xbase::expr::ClockReading{D(2015, 6, 15), 10 * 3600000}; };
        program.set("g_prefusua", Value("AA"));
        intean("2014", 2, "IMPRE");
        intean("2013", 2, "IMPRE");
        second = addProperty("A0002", "000100010002000", "01", "", 1, false);  // inactive
    }
    SpreadsheetFactory recorder() {
        return [this] { return std::make_unique<Forward>(excel); };
    }
    std::string run(const ArrearsInput& in) {
        close();
        ArrearsByYear report(program, recorder());
        EXPECT_TRUE(report.aceptar(in)) << ui.lastMessage().text;
        return rowsText(report.result());
    }
    uint32_t second = 0;
    platform::RecordingSpreadsheet excel;
};

TEST_F(Arrears, ChecksInOrder) {
    using Box = ArrearsRefusal::Box;
    const std::string a = "000100010001000";
    struct Case {
        ArrearsInput in;
        std::string text;
        Box focus;
        bool empty;
    } cases[] = {
        {{"0000", "2015", a, a},
         "El Campo 'AÑO DESDE' es Obligatorio para el Informe",
         Box::AnoDesde,
         false},
        {{"2014", "", a, a},
         "El Campo 'AÑO HASTA' es Obligatorio para el Informe",
         Box::AnoHasta,
         false},
        {{"1899", "2015", a, a}, "El 'AÑO DESDE' NO es Válido", Box::AnoDesde, true},
        {{"2014", "2016", a, a}, "El 'AÑO HASTA' NO es Válido", Box::AnoHasta, true},
        {{"2015", "2014", a, a}, "El 'AÑO DESDE' Debe ser MENOR 'AÑO HASTA'", Box::None, false},
        {{"2015", "2015", "", a},
         "El Campo 'PREDIO DESDE' es Obligatorio para el Informe",
         Box::PredioDesde,
         false},
        {{"2015", "2015", a, " "},
         "El Campo 'PREDIO HASTA' es Obligatorio para el Informe",
         Box::PredioHasta,
         false},
        {{"2015", "2015", "X", a}, "Este Código de Predio NO Existe", Box::PredioDesde, true},
        {{"2015", "2015", a, "X"}, "Este Código de Predio NO Existe", Box::PredioHasta, true},
        {{"2015", "2015", a, a, false, "impre, xyz"},
         "El concepto XYZ no existe",
         Box::None,
         false},
    };
    for (const auto& c : cases) {
        ArrearsByYear report(program, recorder());
        const ArrearsRefusal r = report.refusal(c.in);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.focus, c.focus) << c.text;
        EXPECT_EQ(r.empty, c.empty) << c.text;
        EXPECT_FALSE(report.aceptar(c.in));
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
        EXPECT_EQ(ui.lastMessage().title, std::optional<std::string>(desk::kTitle));
    }
    // Codes typed while the summary is chosen change nothing.
    EXPECT_EQ(ArrearsByYear(program, recorder()).refusal({"2015", "2015", a, a, true, "xyz"}).text,
              "");
    EXPECT_TRUE(excel.steps.empty());
}

TEST_F(Arrears, InterestByDaysForTheReportOnlyAndOneRowPerYearInTheRange) {
    bill("IP1", 2014, D(2015, 5, 1), 600);
    bill("IP2", 2013, D(2013, 3, 31), 100);
    add({"FC", "IP3", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 50, {}, "NC", "A0002"});
    const double byMonths = program.number("g_liqinteres");
    ASSERT_EQ(program.parameters().liqinteres, 2);
    const std::string a = "000100010001000", b = "000100010002000";
    close();
    ArrearsByYear report(program, recorder());
    ASSERT_TRUE(report.aceptar({"2014", "2015", a, b}));
    const ReportRows& r = report.result();
    ASSERT_EQ(r.rows.size(), 2u);  // the inactive property too
    const int atrasos = columnOf(r, "atrasos"), total = columnOf(r, "total"),
              impre = columnOf(r, "tot_impre"), interes = columnOf(r, "totinteres");
    EXPECT_EQ(r.rows[0][0], Value(a));
    EXPECT_EQ(r.rows[0][size_t(atrasos)], Value(1));  // 2013 is owed, outside the range
    EXPECT_EQ(r.rows[0][size_t(impre)], Value(600.0));
    EXPECT_EQ(r.rows[0][size_t(interes)], Value(18.0));  // 45 days at 2 % a month
    EXPECT_EQ(r.rows[0][size_t(total)], Value(618.0));
    EXPECT_EQ(r.rows[1][0], Value(b));
    EXPECT_EQ(r.rows[1][size_t(impre)], Value(50.0));
    // The parameter is the parameter's still: the report's basis was its own.
    EXPECT_EQ(program.number("g_liqinteres"), byMonths);
    EXPECT_EQ(program.parameters().liqinteres, 2);
    EXPECT_EQ(report.factura().rows.size(), 3u);  // every year owed, before the range
    EXPECT_EQ(excel.steps[3], "sheet CarteraResumida");
    EXPECT_EQ(excel.steps[13], "color A1:I1 6");
    EXPECT_EQ(xlrdRows(data() / "CarteraResumida.XLS").substr(0, 16), "sheet -\ncodpre|n");

    // Reversed codes select nobody: the names row only.
    EXPECT_EQ(run({"2014", "2015", b, a}),
              "codpre|nombre_pre|direccion|nombre|numero_ide|atrasos|total|tot_impre|totinteres\n");
}

TEST_F(Arrears, TheDetailShowsTheTypedConceptsInTheirOrder) {
    EXPECT_EQ(conceptList(" impre , cas ,,"), (std::vector<std::string>{"IMPRE", "CAS"}));
    bill("IP1", 2014, D(2015, 5, 1), 600);
    bill("IP1", 2014, D(2015, 5, 1), 40, "BOMBE");
    const std::string a = "000100010001000";
    const std::string text = run({"2013", "2015", a, a, false, " bombe , CORPO, impre"});
    EXPECT_EQ(text,
              "codpre|nombre_pre|direccion|nombre|numero_ide|ano|dias|total|BOMBE|CORPO|IMPRE\n"
              "000100010001000|LOTE A0001|CALLE 5 # 4-32|PEREZ GOMEZ ANA MARIA|0|2014|45|658|"
              "40|0|600\n");
}

TEST_F(Arrears, AnAgreementFreezesInterestAndAYearInInstalmentsIsOneRow) {
    bill("IP1", 2014, D(2015, 5, 1), 600);
    bill("IP1", 2014, D(2015, 6, 1), 300);  // a second instalment of the year
    setProperty("actapago", Value("ACTA 7"));
    setProperty("acuerdopag", Value(D(2015, 5, 31)));
    const std::string a = "000100010001000";
    close();
    ArrearsByYear report(program, recorder());
    ASSERT_TRUE(report.aceptar({"2014", "2015", a, a, false, "impre"}));
    const ReportRows& r = report.result();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][size_t(columnOf(r, "IMPRE"))], Value(900.0));
    EXPECT_EQ(r.rows[0][size_t(columnOf(r, "dias"))], Value(30));  // up to the agreement date
}

TEST_F(Arrears, TheEnvironmentalSurchargeAddsNothing) {
    {
        auto t = xbase::Table::create(
            data() / "IPSOBTA.DBF",
            {xbase::makeField("desde", 'C', 4), xbase::makeField("hasta", 'C', 4),
             xbase::makeField("nota", 'C', 10), xbase::makeField("factor", 'N', 10, 4)});
        t->append({Value("2013"), Value("2015"), Value(""), Value(0.0015)});
    }
    addAvaluo("A0001", 2014, 1000000);
    bill("IP1", 2014, D(2015, 5, 1), 600);
    auto p = program.parameters();
    p.sobta = 2;
    program.setParameters(p);
    close();
    // The engine as the payments screen runs it adds the surcharge to the amount owed...
    payments::DebtSettings byDays;
    byDays.interestBasis = payments::DebtSettings::InterestBasis::Days;
    ASSERT_EQ(payments::testing::DebtFolder::run(byDays).year(2014)->vlrliq, 2100);
    // ...the report neither to it nor to the base of its interest.
    const std::string a = "000100010001000";
    ArrearsByYear report(program, recorder());
    ASSERT_TRUE(report.aceptar({"2014", "2015", a, a}));
    const ReportRows& r = report.result();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][size_t(columnOf(r, "total"))], Value(618.0));
    EXPECT_EQ(r.rows[0][size_t(columnOf(r, "totinteres"))], Value(18.0));
    ASSERT_EQ(report.factura().rows.size(), 1u);
    EXPECT_EQ(report.factura().rows[0][size_t(columnOf(report.factura(), "vlrliq"))], Value(600.0));
}

TEST_F(Arrears, TheTotalCarriesTheInterestOfEveryConcept) {
    // Two concepts besides the property tax bear interest: both are in the total.
    intean("2012", 2, "IMPRE,CAS,BOMBE");
    bill("IP1", 2012, D(2015, 5, 1), 600);
    bill("IP1", 2012, D(2015, 5, 1), 100, "CAS");
    bill("IP1", 2012, D(2015, 5, 1), 200, "BOMBE");
    const std::string a = "000100010001000";
    close();
    ArrearsByYear report(program, recorder());
    ASSERT_TRUE(report.aceptar({"2012", "2012", a, a, false, "impre,cas,bombe"}));
    const ReportRows& f = report.factura();
    ASSERT_EQ(f.rows.size(), 1u);
    auto at = [&](const char* c) { return f.rows[0][size_t(columnOf(f, c))].num(); };
    // 45 days at 2 % a month: 18, 3 and 6.
    EXPECT_EQ(at("interes"), 27);
    EXPECT_EQ(at("inimpre"), 18);
    EXPECT_EQ(rowsText(report.result()),
              "codpre|nombre_pre|direccion|nombre|numero_ide|ano|dias|total|IMPRE|CAS|BOMBE\n"
              "000100010001000|LOTE A0001|CALLE 5 # 4-32|PEREZ GOMEZ ANA MARIA|0|2012|45|927|"
              "600|100|200\n");
}

// Earlier years only, two properties, payments in part and in full, a reversed payment: each
// property's PREDIAL of the summary as xlrd reads it equals the IMPRE owed of the years in range
// summed from the ledger by dbfread, and its INTERESES the interest of the detail's years.
TEST_F(Arrears, TheSummaryReconcilesWithTheLedger) {
    intean("2012", 2, "IMPRE");
    for (int y : {2012, 2013, 2014}) bill("IP1" + std::to_string(y), y, D(y, 3, 31), 1000);
    pay("IP12013", 2013, D(2013, 3, 31), 400, D(2013, 8, 1));
    pay("IP12014", 2014, D(2014, 3, 31), 1000, D(2014, 4, 1));  // the year settled
    bill("IP12014", 2014, D(2014, 3, 31), 50, "BOMBE");         // but its BOMBE owed
    add({"FC", "IP22013", "IMPRE", 2013, D(2013, 1, 1), D(2013, 3, 31), 700, {}, "NC", "A0002"});
    add({"FC", "IP22014", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 300, {}, "NC", "A0002"});
    close();
    {  // a payment reversed: marked deleted in the ledger
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        const uint32_t r = t->appendBlank();
        for (auto [f, v] :
             std::vector<std::pair<const char*, Value>>{{"apu_dir", Value("A0002")},
                                                        {"tipo", Value("CA")},
                                                        {"numero", Value("IP22013")},
                                                        {"codcon", Value("IMPRE")},
                                                        {"prdopago", Value(2013)},
                                                        {"emision", Value(D(2013, 9, 1))},
                                                        {"vence", Value(D(2013, 3, 31))},
                                                        {"monto", Value(-700.0)},
                                                        {"tipo_comp", Value("IN")}})
            t->put(r, t->fieldIndex(f), v);
        t->setDeleted(r, true);
    }
    const std::string a = "000100010001000", b = "000100010002000";
    ArrearsByYear report(program, recorder());
    ASSERT_TRUE(report.aceptar({"2013", "2014", a, b}));
    ArrearsByYear detail(program, recorder());
    ASSERT_TRUE(detail.aceptar({"2013", "2014", a, b, false, "impre"}));
    const std::string script =
        "import sys, dbfread, xlrd\n"
        "d = sys.argv[1]\n"
        "mae = {r['CUENTAPRE'].strip(): r['CODPRE'].strip()\n"
        "       for r in dbfread.DBF(d + '/IPMAE.DBF', encoding='cp1252')}\n"
        "owed = {}\n"
        "for l in dbfread.DBF(d + '/IPTRAIDC.DBF', encoding='cp1252'):\n"
        "  if l['CODCON'].strip() == 'IMPRE' and 2013 <= l['PRDOPAGO'] <= 2014:\n"
        "    c = mae[l['APU_DIR'].strip()]\n"
        "    owed[c] = owed.get(c, 0) + l['MONTO']\n"
        "def rows(f):\n"
        "  s = xlrd.open_workbook(d + '/' + f).sheet_by_index(0)\n"
        "  names = s.row_values(0)\n"
        "  return [dict(zip(names, s.row_values(r))) for r in range(1, s.nrows)]\n"
        "byyear = {}\n"
        "for r in rows('CarteraDetallada.XLS'):\n"
        "  byyear.setdefault(r['codpre'], []).append(int(r['ano']))\n"
        "for r in rows('CarteraResumida.XLS'):\n"
        "  c = r['codpre']\n"
        "  print(c, int(r['tot_impre']), r['tot_impre'] == owed[c],\n"
        "        int(r['atrasos']) == len(byyear[c]), sorted(byyear[c]))\n";
    EXPECT_EQ(python(root, script, {data().string()}),
              "000100010001000 600 True True [2013, 2014]\n"
              "000100010002000 1000 True True [2013, 2014]\n");
}

}  // namespace
}  // namespace reports::testing
