// The concept liquidation: the rate table in stored order with its year window, condition,
// percentage, value and base; rounding; the cap; label lines; the variables' release.

#include <gtest/gtest.h>

#include "billing_support.h"
#include "liquidation/liquidation.h"

namespace billing::testing {
namespace {

using ::liquidation::Caller;
using ::liquidation::LiquidationScope;
using ::liquidation::Liquidator;
using ::liquidation::previousImpre;
using ::liquidation::publishSample;
using ::liquidation::readLiquidationLines;
using ::liquidation::underCap;

// Checks how a property's amounts are worked out from rate tables on disk. The usual path writes
// rates and lines, publishes a property with beginProperty, gives its value and cap where needed,
// reads the lines and has liquidate fill in their amounts from top to bottom. Concepts and
// property data meet in one set of variables, so a line can use what an earlier line left there,
// and the order of the lines counts. Further tests cover the previous year's bill, the release of
// those variables, the payment form's single concept and the checking of stored expressions.
struct Case {
    const char* name;
    // Concept codes with the rows of their rate tables, in stored order. A row holds first year,
    // last year, percentage, fixed value, condition and base, and the members left out stay empty.
    std::vector<std::pair<std::string, std::vector<Rate>>> rates;
    std::vector<Line> lines;
    std::string year = "2015";
    double avaluo = 12345678;
    // Decimals to round to, negative to the left of the point: -2 gives hundreds, 0 whole units.
    double liqRound = 0;
    bool excepcion = false;
    // Last year's amount. The cap is twice this figure and works only while excepcion is true.
    double ximpreaa = 0;
    // One amount per line, label lines included, in the order of the lines.
    std::vector<double> expect;
    // Counted for one evaluation, while faultNotices counts both evaluations of a case together.
    int capNotices = 0;
    int faultNotices = 0;
};

class Liquidation : public BillingFolder {};

// Each case writes its own rate tables and lines, evaluates them twice with a fresh Liquidator and
// removes the tables again.
TEST_F(Liquidation, TableOfCases) {
    const std::vector<Line> one = {{1, "Impuesto Predial", "IMPRE"}};
    // The values go by position, in the order of the struct. Some of the figures: 12,345,678 x
    // 0.004 = 49,382.71, in hundreds 49,400; 125,000 x 0.01 = 1,250, halfway, so 1,300. A base
    // without percentage is taken as it comes, 1000 / 3, even with rounding to hundreds. With
    // 100,000 last year the cap is 200,000: 250,000 comes down to it, exactly 200,000 stays but
    // still gives the notice, and 150,000 passes in silence.
    const std::vector<Case> cases = {
        {"later applying row wins",
         {{"IMPRE", {{"2010", "2020", 0, 100}, {"2010", "2020", 0, 200}, {"2016", "2020", 0, 9}}}},
         one,
         "2015",
         1e6,
         0,
         false,
         0,
         {200}},
        {"empty last year never applies",
         {{"IMPRE", {{"2010", "", 0, 100}}}},
         one,
         "2015",
         1e6,
         0,
         false,
         0,
         {0}},
        {"last year of the window applies",
         {{"IMPRE", {{"2010", "2015", 0, 100}}}},
         one,
         "2015",
         1e6,
         0,
         false,
         0,
         {100}},
        {"year after the window does not",
         {{"IMPRE", {{"2010", "2015", 0, 100}}}},
         one,
         "2016",
         1e6,
         0,
         false,
         0,
         {0}},
        {"percentage rounded to hundreds",
         {{"IMPRE", {{"2015", "2015", 0.004}}}},
         one,
         "2015",
         12345678,
         -2,
         false,
         0,
         {49400}},
        {"half rounds away from zero",
         {{"IMPRE", {{"2015", "2015", 0.01}}}},
         one,
         "2015",
         125000,
         -2,
         false,
         0,
         {1300}},
        {"percentage of a stored base",
         {{"IMPRE", {{"2015", "2015", 0.5, 0, "", "XAVALUO*2"}}}},
         one,
         "2015",
         1000,
         0,
         false,
         0,
         {1000}},
        {"base that is not a number gives 0",
         {{"IMPRE", {{"2015", "2015", 0.5, 0, "", "'texto'"}}}},
         one,
         "2015",
         1000,
         0,
         false,
         0,
         {0}},
        {"numeric base without percentage",
         {{"IMPRE", {{"2015", "2015", 0, 0, "", "XAVALUO/3"}}}},
         one,
         "2015",
         1000,
         -2,
         false,
         0,
         {1000.0 / 3}},
        {"condition on the stratum and the value",
         {{"IMPRE",
           {{"2015", "2015", 0, 10, "ESTRATO='01' .AND. XAVALUO>500"},
            {"2015", "2015", 0, 20, "XCOD_ESTRAT='09'"}}}},
         one,
         "2015",
         1000,
         0,
         false,
         0,
         {10}},
        {"cap: twice last year is kept, with the notice",
         {{"IMPRE", {{"2015", "2015", 0.2}}}},
         one,
         "2015",
         1e6,
         0,
         true,
         100000,
         {200000},
         1},
        {"cap: above twice last year comes down",
         {{"IMPRE", {{"2015", "2015", 0.25}}}},
         one,
         "2015",
         1e6,
         0,
         true,
         100000,
         {200000},
         1},
        {"cap: below twice last year untouched",
         {{"IMPRE", {{"2015", "2015", 0.15}}}},
         one,
         "2015",
         1e6,
         0,
         true,
         100000,
         {150000},
         0},
        {"no cap without the exception",
         {{"IMPRE", {{"2015", "2015", 0.25}}}},
         one,
         "2015",
         1e6,
         0,
         false,
         100000,
         {250000},
         0},
        {"label line totals the concepts above",
         {{"IMPRE", {{"2015", "2015", 0, 700}}}, {"BOMBE", {{"2015", "2015", 0, 50}}}},
         {{1, "Impuesto", "IMPRE"},
          {2, "Bomberil", "BOMBE"},
          {3, "Total a pagar = IMPRE + BOMBE", ""},
          {4, "Nada = NOEXISTE + 1", ""}},
         "2015",
         1e6,
         0,
         false,
         0,
         {700, 50, 750, 0}},
        {"a label sees only concepts evaluated above it",
         {{"IMPRE", {{"2015", "2015", 0, 700}}}},
         {{1, "Antes = IMPRE", ""}, {2, "Impuesto", "IMPRE"}},
         "2015",
         1e6,
         0,
         false,
         0,
         {0, 700}},
        {"condition that cannot be evaluated: row skipped, notice",
         {{"IMPRE", {{"2015", "2015", 0, 100}, {"2015", "2015", 0, 300, "NOEXISTE > 1"}}}},
         one,
         "2015",
         1e6,
         0,
         false,
         0,
         {100},
         0,
         1},
        {"condition that does not compile: row skipped, notice",
         {{"IMPRE", {{"2015", "2015", 0, 100, "XAVALUO >"}}}},
         one,
         "2015",
         1e6,
         0,
         false,
         0,
         {0},
         0,
         1},
        {"missing rate table: 0 and a notice",
         {{"IMPRE", {{"2015", "2015", 0, 100}}}},
         {{1, "Impuesto", "IMPRE"}, {2, "Otro", "NOTAB"}, {3, "T = IMPRE + NOTAB", ""}},
         "2015",
         1e6,
         0,
         false,
         0,
         {100, 0, 100},
         0,
         1},
        {"zero assessed value evaluates nothing",
         {{"IMPRE", {{"2015", "2015", 0, 100}}}},
         {{1, "Impuesto", "IMPRE"}, {2, "T = 5", ""}},
         "2015",
         0,
         0,
         false,
         0,
         {0, 0}},
        {"no command reaches a stored text",
         {{"IMPRE", {{"2015", "2015", 0, 0, "", "FILE('IPMAE.DBF')"}}}},
         one,
         "2015",
         1e6,
         0,
         false,
         0,
         {0}},
    };
    // One property serves all the cases. It is record 1 of the register, the number that
    // beginProperty is given below.
    addProperty("A0001", "010100010001000");
    auto ipmae = xbase::Table::open(data() / "IPMAE.DBF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [code, rates] : c.rates) setRates(code, rates);
        setLines(c.lines);
        setRounding(c.liqRound, 0);
        // A new one for each case, so neither published values nor notices already given carry
        // over from the case before.
        Liquidator liq(program, Caller::Individual);
        int caps = 0, faults = 0;
        // With this hook set, the text comes here and not to the screen. The cases that reach the
        // cap share last year's 100,000, hence the one figure expected.
        liq.capNotice = [&](const std::string& t) {
            ++caps;
            EXPECT_NE(t.find("excede del doble de la vigencia anterior 200,000.00"),
                      std::string::npos)
                << t;
        };
        liq.faultNotice = [&](const std::string& t) {
            ++faults;
            EXPECT_NE(t.find("Concepto "), std::string::npos) << t;
        };
        // The property is published first, then the value and the cap that belong to it, and only
        // then are the lines evaluated.
        liq.beginProperty(*ipmae, 1);
        liq.setAvaluo(c.avaluo);
        liq.setCap(c.excepcion, c.ximpreaa);
        auto table = xbase::Table::open(data() / "IPMLQPRV.DBF");
        auto lines = readLiquidationLines(*table);
        // Evaluated twice: notices come once per row and run, amounts alike.
        for (int pass = 0; pass < 2; ++pass) {
            // The same lines go in both times, so an amount has to be replaced and not added to:
            // 700 must not become 1,400.
            liq.liquidate(lines, c.year, c.avaluo, "A0001");
            ASSERT_EQ(lines.size(), c.expect.size());
            for (size_t i = 0; i < lines.size(); ++i)
                EXPECT_DOUBLE_EQ(lines[i].contribuye, c.expect[i]) << "line " << i;
        }
        // The cap notice comes back with each evaluation, so two passes double it. A faulty row is
        // reported the first time only, so its count stays as it is.
        EXPECT_EQ(caps, 2 * c.capNotices);
        EXPECT_EQ(faults, c.faultNotices);
        // Without this, a later case would still find the tables of an earlier one, and a concept
        // meant to have no rates could get an amount.
        for (const auto& r : c.rates) xbase::Table::removeFiles(data() / ("IP" + r.first + ".DBF"));
        ui.clear();
    }
}

// No hook is set here, so the notice goes to the screen as a message without icon. The first
// figure is 1,000,000 x 0.25 and the second twice the 100,000 of last year. The closing blank is
// part of the text.
TEST_F(Liquidation, CapNoticeText) {
    setRates("IMPRE", {{"2015", "2015", 0.25}});
    setLines({{1, "Impuesto", "IMPRE"}});
    addProperty("A0001", "010100010001000", "01", "EXCEPCION 2014");
    auto ipmae = xbase::Table::open(data() / "IPMAE.DBF");
    Liquidator liq(program, Caller::Individual);
    liq.beginProperty(*ipmae, 1);
    liq.setCap(true, 100000);
    auto t = xbase::Table::open(data() / "IPMLQPRV.DBF");
    auto lines = readLiquidationLines(*t);
    liq.liquidate(lines, "2015", 1e6, "A0001");
    auto m = ui.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text,
              "El valor calculado del Impuesto Predial 250,000.00 excede del doble de la vigencia "
              "anterior 200,000.00 ");
    EXPECT_EQ(m[0].icon, shell::Icon::None);
    // The text has to start with the word: what follows it does not matter, but a blank in front
    // is enough to lose the cap.
    EXPECT_TRUE(underCap("EXCEPCION 2014"));
    EXPECT_FALSE(underCap(" EXCEPCION"));
}

// The previous-year bill is the whole last bill: every instalment row sharing its number.
TEST_F(Liquidation, PreviousYearBillIsTheWholeLastBill) {
    auto d = xbase::Date::fromYmd(2014, 2, 1);
    // For 2015 the search is among the bills of 2014, and the last one has number IP000011: 30,000
    // + 30,000 = 60,000. The 40,000 belongs to the earlier bill, the 999 to another concept, the 5
    // to another property, and the row of 2013 does not count although its number is higher.
    addLedger("A0001", "FC", "IP000010", "IP000020", d, 2014, "IMPRE", 40000);
    addLedger("A0001", "FC", "IP000011", "IP000021", d, 2014, "IMPRE", 30000);
    addLedger("A0001", "FC", "IP000011", "IP000021", d, 2014, "BOMBE", 999);
    addLedger("A0001", "FC", "IP000011", "IP000021", d, 2014, "IMPRE", 30000);
    addLedger("A0002", "FC", "IP000012", "IP000022", d, 2014, "IMPRE", 5);
    addLedger("A0001", "FC", "IP000013", "IP000023", d, 2013, "IMPRE", 7);
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    EXPECT_DOUBLE_EQ(previousImpre(*ledger, "A0001", 2015), 60000);
    // A property without a bill has no previous amount, which is given as 0 and not as a fault.
    EXPECT_DOUBLE_EQ(previousImpre(*ledger, "A0003", 2015), 0);
}

// Values never leak: not from the program, not from another caller's run, not from the property
// before.
TEST_F(Liquidation, VariablesAreReleased) {
    // Each condition holds for A0001 only, one by its account and one by its name, so an amount
    // for A0002 would betray a value left over from the property before.
    setRates("IMPRE", {{"2015", "2015", 0, 100, "XCUENTAPRE='A0001'"}});
    setRates("OTRO", {{"2015", "2015", 0, 5, "XNOMBRE_PRE='LOTE A0001'"}});
    setLines({{1, "Antes = IMPRE", ""}, {2, "Impuesto", "IMPRE"}, {3, "Otro", "OTRO"}});
    addProperty("A0001", "010100010001000");
    addProperty("A0002", "010100010002000");
    // This and the IMPRE below are planted under names that the evaluation uses itself, so a leak
    // would show as an amount: 12,345 in the first line, or OTRO applying where it should not.
    program.set("XNOMBRE_PRE", std::string("LOTE A0001"));  // left by some other screen
    program.set("IMPRE", 12345.0);
    auto ipmae = xbase::Table::open(data() / "IPMAE.DBF");
    auto t = xbase::Table::open(data() / "IPMLQPRV.DBF");
    {
        Liquidator liq(program, Caller::Individual);
        liq.faultNotice = [](const std::string&) {};
        liq.beginProperty(*ipmae, 1);
        auto lines = readLiquidationLines(*t);
        liq.liquidate(lines, "2015", 1e6, "A0001");
        // The label stands above the concept it names, so IMPRE has no value yet when it is
        // evaluated.
        EXPECT_DOUBLE_EQ(lines[0].contribuye, 0);  // the program's IMPRE is not seen
        EXPECT_DOUBLE_EQ(lines[1].contribuye, 100);
        EXPECT_DOUBLE_EQ(lines[2].contribuye, 5);
        // Moving to the next record has to drop what the first property published, its name and
        // its concept amounts included. The same Liquidator is kept, as in a run over many
        // properties.
        liq.beginProperty(*ipmae, 2);
        lines = readLiquidationLines(*t);
        liq.liquidate(lines, "2015", 1e6, "A0002");
        EXPECT_DOUBLE_EQ(lines[0].contribuye, 0);  // not A0001's amount
        EXPECT_DOUBLE_EQ(lines[1].contribuye, 0);
        EXPECT_DOUBLE_EQ(lines[2].contribuye, 0);
    }
    // Billing by ranges does not publish the property name: the condition does not hold.
    Liquidator ranges(program, Caller::Ranges);
    // The name is still among the program's variables, and yet the condition on it cannot be
    // evaluated: the row is skipped, OTRO stays at 0, and one notice names the concept and the
    // row, counted from 1.
    int faults = 0;
    ranges.faultNotice = [&](const std::string& text) {
        ++faults;
        EXPECT_NE(text.find("OTRO"), std::string::npos);
        EXPECT_NE(text.find("fila 1"), std::string::npos);
    };
    ranges.beginProperty(*ipmae, 1);
    auto lines = readLiquidationLines(*t);
    ranges.liquidate(lines, "2015", 1e6, "A0001");
    // The account is published for this caller as well, so the condition of IMPRE holds.
    EXPECT_DOUBLE_EQ(lines[1].contribuye, 100);
    EXPECT_DOUBLE_EQ(lines[2].contribuye, 0);
    EXPECT_EQ(faults, 1);
    // The program-wide "g_" values are read live.
    program.set("g_periodo", std::string("2015"));
    // In contrast to the planted name and IMPRE, a program variable that starts with "g_" can be
    // used in a condition.
    setRates("OTRO", {{"2015", "2015", 0, 5, "g_periodo='2015'"}});
    // The rates of OTRO have just been rewritten, so a new run is begun before the property is
    // published and evaluated again.
    ranges.beginRun();
    ranges.beginProperty(*ipmae, 1);
    lines = readLiquidationLines(*t);
    ranges.liquidate(lines, "2015", 1e6, "A0001");
    EXPECT_DOUBLE_EQ(lines[2].contribuye, 5);
}

// The payment form: the value is published only by rows whose years hold the year; a table
// without such a row leaves the value published before.
TEST_F(Liquidation, PaymentFormPublishesByYear) {
    // The only row covers 2014, so the first call below finds a row that applies and the second
    // does not.
    setRates("CAS", {{"2014", "2014", 0, 10}});
    addProperty("A0001", "010100010001000");
    auto ipmae = xbase::Table::open(data() / "IPMAE.DBF");
    Liquidator liq(program, Caller::Payment);
    liq.beginProperty(*ipmae, 1);
    auto r = liq.valConcepto("2014", "CAS", 1000, "A0001");
    EXPECT_TRUE(r.applied);
    EXPECT_DOUBLE_EQ(liq.scope().get("CAS")->num(), 10);
    r = liq.valConcepto("2015", "CAS", 1000, "A0001");
    // The scope still shows the 10 of 2014 at this point. Whether a rate applied to the year asked
    // for can be told from the result's flag, not from the published value.
    EXPECT_FALSE(r.applied);
    EXPECT_DOUBLE_EQ(liq.scope().get("CAS")->num(), 10);
    // This caller does not publish the stratum; asking for a name that is not there gives null.
    EXPECT_EQ(liq.scope().get("ESTRATO"), nullptr);
}

// What the rate editors check against accepts exactly what billing evaluates.
TEST_F(Liquidation, SampleEnvironmentForChecks) {
    addProperty("A0001", "010100010001000");
    auto ipmae = xbase::Table::open(data() / "IPMAE.DBF");
    LiquidationScope scope(program);
    // Besides the data of the property, the concept codes in the list become known names, so that
    // an expression may refer to IMPRE without any liquidation having run.
    publishSample(scope, ipmae.get(), std::nullopt, {"IMPRE"});
    EXPECT_TRUE(
        xbase::expr::check("XAVALUO > 0 .AND. ESTRATO = '01' .AND. IMPRE >= 0", scope.environment())
            .ok);
    // The second name comes from the program's variables and not from the sample, so the check
    // sees those too.
    EXPECT_TRUE(
        xbase::expr::check("XCOD_ESTRAT = '01' .AND. g_redondeo = 0", scope.environment()).ok);
    // An unknown name is turned down at the check, where a liquidation would skip the row and give
    // a notice.
    EXPECT_FALSE(xbase::expr::check("XNOEXISTE > 0", scope.environment()).ok);
}

}  // namespace
}  // namespace billing::testing
