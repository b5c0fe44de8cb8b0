// The distribution of money: the fold of the period's payments into concepts, interest and
// discounts, the year filter by the system date, the seven outputs, the refusals, and the
// spreadsheet and its steps.

#include <gtest/gtest.h>

#include "reports/money_distribution.h"
#include "reports_support.h"

namespace reports::testing {
namespace {

class Distribution : public ReportsFolder {
  protected:
    void SetUp() override {
        ReportsFolder::SetUp();
        setWorkingDate(ymd(2014, 6, 30));  // the system date stays in 2015
        addProperty("A0002", "010100020000");
        addProperty("A0003", "010100010000", "ROJAS");
        // A0002: each bound date of the period holds one of its payments.
        pay("A0002", 2015, "IMPRE", 1000, 0, 100, ymd(2015, 2, 1));
        pay("A0002", 2015, "CAS", 200, 20, 0, ymd(2015, 2, 28));
        pay("A0002", 2013, "IMPRE", 500, 150, 0, ymd(2015, 2, 15));
        pay("A0002", 2015, "IMPRE", 999, 9, 9, ymd(2015, 3, 1));  // after the period
        writeOff("A0002", 2014, "IMPRE", 50, posting::WriteOff::Prescripcion);
        pay("A0099", 2015, "IMPRE", 777, 0, 0, ymd(2015, 2, 10));  // not in the register
        // A0003: a year paid in two parts, no interest.
        pay("A0003", 2015, "IMPRE", 300, 0, 0, ymd(2015, 2, 5));
        pay("A0003", 2015, "IMPRE", 200, 0, 0, ymd(2015, 2, 20));
    }
    DistributionInput input(DistributionType tipo, Grouping g, Years y) {
        return {"GENERAL", tipo, ymd(2015, 2, 1), ymd(2015, 2, 28), g, y};
    }
    std::string run(const DistributionInput& in) {
        MoneyDistribution report(program, recorder());
        EXPECT_TRUE(report.aceptar(in));
        return rowsText(report.result());
    }
};

TEST_F(Distribution, OutputsOfEachChoice) {
    using D = DistributionType;
    using G = Grouping;
    const std::string concepts = "IMPRE|CAS|PAZSA|Interes|Dscto|Total\n";
    struct Case {
        D tipo;
        G grouping;
        Years years;
        std::string expected;
    } cases[] = {
        {D::Detallado, G::Predio, Years::Actual,
         "Codpre|NombreCompleto|Direccion|Cuentapre|Periodo|" + concepts +
             "010100020000|PEREZ GOMEZ ANA|CALLE A0002|A0002|2015|1000|200|0|20|100|1120\n"
             "010100010000|ROJAS ANA|CALLE A0003|A0003|2015|500|0|0|0|0|500\n"},
        {D::Detallado, G::Predio, Years::Todas,
         "Codpre|NombreCompleto|Direccion|Cuentapre|Periodo|" + concepts +
             "010100020000|PEREZ GOMEZ ANA|CALLE A0002|A0002|2013|500|0|0|150|0|650\n"
             "010100020000|PEREZ GOMEZ ANA|CALLE A0002|A0002|2015|1000|200|0|20|100|1120\n"
             "010100010000|ROJAS ANA|CALLE A0003|A0003|2015|500|0|0|0|0|500\n"},
        {D::Detallado, G::Predio, Years::Anterior,
         "Codpre|NombreCompleto|Direccion|Cuentapre|Periodo|" + concepts +
             "010100020000|PEREZ GOMEZ ANA|CALLE A0002|A0002|2013|500|0|0|150|0|650\n"},
        // By property in property-code order: A0003's code sorts first.
        {D::Resumido, G::Predio, Years::Todas,
         "Codpre|NombreCompleto|Direccion|Cuentapre|" + concepts +
             "010100010000|ROJAS ANA|CALLE A0003|A0003|500|0|0|0|0|500\n"
             "010100020000|PEREZ GOMEZ ANA|CALLE A0002|A0002|1500|200|0|170|100|1770\n"},
        {D::Resumido, G::Conceptos, Years::Todas, concepts + "2000|200|0|170|100|2270\n"},
        {D::Resumido, G::ConceptosVigencia, Years::Todas,
         "Vigencia|" + concepts + "2013|500|0|0|150|0|650\n2015|1500|200|0|20|100|1620\n"},
        {D::Resumido, G::Intereses, Years::Todas,
         "Codpre|NombreCompleto|Direccion|Cuentapre|Interes\n"
         "010100020000|PEREZ GOMEZ ANA|CALLE A0002|A0002|170\n"},
        {D::Resumido, G::Descuentos, Years::Actual,
         "Codpre|NombreCompleto|Direccion|Cuentapre|Dscto\n"
         "010100020000|PEREZ GOMEZ ANA|CALLE A0002|A0002|100\n"},
        // No certificate was paid: no property lists.
        {D::Resumido, G::PazSalvo, Years::Todas,
         "Codpre|NombreCompleto|Direccion|Cuentapre|PAZSA\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(input(c.tipo, c.grouping, c.years)), c.expected)
            << int(c.tipo) << " " << int(c.grouping) << " " << int(c.years);
}

TEST_F(Distribution, AYearPaidInPartsAddsItsParts) {
    const Tmpcampos t = buildTmpcampos(data(), ymd(2015, 2, 1), ymd(2015, 2, 28));
    ASSERT_EQ(t.columns.size(), 9u);
    EXPECT_EQ(t.columns[4].name, "INTCAS");
    EXPECT_EQ(t.columns[8].name, "DSCTOPAZSA");
    EXPECT_EQ(t.columns[8].kind, Tmpcampos::Kind::Discount);
    ASSERT_EQ(t.lines.size(), 4u);  // the account outside the register drops out later
    EXPECT_EQ(t.lines[2].cuentapre, "A0003");
    EXPECT_EQ(t.lines[2].values[0], 500);
}

TEST_F(Distribution, APaymentOfAConceptNoLongerDefinedKeepsAColumnOfItsOwn) {
    pay("A0003", 2015, "BOMBE", 40, 4, 0, ymd(2015, 2, 6));
    MoneyDistribution report(program, recorder());
    ASSERT_TRUE(
        report.aceptar(input(DistributionType::Resumido, Grouping::Conceptos, Years::Todas)));
    EXPECT_EQ(rowsText(report.result()),
              "IMPRE|CAS|PAZSA|BOMBE|Interes|Dscto|Total\n"
              "2000|200|0|40|174|100|2314\n");
    const auto messages = ui.messages();
    ASSERT_GE(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("BOMBE"), std::string::npos);
}

TEST_F(Distribution, AnEmptyPeriodGivesTheNamesOnly) {
    DistributionInput in = input(DistributionType::Detallado, Grouping::Predio, Years::Todas);
    in.desde = in.hasta = ymd(2015, 1, 2);
    EXPECT_EQ(run(in),
              "Codpre|NombreCompleto|Direccion|Cuentapre|Periodo|IMPRE|CAS|PAZSA|Interes|"
              "Dscto|Total\n");
    EXPECT_EQ(xlrdRows(data() / "DistribucionDinero.XLS"),
              "sheet -\nCodpre|NombreCompleto|Direccion|Cuentapre|Periodo|IMPRE|"
              "CAS|PAZSA|Interes|Dscto|Total\n");
}

TEST_F(Distribution, RefusalsWriteNothing) {
    struct Case {
        std::string nombre;
        Date desde;
        Grouping grouping;
        std::vector<std::string> concepts;
        std::string text;
        bool titled;
        desk::Icon icon;
    } cases[] = {
        {"",
         ymd(2015, 2, 1),
         Grouping::Predio,
         {"IMPRE"},
         "Debe escoger el nombre del informe",
         true,
         desk::Icon::Information},
        {"GENERAL",
         ymd(2015, 3, 1),
         Grouping::Predio,
         {"IMPRE"},
         "La Fecha 'DESDE' debe ser MENOR que la Fecha 'HASTA'",
         false,
         desk::Icon::Stop},
        {"GENERAL",
         ymd(2015, 2, 1),
         Grouping::PazSalvo,
         {"IMPRE", "CAS"},
         "No hay conceptos para este informe",
         true,
         desk::Icon::Stop},
        {"GENERAL",
         ymd(2015, 2, 1),
         Grouping::Predio,
         {},
         "No hay conceptos para este informe",
         true,
         desk::Icon::Stop},
    };
    for (const auto& c : cases) {
        setConcepts(c.concepts);
        MoneyDistribution report(program, recorder());
        DistributionInput in = input(DistributionType::Resumido, c.grouping, Years::Todas);
        in.nombre = c.nombre;
        in.desde = c.desde;
        EXPECT_FALSE(report.aceptar(in));
        const desk::Message& m = ui.lastMessage();
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.title.has_value(), c.titled) << c.text;
        EXPECT_EQ(m.icon, c.icon) << c.text;
    }
    EXPECT_FALSE(fs::exists(data() / "DistribucionDinero.XLS"));
    EXPECT_TRUE(excel.steps.empty());
}

TEST_F(Distribution, TheSpreadsheetIsOpenedUnguardedWithItsHeaders) {
    run(input(DistributionType::Resumido, Grouping::Predio, Years::Todas));
    const fs::path file = data() / "DistribucionDinero.XLS";
    EXPECT_EQ(ui.messages()[0].text, "Se generó el archivo tipo Excel en " + file.string());
    EXPECT_EQ(excel.steps,
              (std::vector<std::string>{
                  "start", "visible true", "open " + file.string(), "sheet DistribucionDinero",
                  "value A1 Predio", "value B1 Propietario", "value C1 Dirección",
                  "value D1 Cuentapre", "color A1:O1 6", "bold A1:O1 true", "autofit", "leave"}));
    excel.steps.clear();
    excel.failAt = "open";
    EXPECT_THROW(run(input(DistributionType::Detallado, Grouping::Predio, Years::Todas)),
                 platform::SpreadsheetError);
}

}  // namespace
}  // namespace reports::testing
