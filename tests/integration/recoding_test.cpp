// The previous-year recoding of the ledger from the liquidation lines, and its progress windows
// and failure box: every field of every row of a small ledger after the run, a line whose
// previous-year code of one pair is missing, and a failure halfway that leaves the ledger as it
// was.

#include <gtest/gtest.h>

#include <map>

#include "integration/progress_windows.h"
#include "integration/recoding.h"
#include "recoding_support.h"
#include "templates/table_access.h"
#include "xbase/error.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using testing::expected;
using testing::RecodingTest;
using xbase::Table;
using xbase::Value;

// Seven ledger rows that differ in year and tipo_comp meet one liquidation line, and each row is
// then compared over its nineteen codes. Ledger codes start as "old" and the line's codes are
// their own field names in capitals, so a wrong result names its source: "AN_PRDO" found in
// cod_prco is a crossing, and "old" is a field the run left alone.
TEST_F(RecodingTest, EveryFieldOfPaymentNoteAndOtherRowsByTaxYear) {
    addLine("IMPRE");
    struct Case {
        int year;
        const char* tipoComp;
        std::map<std::string, std::string> set;
    };
    // The account comes from cxcvan; the line also fills cxcvac, so taking the neighbouring field
    // would show.
    const std::map<std::string, std::string> account = {{"codigo", "CXCVAN"}};
    // in_prdo takes IN_PRC and in_prdoc takes IN_PRD, although the line holds IN_PRDO and IN_PRDOC
    // too; a plain copy by equal names would fail here.
    const std::map<std::string, std::string> interest = {
        {"in_prc", "IN_PRC"},   {"in_prdo", "IN_PRC"},  {"in_prd", "IN_PRD"},
        {"in_prdoc", "IN_PRD"}, {"in_prco", "IN_PRCO"}, {"in_prcoc", "IN_PRCOC"}};
    // Rows of 2014 and 2015 take these eight whatever their tipo_comp, and rows of 2016 keep "old"
    // in them. One an_ code of the line fills two fields, the an_ field and the cod_ field of the
    // same ending.
    const std::map<std::string, std::string> earlier = {
        {"an_prc", "AN_PRC"},     {"cod_prc", "AN_PRC"},    {"an_prd", "AN_PRD"},
        {"cod_prd", "AN_PRD"},    {"an_prdoc", "AN_PRDOC"}, {"cod_prdoc", "AN_PRDOC"},
        {"an_prcoc", "AN_PRCOC"}, {"cod_prcoc", "AN_PRCOC"}};
    // For IN rows prco and prdo change places; the NC rows take the same four fields uncrossed.
    const std::map<std::string, std::string> crossed = {{"an_prco", "AN_PRDO"},
                                                        {"cod_prco", "AN_PRDO"},
                                                        {"an_prdo", "AN_PRCO"},
                                                        {"cod_prdo", "AN_PRCO"}};
    const std::map<std::string, std::string> straight = {{"an_prco", "AN_PRCO"},
                                                         {"cod_prco", "AN_PRCO"},
                                                         {"an_prdo", "AN_PRDO"},
                                                         {"cod_prdo", "AN_PRDO"}};
    // insert keeps the first value of a repeated key, so the pieces must not share a field. They
    // don't: 1 + 6 + 8 + 4 sets all nineteen codes of a 2014 IN row, while a 2016 row has 7 set
    // and 12 left as "old".
    auto merge = [](std::initializer_list<std::map<std::string, std::string>> parts) {
        std::map<std::string, std::string> out;
        for (const auto& p : parts) out.insert(p.begin(), p.end());
        return out;
    };
    const std::vector<Case> cases = {
        {2014, "IN", merge({account, interest, earlier, crossed})},
        {2015, "IN", merge({account, interest, earlier, crossed})},
        {2016, "IN", merge({account, interest})},
        {2014, "NC", merge({account, interest, earlier, straight})},
        {2015, "NC", merge({account, interest, earlier, straight})},
        {2016, "NC", merge({account, interest})},
        {2014, "CA", merge({account, interest, earlier})},  // keeps the four prco/prdo fields
    };
    std::vector<uint32_t> rows;
    for (const Case& c : cases) rows.push_back(addRow("IMPRE", c.year, c.tipoComp));
    // No liquidation line has this concept, so the row must come out with its codes untouched
    // although its year and type would qualify.
    uint32_t other = addRow("SOBTA", 2014, "IN");

    ASSERT_TRUE(run());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(codesOf(rows[i]), expected(cases[i].set))
            << cases[i].year << " " << cases[i].tipoComp;
    EXPECT_EQ(codesOf(other), expected({}));

    // Three progress windows a line, each with its text and the concept code.
    std::vector<std::string> steps;
    for (const auto& c : ui.calls())
        if (c.kind == desk::CallKind::Progress) steps.push_back(c.message.title.value_or(""));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0], "Actualizando Códigos Presupuestales");
    std::vector<std::string> texts;
    // A window ticks through many percentages; keeping the step at 100 leaves one text for each
    // window, in the order they ran.
    for (const auto& c : ui.calls())
        if (c.kind == desk::CallKind::ProgressStep && c.count == 100)
            texts.push_back(c.message.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"100% Códigos Contables... IMPRE",
                                               "100% Códigos Presupuestales... IMPRE",
                                               "100% Códigos Presupuestales Intereses... IMPRE"}));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(RecodingTest, TheTestIsOnTheFieldWrittenNotOnTheValueTaken) {
    // an_prco set, an_prdo empty: payment rows take an empty an_prco and cod_prco; an_prdo is
    // not set, so their an_prdo and cod_prdo stay. No interest codes: the rows' stay.
    addLine("IMPRE", {"an_prdo", "in_prc", "in_prd", "in_prco", "in_prcoc"});
    // With an_prdo empty, the crossing gives the IN row an empty an_prco, because the test looks
    // at the line's an_prco, which is filled.
    uint32_t paid = addRow("IMPRE", 2014, "IN"), note = addRow("IMPRE", 2014, "NC");
    ASSERT_TRUE(run());
    auto p = codesOf(paid);
    EXPECT_EQ(p["an_prco"], "");
    EXPECT_EQ(p["cod_prco"], "");
    EXPECT_EQ(p["an_prdo"], "old");
    EXPECT_EQ(p["cod_prdo"], "old");
    EXPECT_EQ(p["in_prc"], "old");
    // The note row is not crossed, so the filled an_prco arrives as itself; cod_prdo again stays
    // because the line's an_prdo is empty.
    auto n = codesOf(note);
    EXPECT_EQ(n["an_prco"], "AN_PRCO");
    EXPECT_EQ(n["cod_prdo"], "old");
}

