/*
 * Hand-written liquidations are folded into one receipt row per tax year, and the tests check both
 * those rows and the tables made from them. Data goes from liquidation() through fold() to
 * receiptRows(); where numbers or property data matter, numberReceipts() and then joinProperties()
 * follow. Cases that read properties, assessed values or banks run on the ReceiptTables fixture
 * and its temporary data folder, the others on values in memory. Amounts are whole numbers, so
 * doubles are compared exactly.
 */
#include "receipts/receipt_data.h"

#include <gtest/gtest.h>

#include "receipts_support.h"

namespace receipts::testing {
namespace {

// The amounts in a YearDebt are matched to these names by position: {0, 500, 1000, 0} means CAS
// 500 and IMPRE 1000. Reordering this list silently moves the amounts of the tests that use it.
const std::vector<std::string> kCols{"BOMBE", "CAS", "IMPRE", "PAZSA"};

// The default concepts stand in another order than kCols and include RECIB, which kCols lacks, so
// the expected amounts only come out if concepts are matched by name.
Facturecibo fold(const Liquidation& l, YearFilter filter = {},
                 std::vector<std::string> concepts = {"IMPRE", "CAS", "RECIB", "BOMBE", "PAZSA"}) {
    Facturecibo f;
    // The concepts go in before the fold, which is handed no other list of them.
    f.concepts = std::move(concepts);
    foldLiquidation(l, "A0001", filter, f);
    return f;
}

// A year billed in instalments is one receipt row: balances and concepts summed, the year's
// interest and discount taken once from its closing, never added up row by row.
TEST(ReceiptFold, OneRowPerTaxYear) {
    // The amounts and the due date are those expected in the first receipt row; `rows` is the
    // expected number of rows.
    struct Case {
        const char* what;
        std::vector<YearDebt> years;
        size_t rows;
        double vlrliq, impre, cas, interes, descuen, neto;
        Date vence;
    };
    // In the first case 3 × 100 + 30 - 6 gives 324; adding the closing row by row would give
    // interest 90 and discount -18. In the third, the first row's net of 1620 already holds the
    // CAS of 500, so 1620 + 1000 gives 2620, and adding CAS again would give 3120. The due date
    // kept is that of the first instalment.
    const std::vector<Case> cases{
        {"three instalments of an earlier year, each row carrying the year's closing",
         {{2013, 100, ymd(2013, 3, 31), {0, 0, 100, 0}, 30, -6, -1, 4},
          {2013, 100, ymd(2013, 6, 30), {0, 0, 100, 0}, 30, -6, -1, 4},
          {2013, 100, ymd(2013, 9, 30), {0, 0, 100, 0}, 30, -6, -1, 4}},
         1,
         300,
         300,
         0,
         30,
         -6,
         324,
         ymd(2013, 3, 31)},
        {"three instalments of the as-of year, the closing on the first row only",
         {{2015, 100, ymd(2015, 2, 28), {0, 0, 100, 0}, 12, 0},
          {2015, 100, ymd(2015, 6, 30), {0, 0, 100, 0}, 0, 0},
          {2015, 100, ymd(2015, 9, 30), {0, 0, 100, 0}, 0, 0}},
         1,
         300,
         300,
         0,
         12,
         0,
         312,
         ymd(2015, 2, 28)},
        {"CAS charged at payment with its interest: in neto once",
         {{2014, 1000, ymd(2014, 3, 31), {0, 500, 1000, 0}, 120, 0, 1000 + 120 + 500},
          {2014, 1000, ymd(2014, 6, 30), {0, 0, 1000, 0}, 0, 0}},
         1,
         2000,
         2000,
         500,
         120,
         0,
         2620,
         ymd(2014, 3, 31)},
        {"two tax years sharing a due date",
         {{2013, 50, ymd(2014, 3, 31), {0, 0, 50, 0}}, {2014, 70, ymd(2014, 3, 31), {0, 0, 70, 0}}},
         2,
         50,
         50,
         0,
         0,
         0,
         50,
         ymd(2014, 3, 31)},
    };
    for (const auto& c : cases) {
        const Facturecibo f = fold(liquidation(kCols, c.years));
        // This must stop the test on a wrong count, because front() on an empty vector is
        // undefined.
        ASSERT_EQ(f.rows.size(), c.rows) << c.what;
        const YearReceipt& r = f.rows.front();
        EXPECT_EQ(r.vlrliq, c.vlrliq) << c.what;
        EXPECT_EQ(f.amount(r, "IMPRE"), c.impre) << c.what;
        // The lower-case name checks that concept lookup ignores case.
        EXPECT_EQ(f.amount(r, "cas"), c.cas) << c.what;
        EXPECT_EQ(r.interes, c.interes) << c.what;
        EXPECT_EQ(r.descuen, c.descuen) << c.what;
        EXPECT_EQ(r.neto, c.neto) << c.what;
        EXPECT_EQ(r.vence, c.vence) << c.what;
        EXPECT_EQ(r.cuenta, "A0001");
    }
}

TEST(ReceiptFold, ColumnsOutsideTheReceiptsConceptsAndMissingLinesHoldZero) {
    // BOMBE has no liquidation line here; PAZSA has one but is not a receipt concept.
    const Facturecibo f =
        fold(liquidation({"CAS", "IMPRE", "PAZSA"}, {{2014, 120, ymd(2014, 3, 31), {20, 100, 7}}}));
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_EQ(f.amount(f.rows[0], "IMPRE"), 100);
    EXPECT_EQ(f.amount(f.rows[0], "CAS"), 20);
    EXPECT_EQ(f.amount(f.rows[0], "BOMBE"), 0);
    EXPECT_EQ(f.amount(f.rows[0], "PAZSA"), 0);
    // A name found in neither the liquidation nor the receipt's concepts reads as zero instead of
    // failing.
    EXPECT_EQ(f.amount(f.rows[0], "NOHAY"), 0);
    const DataTable virala = receiptRows(f, ColumnSet::Virala);
    // In the table, too, the absent concept is a numeric zero, not an empty value.
    EXPECT_EQ(virala.at(0, "bombe"), Value(0.0));
    EXPECT_EQ(virala.at(0, "impre"), Value(100.0));
}

// Current keeps the working year alone, Previous the years strictly before it, and Range both of
// its limits, even where the upper one lies after the working year.
TEST(ReceiptFold, YearOptionsFollowTheWorkingYear) {
    const Liquidation l = liquidation(kCols, {{2012, 1, ymd(2012, 3, 31), {0, 0, 1, 0}},
                                              {2013, 2, ymd(2013, 3, 31), {0, 0, 2, 0}},
                                              {2014, 3, ymd(2014, 3, 31), {0, 0, 3, 0}},
                                              {2015, 4, ymd(2015, 3, 31), {0, 0, 4, 0}}});
    // Folds the same liquidation again for each filter and returns the years in row order, so the
    // comparisons below check ascending order as well as selection.
    auto years = [&](YearFilter filter) {
        std::vector<int> out;
        for (const auto& r : fold(l, filter).rows) out.push_back(r.ano);
        return out;
    };
    EXPECT_EQ(years({YearOption::All, 2014}), (std::vector<int>{2012, 2013, 2014, 2015}));
    EXPECT_EQ(years({YearOption::Current, 2014}), (std::vector<int>{2014}));
    EXPECT_EQ(years({YearOption::Previous, 2014}), (std::vector<int>{2012, 2013}));
    EXPECT_EQ(years({YearOption::Range, 2014, 2013, 2015}), (std::vector<int>{2013, 2014, 2015}));
}

// The net after discount is 1000 - 100 = 900. The stored layouts must show 1000, while Brisal
// shows the 900 itself.
TEST(ReceiptRows, StoredLayoutsCarryTheAmountBeforeDiscountAndNoNumber) {
    Facturecibo f =
        fold(liquidation(kCols, {{2014, 1000, ymd(2014, 3, 31), {0, 0, 1000, 0}, 0, -100}}));
    ASSERT_EQ(f.rows[0].neto, 900);
    for (const char* name : {"MODELO", "PELMAR2", "ORBELA05X"}) {
        const ColumnSet set = storedColumnSet(name);
        const DataTable t = receiptRows(f, set);
        EXPECT_EQ(t.at(0, "neto"), Value(1000.0)) << name;
        EXPECT_EQ(t.at(0, "numerorc"), Value(0.0)) << name;
        // Values are looked up by column name above, so only this comparison would notice a
        // changed column order.
        EXPECT_EQ(t.names, yearColumns(set));
    }
    EXPECT_EQ(storedColumnSet("pelmar"), ColumnSet::Pelmar);
    EXPECT_EQ(yearColumns(ColumnSet::Pelmar)[2], "corpo");
    EXPECT_EQ(yearColumns(ColumnSet::Orbela05).size(), 10u);
    EXPECT_EQ(receiptRows(f, ColumnSet::Brisal).at(0, "neto"), Value(900.0));
    EXPECT_EQ(yearColumns(ColumnSet::Tarmel).size(), 20u);
}

// With 1 typed, A0007 gets 2, B0002 gets 3 and C0001 gets 4; all years of an account share its
// number.
TEST(ReceiptRows, NumbersStartAfterTheTypedOneOnePerAccountInAccountOrder) {
    Facturecibo f;
    f.concepts = {"IMPRE"};
    // The accounts are interleaved on purpose: starting a new number at each change of account,
    // without ordering first, would use up five numbers instead of three.
    for (const auto& [cuenta, ano] : std::vector<std::pair<std::string, int>>{
             {"B0002", 2014}, {"A0007", 2013}, {"B0002", 2015}, {"A0007", 2014}, {"C0001", 2014}})
        f.rows.push_back({1, {1}, {}, {}, 0, 0, 1, 0, ano, cuenta});
    DataTable t = receiptRows(f, ColumnSet::Tarmel);
    numberReceipts(t, 1);
    std::vector<std::string> got;
    // num() is cast to int because std::to_string on a double would add six decimals and break the
    // comparison.
    for (size_t i = 0; i < t.rows.size(); ++i)
        got.push_back(t.at(i, "cuenta").str() + "/" + std::to_string(int(t.at(i, "ano").num())) +
                      "=" + std::to_string(int(t.at(i, "numerorc").num())));
    EXPECT_EQ(got, (std::vector<std::string>{"A0007/2013=2", "A0007/2014=2", "B0002/2014=3",
                                             "B0002/2015=3", "C0001/2014=4"}));
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class ReceiptTables : public ReceiptFolder {};

// Debts of 2012 to 2014 with assessed values for 2013 and 2014: three receipt rows, two rows of
// the receipt data; an inactive property is there, marked inactive.
TEST_F(ReceiptTables, TheReceiptDataJoinsTheYearsThatHaveAnAssessedValue) {
    // A0002 is added first, so the check on props[0] shows that the range keeps table order, while
    // propertyRows() below puts A0001 first. B0001 falls outside the range, whose two limits are
    // included.
    addProperty("A0002", false);
    addProperty("A0001");
    addProperty("B0001");
    addAvaluo("A0001", 2013, 5000000);
    addAvaluo("A0001", 2014, 6000000);
    // Entered twice on purpose: if both rows survived, the join would give the 2014 receipt twice.
    addAvaluo("A0001", 2014, 6000000);
    addAvaluo("A0002", 2014, 100);
    addAvaluo("Z0009", 2014, 100);
    const auto props = propertiesInRange(data(), "A0001", "A0002");
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(props[0].cuentapre, "A0002");

    Facturecibo f;
    f.concepts = {"IMPRE"};
    // 2012 has no assessed value, so of the four receipt rows in total only three survive the
    // join.
    for (int y : {2012, 2013, 2014}) f.rows.push_back({10, {10}, {}, {}, 0, 0, 10, 0, y, "A0001"});
    f.rows.push_back({5, {5}, {}, {}, 0, 0, 5, 0, 2014, "A0002"});
    const DataTable e1 = propertyRows(data(), props);
    ASSERT_EQ(e1.rows.size(), 3u);  // the repeated 2014 value once
    EXPECT_EQ(e1.names, propertyColumns());
    EXPECT_EQ(e1.at(0, "usuario"), Value("A0001"));

    DataTable cr = receiptRows(f, ColumnSet::Merlat);
    // Numbering comes before the join, which carries numerorc over: 2 for A0001 and 3 for A0002.
    numberReceipts(cr, 1);
    ASSERT_EQ(cr.rows.size(), 4u);
    const DataTable e = joinProperties(cr, e1);
    ASSERT_EQ(e.rows.size(), 3u);
    // The join has to match on account and year together; matching on account alone would pair
    // 2013 receipts with 2014 values.
    for (size_t i = 0; i < e.rows.size(); ++i) {
        EXPECT_EQ(e.at(i, "periodo"), e.at(i, "ano"));
        EXPECT_EQ(e.at(i, "cuenta"), e.at(i, "cuentapre"));
    }
    EXPECT_EQ(e.at(0, "ano"), Value(2013.0));
    EXPECT_EQ(e.at(1, "avaluo"), Value(6000000.0));
    EXPECT_EQ(e.at(1, "numerorc"), Value(2.0));
    EXPECT_EQ(e.at(2, "cuentapre"), Value("A0002"));
    EXPECT_EQ(e.at(2, "activo"), Value(false));
    EXPECT_EQ(e.at(2, "numerorc"), Value(3.0));
    EXPECT_EQ(e.at(0, "codpre"), Value("010100000010000"));
    EXPECT_EQ(e.names.size(), establecimientoColumns().size() + cr.names.size());
}

TEST_F(ReceiptTables, BanksAreTheFirstTwoMarkedForReceipts) {
    ReceiptValues v;
    // A leftover value, to check that readBanks() clears the fields even when no bank is marked.
    v.NombreBco1 = "viejo";
    readBanks(data(), v);
    // Joining the four strings checks in one go that all are empty.
    EXPECT_EQ(v.NombreBco1 + v.NumeroCta1 + v.NombreBco2 + v.NumeroCta2, "");
    addBank("BANCO NO", "000", false);
    addBank("BANCO UNO", "111-1", true);
    readBanks(data(), v);
    // addBank() stores the name with a blank on each side, so this also checks trimming. The
    // unmarked bank before it takes no place.
    EXPECT_EQ(v.NombreBco1, "BANCO UNO");
    EXPECT_EQ(v.NumeroCta1, "111-1");
    EXPECT_EQ(v.NombreBco2 + v.NumeroCta2, "");
    addBank("BANCO DOS", "222", true);
    addBank("BANCO TRES", "333", true);
    readBanks(data(), v);
    // The third marked bank is ignored, as there are only two places.
    EXPECT_EQ(v.NombreBco2, "BANCO DOS");
    EXPECT_EQ(v.NumeroCta2, "222");
}

// The day passed in does not matter: 10 February 2024 gives the 28th although that year is a leap
// year. An empty date gives an empty text.
TEST(ReceiptValues, TheLastDayOfTheWorkingMonthFebruaryAlwaysThe28th) {
    EXPECT_EQ(fechaLimite(ymd(2024, 2, 10)), "28 Febrero 2024");
    EXPECT_EQ(fechaLimite(ymd(2024, 4, 1)), "30 Abril 2024");
    EXPECT_EQ(fechaLimite(ymd(2025, 1, 31)), "31 Enero 2025");
    EXPECT_EQ(fechaLimite(ymd(2025, 12, 2)), "31 Diciembre 2025");
    EXPECT_EQ(fechaLimite({}), "");
}

// The payments screen's print: the marked years that have an assessed value, by tax year, with
// the columns of its receipt program.
TEST(PaymentReceipt, MarkedYearsWithAnAssessedValueInTheProgramsColumns) {
    const Liquidation l = liquidation(kCols, {{2012, 10, ymd(2012, 3, 31), {0, 0, 10, 0}},
                                              {2013, 20, ymd(2013, 3, 31), {4, 3, 20, 0}, 5, -1},
                                              {2014, 30, ymd(2014, 3, 31), {0, 0, 30, 0}}});
    PaymentProperty p;
    p.row.cuentapre = "A0001";
    p.row.activo = true;
    p.avaluos = {{2013, 1000}, {2014, 2000}};
    std::string program;
    // The marks are passed in descending order, yet the rows come out by ascending tax year. 2012
    // drops out for lack of an assessed value.
    auto t = paymentReceiptRows(l, {3, 2, 1}, p, "010100000010000", " recibovirala2 ", &program);
    ASSERT_TRUE(t);
    EXPECT_EQ(program, "recibovirala");
    ASSERT_EQ(t->rows.size(), 2u);
    EXPECT_EQ(t->at(0, "ano"), Value(2013.0));
    EXPECT_EQ(t->at(0, "avaluo"), Value(1000.0));
    EXPECT_EQ(t->at(0, "bombe"), Value(4.0));
    // The net is 20 + 5 - 1 = 24; the BOMBE of 4 and CAS of 3 are not added on top.
    EXPECT_EQ(t->at(0, "neto"), Value(24.0));
    EXPECT_EQ(t->at(1, "periodo"), Value(2014.0));
    EXPECT_EQ(t->at(0, "codpre"), Value("010100000010000"));
    // column() gives -1 for a name the table lacks: this print carries neither receipt number nor
    // account.
    EXPECT_EQ(t->column("numerorc"), -1);
    EXPECT_EQ(t->column("cuenta"), -1);

    EXPECT_TRUE(paymentReceiptRows(l, {1}, p, "", "RECIBOTARMEL1", &program));
    EXPECT_EQ(program, "RECIBOTARMEL1");
    // Rows can come back with an empty program name, so the result and `program` must be checked
    // separately. The name left by the previous call is overwritten.
    EXPECT_TRUE(paymentReceiptRows(l, {1}, p, "", "RECIBOMERLAT", &program));
    EXPECT_EQ(program, "");
    // An unknown program gives no table. MODELO is one too, although storedColumnSet() accepts
    // that name.
    EXPECT_FALSE(paymentReceiptRows(l, {1}, p, "", "RECIBOMERLAT2", &program));
    EXPECT_FALSE(paymentReceiptRows(l, {1}, p, "", "MODELO", &program));
    auto quemba = paymentReceiptRows(l, {2}, p, "", "RECIBOQUEMBA", &program);
    EXPECT_EQ(program, "reciboquemba1");
    EXPECT_EQ(quemba->names.back(), "vivi");
}

}  // namespace
}  // namespace receipts::testing
