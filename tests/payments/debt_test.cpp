// The debt of one account: the ledger grouped and netted into years and concepts, interest and
// discounts, the concepts charged at payment, and the settings every caller passes.

#include <gtest/gtest.h>

#include <functional>

#include "payments/debt_tables.h"
#include "payments_support.h"
#include "shell/parameters.h"

namespace payments::testing {
namespace {

using testsupport::dbfRows;
using Years = std::vector<std::pair<std::string, double>>;  // periodo, vlrliq

Years yearsOf(const Debt& d) {
    Years out;
    for (const auto& y : d.years) out.push_back({y.periodo, y.vlrliq});
    return out;
}

double cell(const Debt& d, int ano, const std::string& code) {
    const ConceptRow* r = d.conceptRow(ano);
    int c = d.column(code);
    return r && c >= 0 ? r->amounts[size_t(c)] : -999;
}

const ConceptEntry& entry(const Debt& d, int ano, const std::string& code) {
    const YearRow* y = d.year(ano);
    if (!y) throw std::runtime_error("year not listed");
    const YearVector* v = d.vector(y->fila, ano);
    if (!v || !v->find(code)) throw std::runtime_error("no vector entry");
    return *v->find(code);
}

class Debts : public DebtFolder {
  protected:
    // A fresh ledger, rates and assessed values between the cases of one table.
    void reset() {
        close();
        for (const char* t : {"IPTRAIDC", "IPINTEAN", "IPDESCAN", "IPDIAAC", "IPAVALUO"}) {
            xbase::Table::removeFiles(data() / (std::string(t) + ".DBF"));
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        }
        auto p = program.parameters();
        p.redgnral = 0;
        p.liqinteres = 2;
        p.sobta = 1;
        program.setParameters(p);
    }
    void parameters(double liqinteres, double redondeo, double sobta = 1) {
        auto p = program.parameters();
        p.liqinteres = liqinteres;
        p.redgnral = redondeo;
        p.sobta = sobta;
        program.setParameters(p);
    }
};

TEST_F(Debts, LedgerRowsBecomeYearsAndConcepts) {
    const Date mar14 = D(2014, 3, 31), jun14 = D(2014, 6, 30), sep14 = D(2014, 9, 30);
    struct Case {
        const char* name;
        std::vector<Row> rows;
        Years years;
        std::vector<std::tuple<int, std::string, double>> cells;
        DebtSettings settings = {};
        bool pelmar = false;  // run in a folder of the client that leaves CORPO out
    };
    // The same data folder under a name of the client whose folders leave CORPO out.
    std::filesystem::create_directory_symlink(data(), root / "PELMAR15");
    DebtSettings corpoOut;
    corpoOut.corpoExclusion = DebtSettings::CorpoExclusion::Always;
    const std::vector<Case> cases = {
        {"paid in full",
         {{"FC", "IP1", "IMPRE", 2014, D(2014, 1, 1), mar14, 100},
          {"CA", "IP1", "IMPRE", 2014, D(2014, 5, 1), mar14, -100, {}, "IN"}},
         {}},
        {"paid in part keeps the bill's row",
         {{"FC", "IP1", "IMPRE", 2014, D(2014, 1, 1), mar14, 100},
          {"CA", "IP1", "IMPRE", 2014, D(2014, 5, 1), mar14, -40, {}, "IN"}},
         {{"2014", 60}},
         {{2014, "IMPRE", 60}}},
        {"a payment without a number nets against its concept and due date",
         {{"FC", "IP1", "IMPRE", 2014, D(2014, 1, 1), mar14, 100},
          {"CA", "", "IMPRE", 2014, D(2014, 5, 1), mar14, -40, {}, "IN"}},
         {{"2014", 60}},
         {{2014, "IMPRE", 60}}},
        {"a payment numbered for another year's bill nets against that bill",
         {{"FC", "IP1", "IMPRE", 2013, D(2013, 1, 1), mar14, 100},
          {"FC", "IP2", "IMPRE", 2014, D(2014, 1, 1), mar14, 100},
          {"CA", "IP1", "IMPRE", 2014, D(2014, 5, 1), mar14, -40, {}, "IN"}},
         {{"2013", 60}, {"2014", 100}}},
        {"a year netting to zero is not listed but keeps its concept row",
         {{"FC", "IP1", "IMPRE", 2013, D(2013, 1, 1), mar14, 100},
          {"FC", "IP2", "BOMBE", 2013, D(2013, 1, 1), mar14, -100},
          {"FC", "IP3", "IMPRE", 2014, D(2014, 1, 1), mar14, 50}},
         {{"2014", 50}},
         {{2013, "IMPRE", 100}, {2013, "BOMBE", -100}, {2014, "IMPRE", 50}}},
        {"a credit note on a bill of 2012 takes its dates and nets",
         {{"FC", "IP1", "IMPRE", 2012, D(2012, 1, 1), D(2012, 3, 31), 100},
          {"ND", "IP1", "IMPRE", 2013, D(2013, 2, 1), D(2013, 6, 30), -30}},
         {{"2012", 70}}},
        {"a debit note with its bill's number is debt, one of its own is not",
         {{"FC", "IP1", "IMPRE", 2014, D(2014, 1, 1), mar14, 100},
          {"ND", "IP1", "IMPRE", 2014, D(2014, 2, 1), mar14, 20},
          {"ND", "IP9", "BOMBE", 2014, D(2014, 2, 1), mar14, 20}},
         {{"2014", 120}},
         {{2014, "IMPRE", 120}, {2014, "BOMBE", 0}}},
        {"CORPO is debt outside the excluding folders",
         {{"FC", "IP1", "CORPO", 2014, D(2014, 1, 1), mar14, 100}},
         {{"2014", 100}}},
        {"CORPO excluded by the folder",
         {{"FC", "IP1", "CORPO", 2014, D(2014, 1, 1), mar14, 100}},
         {},
         {},
         {},
         true},
        {"CORPO excluded: nothing owed",
         {{"FC", "IP1", "CORPO", 2014, D(2014, 1, 1), mar14, 100}},
         {},
         {},
         corpoOut},
        {"three instalments give one row",
         {{"FC", "IP1", "IMPRE", 2014, D(2014, 1, 1), mar14, 30},
          {"FC", "IP1", "IMPRE", 2014, D(2014, 1, 1), jun14, 40},
          {"FC", "IP1", "IMPRE", 2014, D(2014, 1, 1), sep14, 30}},
         {{"2014", 100}},
         {{2014, "IMPRE", 100}}},
        {"two bills of a year are one row",
         {{"FC", "IP000010", "IMPRE", 2014, D(2014, 1, 1), mar14, 100},
          {"FC", "IP000020", "IMPRE", 2014, D(2014, 4, 1), jun14, 50}},
         {{"2014", 150}},
         {{2014, "IMPRE", 150}}},
        {"a concept's overpaid bill is set against its other bill of the year",
         {{"FC", "IP000010", "IMPRE", 2014, D(2014, 1, 1), mar14, 100},
          {"FC", "IP000020", "IMPRE", 2014, D(2014, 4, 1), jun14, 50},
          {"CA", "IP000020", "IMPRE", 2014, D(2014, 7, 1), jun14, -120, {}, "IN"}},
         {{"2014", 30}}},
        {"unreadable dates", {{"FC", "IP1", "IMPRE", 2014, Date{}, Date{}, 100}}, {{"2014", 100}}},
        {"another account's rows are not read",
         {{"FC", "IP1", "IMPRE", 2014, D(2014, 1, 1), mar14, 100, {}, "NC", "A0002"}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        for (const auto& r : c.rows) add(r);
        program.set("g_camino", Value((c.pelmar ? root / "PELMAR15" : data()).string()));
        Debt d = run(c.settings);
        EXPECT_TRUE(d.liquidated);
        EXPECT_EQ(yearsOf(d), c.years);
        EXPECT_EQ(d.yapago, c.years.empty());
        for (size_t i = 0; i < d.years.size(); ++i) {
            EXPECT_EQ(d.years[i].fila, int(i) + 1);
            // Each listed year has its vector under its own row number.
            EXPECT_NE(d.vector(d.years[i].fila, std::stoi(d.years[i].periodo)), nullptr);
        }
        for (const auto& [ano, code, amount] : c.cells) EXPECT_EQ(cell(d, ano, code), amount);
    }
}

TEST_F(Debts, TwoBillsOfAYearListBothChargesAndPayBillByBill) {
    bill("IP000010", 2014, D(2014, 3, 31), 100);
    add({"FC", "IP000020", "IMPRE", 2014, D(2014, 4, 1), D(2014, 6, 30), 50});
    intean("2014", 2, "IMPRE");
    Debt d = run();
    ASSERT_EQ(d.years.size(), 1u);
    EXPECT_EQ(d.years[0].vence, D(2014, 3, 31));  // the first group's dates
    EXPECT_EQ(d.years[0].emision, D(2014, 1, 1));
    const ConceptEntry& e = entry(d, 2014, "IMPRE");
    EXPECT_EQ(e.monto, 150);
    ASSERT_EQ(e.charges.size(), 2u);
    EXPECT_EQ(e.charges[0].numero, "IP000010");
    EXPECT_EQ(e.charges[0].monto, 100);
    EXPECT_EQ(e.charges[1].numero, "IP000020");
    EXPECT_EQ(e.charges[1].vence, D(2014, 6, 30));
    // Months from each due date to 15 June 2015: 15 and 12.
    EXPECT_EQ(e.charges[0].interes, 3000 / 100);
    EXPECT_EQ(e.charges[1].interes, 12);
    EXPECT_EQ(e.interes, 42);
    EXPECT_EQ(d.years[0].interes, 42);

    // The stamp of the rows read is the ledger's now, until a row is added.
    const LedgerStamp before = d.stamp;
    EXPECT_EQ(before, ledgerStamp(program, "A0001"));
    EXPECT_EQ(before.rows, 2u);
    EXPECT_EQ(before.montoCents, 15000);
    pay("IP000020", 2014, D(2014, 6, 30), 120, D(2015, 1, 10));
    EXPECT_NE(before, ledgerStamp(program, "A0001"));
    d = run();
    EXPECT_EQ(d.stamp.montoCents, 3000);
    ASSERT_EQ(d.years.size(), 1u);
    EXPECT_EQ(d.years[0].vlrliq, 30);
    const ConceptEntry& after = entry(d, 2014, "IMPRE");
    ASSERT_EQ(after.charges.size(), 1u);
    EXPECT_EQ(after.charges[0].numero, "IP000010");
    EXPECT_EQ(after.charges[0].monto, 30);
    EXPECT_EQ(d.years[0].interes, 9);  // 30 at 2 % for 15 months
}

TEST_F(Debts, DueDateKeyKeepsARowPerDueDate) {
    bill("IP000010", 2014, D(2014, 3, 31), 100);
    add({"FC", "IP000020", "IMPRE", 2014, D(2014, 4, 1), D(2014, 6, 30), 50});
    DebtSettings s;
    s.grouping = DebtSettings::Grouping::DueDate;
    Debt d = run(s);
    ASSERT_EQ(yearsOf(d), (Years{{"2014", 100}, {"2014", 50}}));
    ASSERT_EQ(d.conceptRows.size(), 2u);
    EXPECT_EQ(d.conceptRow(2014, D(2014, 6, 30))->amounts[size_t(d.column("IMPRE"))], 50);
    EXPECT_EQ(d.sumsOf(2014)->sums[size_t(d.column("IMPRE"))], 150);
    // Concept rows by due date, while interest is closed for the whole year.
    intean("2014", 2, "IMPRE");
    s.grouping = DebtSettings::Grouping::DueDateRows;
    d = run(s);
    ASSERT_EQ(d.conceptRows.size(), 2u);
    EXPECT_EQ(d.years[0].interes, 30 + 12);  // the last year: its first due date's row only
    EXPECT_EQ(d.years[1].interes, 0);
    s.grouping = DebtSettings::Grouping::DueDate;
    d = run(s);
    EXPECT_EQ(d.years[0].interes, 30);
    EXPECT_EQ(d.years[1].interes, 12);
}

TEST_F(Debts, MoreThanNinetyNineYearsAndAConceptWithoutALine) {
    for (int y = 1900; y < 2015; ++y) bill("IP" + std::to_string(y), y, D(y, 3, 31), 10);
    bill("IPX", 2014, D(2014, 3, 31), 40, "OTRO");
    Debt d = run();
    ASSERT_EQ(d.years.size(), 115u);
    EXPECT_EQ(d.years.back().fila, 115);
    EXPECT_EQ(d.years.back().vlrliq, 50);  // the concept without a line is collected
    EXPECT_EQ(d.column("OTRO"), -1);
    const ConceptEntry& o = entry(d, 2014, "OTRO");
    EXPECT_TRUE(o.withoutLine);
    EXPECT_EQ(o.monto, 40);
    EXPECT_EQ(o.numero, "IPX");
    EXPECT_EQ(o.cuenta, "1305OTRO");
    ASSERT_EQ(d.notices.size(), 1u);
    EXPECT_EQ(d.notices[0],
              "El concepto OTRO del predio A0001 no tiene renglón de liquidación; se cobra con "
              "los datos de su movimiento.");
}

TEST_F(Debts, EnvironmentalSurchargeAndAssessedValues) {
    {
        auto t = xbase::Table::create(
            data() / "IPSOBTA.DBF",
            {xbase::makeField("desde", 'C', 4), xbase::makeField("hasta", 'C', 4),
             xbase::makeField("nota", 'C', 10), xbase::makeField("factor", 'N', 10, 4)});
        t->append({Value("2013"), Value("2014"), Value(""), Value(0.0015)});
        t->append({Value("2000"), Value("2020"), Value(""), Value(0.5)});  // only the first counts
    }
    for (int y : {2012, 2013, 2016}) addAvaluo("A0001", y, 1000000);
    for (int y : {2012, 2013, 2014, 2016}) bill("IP" + std::to_string(y), y, D(y, 3, 31), 100);
    parameters(2, 0, 2);
    Debt d = run();
    // 2012 lies outside the range, 2014 has no assessed value, 2016 is after the working year.
    EXPECT_EQ(yearsOf(d), (Years{{"2012", 100}, {"2013", 1600}, {"2014", 100}, {"2016", 100}}));
    EXPECT_EQ(cell(d, 2013, "IMPRE"), 100);  // not in any concept column
    EXPECT_EQ(d.vector(2, 2013)->sobretasa, 1500);
    EXPECT_EQ(d.year(2013)->totalbase, 1000000);
    EXPECT_EQ(d.year(2016)->totalbase, 0);
    DebtSettings baseOnly;
    baseOnly.surcharge = DebtSettings::Surcharge::InterestBaseOnly;
    EXPECT_EQ(run(baseOnly).year(2013)->vlrliq, 100);
    parameters(2, 0, 1);
    EXPECT_EQ(run().year(2013)->vlrliq, 100);
}

TEST_F(Debts, EmptyPriorityTableStopsTheRun) {
    close();
    xbase::Table::removeFiles(data() / "IPPRRIDA.DBF");
    xbase::Table::copyFiles(programDir / "IPPRRIDA.ORG", data() / "IPPRRIDA.DBF");
    bill("IP1", 2014, D(2014, 3, 31), 100);
    Debt plain = run();
    EXPECT_EQ(plain.years.size(), 1u);  // no payment, no check
    EXPECT_TRUE(ui.messages().empty());

    // A payment carrying its bill's number joins the bill's group; one without heads its own.
    pay("IP1", 2014, D(2014, 3, 31), 10, D(2014, 5, 1));
    EXPECT_TRUE(run().liquidated);
    pay("", 2014, D(2014, 3, 31), 30, D(2014, 5, 1));
    Debt d = run();
    EXPECT_FALSE(d.liquidated);
    EXPECT_TRUE(d.years.empty());
    EXPECT_FALSE(d.yapago);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "No se ha parametrizado la tabla de prioridades");
    EXPECT_EQ(ui.messages()[0].title, shell::kTitle);
    EXPECT_EQ(ui.messages()[0].icon, shell::Icon::Stop);

    DebtSettings off;
    off.priorityCheck = false;
    EXPECT_EQ(yearsOf(run(off)), (Years{{"2014", 60}}));
}

TEST_F(Debts, UnreadableTableStopsWithItsName) {
    close();
    xbase::Table::removeFiles(data() / "IPINTEAN.DBF");
    try {
        run();
        FAIL();
    } catch (const DebtError& e) {
        EXPECT_NE(std::string(e.what()).find("No se puede leer la tabla IPINTEAN"),
                  std::string::npos);
    }
}

TEST_F(Debts, Interest) {
    const Date may1 = D(2015, 5, 1);
    struct Case {
        const char* name;
        double liqinteres, redondeo;
        std::function<void()> setup;
        DebtSettings settings;
        double interes;
        int dias;
    };
    DebtSettings half;
    half.reduction = DebtSettings::Reduction{true, 50};
    DebtSettings days;
    days.interestBasis = DebtSettings::InterestBasis::Days;
    const std::vector<Case> cases = {
        {"daily 2 %, 600, 45 days",
         1,
         0,
         [&] {
             intean("2014", 2, "IMPRE");
             bill("IP1", 2014, may1, 600);
         },
         {},
         18,
         45},
        {"reduced by half", 1, 0,
         [&] {
             intean("2014", 2, "IMPRE");
             bill("IP1", 2014, may1, 600);
         },
         half, 9, 45},
        {"interest already paid",
         1,
         0,
         [&] {
             intean("2014", 2, "IMPRE");
             bill("IP1", 2014, may1, 700);
             pay("", 2014, may1, 100, D(2015, 6, 1), "IMPRE", 5);
         },
         {},
         13,
         14},
        {"rounded to thousands",
         1,
         -3,
         [&] {
             intean("2014", 2, "IMPRE");
             bill("IP1", 2014, D(2015, 5, 15), 1000000);
         },
         {},
         21000,
         31},
        {"days forced whatever the parameter", 2, 0,
         [&] {
             intean("2014", 2, "IMPRE");
             bill("IP1", 2014, may1, 600);
         },
         days, 18, 45},
        {"monthly from an earlier year",
         2,
         0,
         [&] {
             intean("2013", 2, "IMPRE");
             bill("IP1", 2013, D(2013, 3, 31), 100000);
         },
         {},
         54000,
         27},
        {"monthly with the surcharge on the interest base",
         2,
         0,
         [&] {
             parameters(2, 0, 2);
             intean("2013", 2, "IMPRE");
             addAvaluo("A0001", 2013, 10000000);
             bill("IP1", 2013, D(2013, 3, 31), 100000);
         },
         {},
         62100,
         27},
        {"monthly in the same year",
         2,
         0,
         [&] {
             diaac(6, 0, 2, "IMPRE");
             bill("IP1", 2015, D(2015, 3, 31), 100000);
         },
         {},
         6000,
         3},
        {"same year, 500 already paid on 10,000",
         2,
         0,
         [&] {
             diaac(6, 0, 2, "IMPRE");
             bill("IP1", 2015, D(2015, 3, 31), 11000);
             pay("", 2015, D(2015, 3, 31), 1000, D(2015, 4, 10), "IMPRE", 500);
         },
         {},
         100,
         66},
        {"earlier year paid from 10 August 2013",
         2,
         0,
         [&] {
             intean("2013", 2, "IMPRE");
             bill("IP1", 2013, D(2013, 3, 31), 11000);
             pay("", 2013, D(2013, 3, 31), 1000, D(2013, 8, 10), "IMPRE", 500);
         },
         {},
         4100,
         10},
        {"a later year earns none by months",
         2,
         0,
         [&] {
             diaac(6, 0, 2, "IMPRE");
             bill("IP1", 2016, D(2016, 3, 31), 100000);
         },
         {},
         0,
         0},
        {"no rate rows", 2, 0, [&] { bill("IP1", 2014, D(2014, 3, 31), 100000); }, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        parameters(c.liqinteres, c.redondeo);
        c.setup();
        Debt d = run(c.settings);
        ASSERT_EQ(d.years.size(), 1u);
        EXPECT_EQ(d.years[0].interes, c.interes);
        EXPECT_EQ(d.years[0].dias, c.dias);
        EXPECT_EQ(d.years[0].neto, d.years[0].vlrliq + c.interes);
    }
}

TEST_F(Debts, AgreementFreezesInterest) {
    intean("2014", 2, "IMPRE");
    bill("IP1", 2014, D(2015, 5, 1), 600);
    setProperty("actapago", Value("ACTA 12"));
    setProperty("acuerdopag", Value(D(2015, 5, 16)));
    parameters(1, 0);
    EXPECT_EQ(run().years[0].interes, 6);  // 15 days to the agreement
    DebtSettings off;
    off.agreementFreeze = false;
    EXPECT_EQ(run(off).years[0].interes, 18);
    parameters(2, 0);
    EXPECT_EQ(run().years[0].interes, 0);
    setProperty("acuerdopag", Value(Date{}));
    parameters(1, 0);
    EXPECT_EQ(run().years[0].interes, 0);  // an act without a date: a negative delay
}

TEST_F(Debts, Discounts) {
    descan("2014", 10, "IMPRE,BOMBE");
    diaac(6, 10, 0, "IMPRE,BOMBE");
    bill("IP1", 2014, D(2014, 3, 31), 15);
    bill("IP1", 2014, D(2014, 3, 31), 15, "BOMBE");
    bill("IP2", 2015, D(2015, 3, 31), 15);
    bill("IP2", 2015, D(2015, 3, 31), 15, "BOMBE");
    Debt d = run();
    ASSERT_EQ(d.years.size(), 2u);
    // An earlier year on its total, rounded once; the gap goes to the last concept walked
    // (by code: BOMBE, then IMPRE).
    EXPECT_EQ(d.years[0].descuen, -3);
    EXPECT_EQ(entry(d, 2014, "BOMBE").descuento, -2);
    EXPECT_EQ(entry(d, 2014, "IMPRE").descuento, -1);
    // The last year concept by concept.
    EXPECT_EQ(d.years[1].descuen, -4);
    EXPECT_EQ(d.years[1].neto, 26);

    // A concept paid in part bears none; the other keeps its own.
    pay("IP2", 2015, D(2015, 3, 31), 5, D(2015, 4, 1), "BOMBE");
    d = run();
    EXPECT_EQ(d.years[1].descuen, -2);
    EXPECT_EQ(entry(d, 2015, "BOMBE").descuento, 0);
    EXPECT_EQ(entry(d, 2015, "IMPRE").descuento, -2);
    DebtSettings keep;
    keep.partialPaymentRule = false;
    EXPECT_EQ(run(keep).years[1].descuen, -3);  // -2 and -ROUND(1)
}

TEST_F(Debts, WhichConceptsBearInterestAndDiscount) {
    intean("2014", 2, "IMPRE,BOMBE,CASA");
    descan("2014", 10, "IMPRE,CAS");
    diaac(6, 0, 0, "");
    bill("IP1", 2014, D(2014, 3, 31), 1000);
    bill("IP1", 2014, D(2014, 3, 31), 500, "BOMBE");
    bill("IP1", 2014, D(2014, 3, 31), 100, "CAS");
    bill("IP2", 2015, D(2015, 3, 31), 10);
    Debt d = run();
    EXPECT_TRUE(d.otrosconceptos);
    // CAS is within the listed CASA; stored as "CAS  " it is not within "IMPRE,CAS".
    EXPECT_EQ(entry(d, 2014, "CAS").interes, 30);
    EXPECT_EQ(entry(d, 2014, "CAS").descuento, 0);
    EXPECT_EQ(entry(d, 2014, "IMPRE").descuento, -100);
    const YearRow& y = d.years[0];
    EXPECT_EQ(y.inimpre, 300);
    EXPECT_EQ(y.incon2, 30);  // the last other concept that bore interest
    EXPECT_EQ(y.interes, 300 + 150 + 30);
    EXPECT_EQ(entry(d, 2014, "IMPRE").cuentaInteres, entry(d, 2014, "IMPRE").intvac);

    reset();
    bill("IP1", 2014, D(2014, 3, 31), 1000);
    EXPECT_FALSE(run().otrosconceptos);  // no rate row found
}

class AtPayment : public Debts {
  protected:
    void SetUp() override {
        Debts::SetUp();
        intean("2014", 2, "IMPRE,BOMBE,CORPO");
        intean("2013", 2, "IMPRE");
        intean("2012", 2, "IMPRE");
        diaac(6, 0, 2, "IMPRE");
        setRates("CAS", {{"2010", "2020", 0, 500}});
        setRates("CORPO", {{"2010", "2020", 0, 300}});
        setRates("IMPRE", {{"2010", "2020", 0, 120}});
        setRates("BOMBE", {{"2010", "2020", 0, 0}});
        for (int y = 2012; y <= 2015; ++y) addAvaluo("A0001", y, 1000000);
    }
};

TEST_F(AtPayment, AConceptChargedAtPaymentJoinsItsYear) {
    bill("IP7", 2014, D(2014, 3, 31), 100);
    Debt d = run();
    ASSERT_EQ(d.years.size(), 1u);
    EXPECT_EQ(cell(d, 2014, "CAS"), 500);
    EXPECT_EQ(d.sumsOf(2014)->sums[size_t(d.column("CAS"))], 500);
    EXPECT_EQ(d.years[0].vlrliq, 100);
    // IMPRE's 30 of interest, CAS 500, CORPO 300 and its interest 90.
    EXPECT_EQ(d.years[0].neto, 100 + 30 + 500 + 300 + 90);
    const ConceptEntry& cas = entry(d, 2014, "CAS");
    EXPECT_EQ(cas.monto, 500);
    EXPECT_EQ(cas.base, 500);
    EXPECT_EQ(cas.numero, "IP7");
    EXPECT_EQ(cas.vence, D(2014, 3, 31));
    EXPECT_EQ(cas.emision, D(2014, 1, 1));
    EXPECT_EQ(cas.codes.prc, "ANPRC-CAS");  // an earlier year: the previous-year codes
    EXPECT_EQ(cas.detalle, "CORPORACION CAS");

    DebtSettings prescription;
    prescription.atPaymentInVectors = false;
    Debt p = run(prescription);
    EXPECT_EQ(entry(p, 2014, "CAS").monto, 0);
    EXPECT_EQ(p.years[0].neto, d.years[0].neto);
}

TEST_F(AtPayment, CorpoOnAYearWithOtherInterestStaysOutOfNeto) {
    bill("IP7", 2014, D(2014, 3, 31), 100);
    bill("IP7", 2014, D(2014, 3, 31), 100, "BOMBE");
    Debt d = run();
    const YearRow& y = d.years[0];
    EXPECT_EQ(cell(d, 2014, "CORPO"), 300);
    EXPECT_EQ(y.incon2, 90);        // CORPO's interest replaced BOMBE's 30
    EXPECT_EQ(y.interes, 30 + 30);  // and did not enter the year's interest
    EXPECT_EQ(y.neto, 200 + 60 + 500);
    EXPECT_EQ(entry(d, 2014, "CORPO").interes, 90);
}

TEST_F(AtPayment, OnceOnlyConceptsAndTheCurrentYear) {
    shell::AuxiConcepto aux;
    aux.AUXCONCEP = "CAS,RECOF";
    aux.save(data());
    for (int y = 2012; y <= 2014; ++y) bill("IP" + std::to_string(y), y, D(y, 3, 31), 100);
    bill("IP2015", 2015, D(2015, 3, 31), 200);
    pay("IP2015", 2015, D(2015, 3, 31), 50, D(2015, 4, 1));
    DebtSettings everyYear;
    everyYear.onceOnly = false;
    EXPECT_EQ(cell(run(everyYear), 2013, "CAS"), 500);
    Debt d = run();
    EXPECT_EQ(cell(d, 2012, "CAS"), 500);
    EXPECT_EQ(cell(d, 2013, "CAS"), 0);
    EXPECT_EQ(cell(d, 2014, "CAS"), 0);
    EXPECT_EQ(d.G_TEMPOPAGOS, 500);
    // The as-of year re-liquidated at 120 less the 50 paid, while the year keeps the ledger's.
    EXPECT_EQ(cell(d, 2015, "IMPRE"), 70);
    EXPECT_EQ(d.year(2015)->vlrliq, 150);
}

// The points where the official liquidation differs, each against the engine's own value.
TEST_F(AtPayment, TheDifferencesOfTheOfficialLiquidation) {
    bill("IP7", 2014, D(2014, 3, 31), 100);
    bill("IP2015", 2015, D(2015, 3, 31), 200);
    pay("IP2015", 2015, D(2015, 3, 31), 50, D(2015, 4, 1));
    setLines({{1, "IMPUESTO PREDIAL", "IMPRE"},
              {2, "SOBRETASA BOMBERIL", "BOMBE"},
              {3, "CORPORACION CAS", "CAS"},
              {4, "CORPORACION CORPO", "CORPO"},
              {5, "SOBRETASA AMBIENTAL", "SOBTA"}});
    addConcept("SOBTA", "P", "P");
    setRates("SOBTA", {{"2010", "2020", 0, 40}});
    close();
    const Debt engine = run();
    // IMPRE 100 and its 30, CAS 500, CORPO 300 and its 90, SOBTA 40.
    EXPECT_EQ(engine.year(2014)->neto, 100 + 30 + 500 + 300 + 90 + 40);
    EXPECT_EQ(cell(engine, 2015, "IMPRE"), 70);  // re-liquidated at 120 less the 50 paid

    DebtSettings official;
    official.atPaymentInterest = DebtSettings::AtPaymentInterest::CasOnly;
    official.sobtaInNeto = false;
    official.reliquidation = DebtSettings::Reliquidation::None;
    const Debt d = run(official);
    EXPECT_EQ(d.year(2014)->neto, 100 + 30 + 500 + 300);  // no CORPO interest, no SOBTA
    EXPECT_EQ(d.year(2014)->incon2, 0);
    EXPECT_EQ(cell(d, 2014, "SOBTA"), 40);   // in its column all the same
    EXPECT_EQ(cell(d, 2015, "IMPRE"), 150);  // the open amount of the ledger, not re-liquidated
    EXPECT_EQ(d.year(2015)->vlrliq, 150);
}

// The latest year of debt at what it liquidates to now, nothing paid taken off; a year assessed
// at zero keeps the ledger's amounts.
TEST_F(AtPayment, LatestYearReliquidatedWhole) {
    bill("IP2013", 2013, D(2013, 3, 31), 100);
    bill("IP2014", 2014, D(2014, 3, 31), 200);
    pay("IP2014", 2014, D(2014, 3, 31), 50, D(2014, 4, 1));
    close();
    DebtSettings s;
    s.reliquidation = DebtSettings::Reliquidation::LatestYear;
    Debt d = run(s);
    EXPECT_EQ(cell(d, 2013, "IMPRE"), 100);
    EXPECT_EQ(cell(d, 2014, "IMPRE"), 120);  // not 120 - 50
    EXPECT_EQ(d.year(2014)->vlrliq, 150);
    EXPECT_TRUE(d.assessed);

    auto t = xbase::Table::open(data() / "IPAVALUO.DBF");
    for (uint32_t r = 1; r <= t->recordCount(); ++r)
        if (t->get(r, t->fieldIndex("periodo")).num() == 2014)
            t->put(r, t->fieldIndex("avaluo"), Value(0.0));
    t.reset();
    EXPECT_EQ(cell(run(s), 2014, "IMPRE"), 150);  // the ledger's open amount
}

// One debt row per bill under one due date, each keeping its number; one concept row a year.
TEST_F(Debts, BillGroupingKeepsTheBillNumber) {
    intean("2014", 2, "IMPRE");
    bill("IP1", 2014, D(2014, 3, 31), 100);
    bill("IP2", 2014, D(2014, 3, 31), 40);
    bill("IP3", 2014, D(2014, 9, 30), 60);
    close();
    DebtSettings s;
    s.grouping = DebtSettings::Grouping::Bill;
    Debt d = run(s);
    ASSERT_EQ(d.years.size(), 3u);
    EXPECT_EQ(d.years[0].numero, "IP1");
    EXPECT_EQ(d.years[1].numero, "IP2");
    EXPECT_EQ(d.years[2].numero, "IP3");
    EXPECT_EQ(d.years[0].vlrliq, 100);
    EXPECT_EQ(d.years[1].vlrliq, 40);
    ASSERT_EQ(d.conceptRows.size(), 1u);
    EXPECT_EQ(cell(d, 2014, "IMPRE"), 200);
    // The year closed once: every row of it carries the year's interest.
    EXPECT_GT(d.years[0].interes, 0);
    EXPECT_EQ(d.years[0].interes, d.years[2].interes);
}

// The reduction by year and concept: earlier years' interest by months reduced on IMPRE up to
// the year given, not after it.
TEST_F(Debts, ReductionByYearAndConcept) {
    intean("2014", 2, "IMPRE");
    intean("2013", 2, "IMPRE");
    bill("IP2013", 2013, D(2013, 3, 31), 100);
    bill("IP2014", 2014, D(2014, 3, 31), 100);
    close();
    DebtSettings s;
    s.reductionScope = DebtSettings::ReductionScope::ByYearAndConcept;
    s.reduction = DebtSettings::Reduction{true, 50, 2013};
    Debt d = run(s);
    EXPECT_EQ(d.year(2013)->interes, 27);  // 27 months at 2 %, halved
    EXPECT_EQ(d.year(2014)->interes, 30);  // 15 months, after the year: whole
    s.reduction->year = 2014;
    EXPECT_EQ(run(s).year(2014)->interes, 15);
}

TEST_F(Debts, LedgerRowsOnTheirOwnAndNotesAsDebt) {
    // One bill number under two due dates, a bill of nothing, and a debit note of its own.
    bill("IP1", 2014, D(2014, 3, 31), 100);
    bill("IP1", 2014, D(2014, 6, 30), 100);
    bill("IP2", 2014, D(2014, 6, 30), 0, "BOMBE");
    add({"ND", "IP9", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 500});
    close();
    DebtSettings s;
    s.grouping = DebtSettings::Grouping::DueDate;
    s.chargeOrder = DebtSettings::ChargeOrder::DueDate;
    s.priorityCheck = false;
    auto vlrliq = [](const Debt& d) {
        std::vector<double> v;
        for (const auto& y : d.years) v.push_back(y.vlrliq);
        return v;
    };
    EXPECT_EQ(vlrliq(run(s)), std::vector<double>{200});  // grouped, the note removed
    s.ledgerRows = DebtSettings::LedgerRows::EachRow;
    EXPECT_EQ(vlrliq(run(s)), (std::vector<double>{100, 100}));
    s.debitNotes = DebtSettings::DebitNotes::AsDebt;
    const Debt d = run(s);
    EXPECT_EQ(vlrliq(d), (std::vector<double>{600, 100}));  // the note owed on its due date
    EXPECT_EQ(d.conceptRows.size(), 2u);                    // bills only, no row of nothing
    EXPECT_EQ(cell(d, 2014, "IMPRE"), 100);
}

TEST_F(AtPayment, EachYearIsLiquidatedAsItsOwnWorkingYear) {
    // CAS applies to the year 2013 by the working year the formula sees, and to the year before
    // the as-of year by that year's emission date.
    setRates("CAS", {{"2010", "2020", 0, 500, "g_periodo = '2013' .OR. G_FEC_FC = {^2014-02-01}"}});
    for (int y = 2012; y <= 2014; ++y)
        add({"FC", "IP" + std::to_string(y), "IMPRE", y, D(y, 2, 1), D(y, 3, 31), 100});
    Debt d = run(DebtSettings{}, "A0001", 99999);  // a record beyond the register: none
    EXPECT_EQ(cell(d, 2012, "CAS"), 0);
    EXPECT_EQ(cell(d, 2013, "CAS"), 500);
    EXPECT_EQ(cell(d, 2014, "CAS"), 500);
}

TEST_F(AtPayment, NothingLeaksBetweenPropertiesOrIntoTheProgram) {
    setRates("CAS", {{"2010", "2020", 0.001, 0}});
    uint32_t second = addProperty("B0002", "000100010002000");
    bill("IP1", 2014, D(2014, 3, 31), 100);
    add({"FC", "IP2", "IMPRE", 2014, D(2014, 1, 1), D(2014, 3, 31), 100, {}, "NC", "B0002"});
    program.set("g_periodo", Value("2015"));
    const Value fecFc = Value(D(2015, 2, 2));
    program.set("G_FEC_FC", fecFc);

    DebtEngine engine(program, {});
    Debt a = engine.liquidate("A0001", property);
    EXPECT_EQ(cell(a, 2014, "CAS"), 1000);
    // No assessed value at all: the concepts take the line's own formula, which gives nothing.
    Debt b = engine.liquidate("B0002", second);
    EXPECT_EQ(cell(b, 2014, "CAS"), 0);
    EXPECT_EQ(cell(b, 2014, "CORPO"), 0);
    EXPECT_EQ(b.years[0].neto, 100 + 30);

    // An account without a register row sees no field of the property liquidated before.
    setRates("CAS", {{"2010", "2020", 0, 500, "XCUENTAPRE = 'A0001'"}});
    DebtEngine fields(program, {});
    EXPECT_EQ(cell(fields.liquidate("A0001", property), 2014, "CAS"), 500);
    EXPECT_EQ(cell(fields.liquidate("A0001", 0), 2014, "CAS"), 0);

    // A formula that cannot be evaluated gives 0 and changes nothing of the program.
    setRates("CORPO", {{"2010", "2020", 0, 0, "", "VAL(XNOEXISTE)"}});
    DebtEngine again(program, {});
    Debt c = again.liquidate("A0001", property);
    EXPECT_EQ(cell(c, 2014, "CORPO"), 0);
    EXPECT_EQ(program.text("g_periodo"), "2015");
    EXPECT_EQ(program.date("G_FEC_FC"), fecFc.date());
    EXPECT_EQ(program.get("XAVALUO"), nullptr);
    EXPECT_EQ(program.get("CAS"), nullptr);
}

TEST_F(AtPayment, WorkingTablesOnRequest) {
    program.set("g_prefusua", Value("ZQ"));
    bill("IP7", 2014, D(2014, 3, 31), 100);
    bill("IP8", 2015, D(2015, 3, 31), 200);
    Debt d = run();
    DebtTables t = DebtTables::write(program, d);
    EXPECT_EQ(program.text("TEMPOPAGOS"), t.tempopagos);
    EXPECT_EQ(program.text("TMPCAMPO"), t.tempocampo);
    auto file = [&](const std::string& name) { return data() / (name + ".DBF"); };
    EXPECT_EQ(dbfRows(file(t.tempopagos), {"FILA", "PERIODO", "VLRLIQ", "INTERES", "NETO"}),
              (std::vector<std::string>{"FILA=1|PERIODO=2014|VLRLIQ=100|INTERES=120|NETO=1020",
                                        "FILA=2|PERIODO=2015|VLRLIQ=200|INTERES=12|NETO=1012"}));
    EXPECT_EQ(dbfRows(file(t.tempocampo), {"IMPRE", "CAS", "CORPO", "ANO"}),
              (std::vector<std::string>{"IMPRE=100|CAS=500|CORPO=300|ANO=2014",
                                        "IMPRE=120|CAS=500|CORPO=300|ANO=2015"}));
    EXPECT_EQ(dbfRows(file(t.lassumas), {"SUM_IMPRE", "SUM_CAS", "ANO"}),
              (std::vector<std::string>{"SUM_IMPRE=100|SUM_CAS=500|ANO=2014",
                                        "SUM_IMPRE=120|SUM_CAS=500|ANO=2015"}));
    EXPECT_EQ(testsupport::visibleRows(file(t.campoconcep)), 0u);
}

TEST(DebtSettingsCheck, EveryUnbuiltValueIsRefusedByName) {
    using S = DebtSettings;
    const std::vector<std::pair<std::string, std::function<void(S&)>>> cases = {
        {"reduction",
         [](S& s) {
             s.reduction = S::Reduction{true, 101};
         }},
    };
    EXPECT_NO_THROW(S{}.check());
    for (const auto& [name, change] : cases) {
        S s;
        change(s);
        try {
            s.check();
            ADD_FAILURE() << name;
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace payments::testing