TEST_F(RecodingTest, AFailureHalfwayLeavesTheLedgerAsItWasAndShowsTheTimedBox) {
    // Line number 7 reappears in the box as "Linea: 7", which tells it apart from the default of
    // 1.
    addLine("IMPRE", {}, 7);
    for (int i = 0; i < 6; ++i) addRow("IMPRE", 2014, i % 2 ? "IN" : "NC");
    const auto before = rawRows(data() / "IPTRAIDC.DBF");
    size_t seen = 0;
    // The hook lets three calls pass and throws at the fourth, so the run has begun its work when
    // it fails and has something to take back.
    EXPECT_FALSE(run([&](size_t, uint32_t) {
        if (++seen == 4) throw xbase::Error(xbase::ErrorCode::Locked, "registro bloqueado");
    }));
    EXPECT_EQ(rawRows(data() / "IPTRAIDC.DBF"), before);
    ASSERT_EQ(ui.messages().size(), 1u);
    const desk::Message box = ui.messages()[0];
    // The number shown is the error code plus one, followed by the renglon of the line being
    // worked and the text of the exception.
    EXPECT_EQ(box.text,
              "Error Nº: " + std::to_string(static_cast<int>(xbase::ErrorCode::Locked) + 1) +
                  " Linea: 7 Mensaje: registro bloqueado\nNo se Realizó el Proceso");
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, desk::Icon::Stop);
    EXPECT_EQ(box.timeoutMs, 30000);
    // Nothing is held afterwards: another workstation may take the ledger for itself.
    EXPECT_NO_THROW(Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive));
}

// Here the procedure is given no table and must find the ledger in the data folder by itself. A
// 2015 IN row shows the crossing, so cod_prco ends as "AN_PRDO".
TEST_F(RecodingTest, TheConsoleProcedureRecodesTheDataFolderLedger) {
    addLine("IMPRE");
    uint32_t r = addRow("IMPRE", 2015, "IN");
    ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR(program, std::chrono::milliseconds(0));
    EXPECT_EQ(codesOf(r)["cod_prco"], "AN_PRDO");
    EXPECT_TRUE(ui.messages().empty());
}

TEST(ProgressWindows, StepsRoundUpAndCarryTheirTitle) {
    desk::ScriptedUi ui;
    TERMO1(ui, 3, "Trasladando", std::chrono::milliseconds(0));
    std::vector<std::string> steps;
    for (const auto& c : ui.calls()) {
        if (c.kind == desk::CallKind::Progress) {
            EXPECT_EQ(c.message.title, "Trasladando Saldos");
        }
        if (c.kind == desk::CallKind::ProgressStep) steps.push_back(c.message.text);
    }
    // Percentages round up: 1 of 3 is 33.3 and shows 34, 2 of 3 is 66.7 and shows 67, and 1 of 7
    // is 14.3 and gives 15. The last step lands exactly on 100.
    EXPECT_EQ(steps,
              (std::vector<std::string>{"34% Trasladando", "67% Trasladando", "100% Trasladando"}));
    EXPECT_EQ(progressPercent(1, 1), 100);
    EXPECT_EQ(progressPercent(1, 7), 15);
}

}  // namespace
}  // namespace integration
