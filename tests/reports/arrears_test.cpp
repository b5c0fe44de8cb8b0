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

}  // namespace
}  // namespace reports::testing
