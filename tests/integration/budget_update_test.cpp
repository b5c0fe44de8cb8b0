// The budget-code update of the ledger: every field of every row after it, by tax year against
// the working year and by kind of voucher; a line without previous-year or interest codes; a
// failure halfway; its screen; and the emptying of the staging table.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "desk/screen_registry.h"
#include "integration/budget_update.h"
#include "integration/ui/frmactualiza.h"
#include "recoding_support.h"
#include "suite/month_files.h"
#include "xbase/error.h"

namespace integration {
namespace {

using Codes = std::map<std::string, std::string>;
using testing::expected;
using xbase::Table;
using xbase::Value;

Codes merge(std::initializer_list<Codes> parts) {
    Codes out;
    for (const auto& p : parts) out.insert(p.begin(), p.end());
    return out;
}

class BudgetUpdate : public testing::RecodingTest {
  protected:
    bool update(std::function<void(size_t, uint32_t)> hook = {}) {
        return run(std::move(hook), kBudgetUpdate);
    }
    // Rows "IN" and "NC" of 2014, 2015 and 2016 and a row of another kind, of 2014.
    std::vector<uint32_t> rowsOfEveryKind() {
        std::vector<uint32_t> rows;
        for (int year : {2014, 2015, 2016})
            for (const char* tipo : {"IN", "NC"}) rows.push_back(addRow("IMPRE", year, tipo));
        rows.push_back(addRow("IMPRE", 2014, "CA"));
        return rows;
    }
    const Codes interest = {{"in_prc", "IN_PRC"},   {"in_prdo", "IN_PRC"},
                            {"in_prd", "IN_PRD"},   {"in_prdoc", "IN_PRD"},
                            {"in_prco", "IN_PRCO"}, {"in_prcoc", "IN_PRCOC"}};
};

TEST_F(BudgetUpdate, EveryFieldOfEveryRowByTaxYearAndVoucher) {
    addLine("IMPRE");
    const Codes earlier = {{"an_prc", "AN_PRC"},     {"cod_prc", "AN_PRC"},
                           {"an_prd", "AN_PRD"},     {"cod_prd", "AN_PRD"},
                           {"an_prdoc", "AN_PRDOC"}, {"cod_prdoc", "AN_PRDOC"},
                           {"an_prcoc", "AN_PRCOC"}, {"cod_prcoc", "AN_PRCOC"}};
    // The working year: only the an_ fields take the current-year codes; cod_prcoc and an_prcoc
    // stay.
    const Codes working = {{"an_prc", "COD_PRC"}, {"an_prd", "COD_PRD"}, {"an_prdoc", "COD_PRDOC"}};
    const Codes earlierIN = {{"an_prco", "AN_PRDO"},
                             {"cod_prco", "AN_PRDO"},
                             {"an_prdo", "AN_PRCO"},
                             {"cod_prdo", "AN_PRCO"}};
    const Codes earlierNC = {{"an_prco", "AN_PRCO"},
                             {"cod_prco", "AN_PRCO"},
                             {"an_prdo", "AN_PRDO"},
                             {"cod_prdo", "AN_PRDO"}};
    const Codes workingIN = {{"an_prco", "COD_PRDO"},
                             {"cod_prco", "COD_PRDO"},
                             {"an_prdo", "COD_PRCO"},
                             {"cod_prdo", "COD_PRCO"}};
    const Codes workingNC = {{"an_prco", "COD_PRCO"},
                             {"cod_prco", "COD_PRCO"},
                             {"an_prdo", "COD_PRDO"},
                             {"cod_prdo", "COD_PRDO"}};
    const std::vector<Codes> want = {
        merge({earlier, earlierIN, interest}),  // 2014 IN
        merge({earlier, earlierNC, interest}),  // 2014 NC
        merge({working, workingIN, interest}),  // 2015 IN
        merge({working, workingNC, interest}),  // 2015 NC
        interest,                               // 2016 IN: a later year, every code set
        interest,                               // 2016 NC
        merge({earlier, interest}),             // 2014 CA: keeps the four prco/prdo fields
    };
    const auto rows = rowsOfEveryKind();
    ASSERT_TRUE(ACTUALIZAR_PRESUPUESTO(program, std::chrono::milliseconds(0)));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(codesOf(rows[i]), expected(want[i])) << i;
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[0].text, "Proceso Realizado con Exito");
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Information);
    EXPECT_EQ(ui.messages()[1].text,
              "Se Recomienda Ejecutar el Proceso 'RECONT' en el Módulo de Contabilidad\n        En "
              "Contabilidad--->Informes--->Otros Informes/procesos");
    EXPECT_EQ(ui.messages()[1].icon, desk::Icon::Exclamation);
}

TEST_F(BudgetUpdate, ALineWithoutPreviousYearOrInterestCodes) {
    addLine("IMPRE", {"an_prc", "an_prd", "an_prdo", "an_prco", "an_prdoc", "an_prcoc", "in_prc",
                      "in_prd", "in_prco", "in_prcoc"});
    // Every year alike: the an_ fields take the current-year codes, the pair crossed on payment
    // rows; an_prcoc and the interest codes stay.
    const Codes current = {{"an_prc", "COD_PRC"}, {"an_prd", "COD_PRD"}, {"an_prdoc", "COD_PRDOC"}};
    const Codes crossed = {{"an_prco", "COD_PRDO"},
                           {"cod_prco", "COD_PRDO"},
                           {"an_prdo", "COD_PRCO"},
                           {"cod_prdo", "COD_PRCO"}};
    const Codes straight = {{"an_prco", "COD_PRCO"},
                            {"cod_prco", "COD_PRCO"},
                            {"an_prdo", "COD_PRDO"},
                            {"cod_prdo", "COD_PRDO"}};
    const auto rows = rowsOfEveryKind();
    ASSERT_TRUE(update());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(codesOf(rows[i]), expected(merge({current, i % 2 ? straight : crossed}))) << i;
    EXPECT_EQ(codesOf(rows[6]), expected(current));
}

TEST_F(BudgetUpdate, AFailureHalfwayLeavesTheLedgerExactlyAsItWas) {
    addLine("IMPRE");
    rowsOfEveryKind();
    const auto before = rawRows(data() / "IPTRAIDC.DBF");
    size_t seen = 0;
    EXPECT_FALSE(update([&](size_t, uint32_t) {
        if (++seen == 4) throw xbase::Error(xbase::ErrorCode::Io, "disco lleno");
    }));
    EXPECT_EQ(rawRows(data() / "IPTRAIDC.DBF"), before);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].title, "Error");
    EXPECT_EQ(ui.messages()[0].timeoutMs, 30000);
}

TEST_F(BudgetUpdate, TheScreenAsksAndStaysOpen) {
    addLine("IMPRE");
    uint32_t r = addRow("IMPRE", 2014, "IN");
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    ui::FrmActualiza w(services);
    w.stepDelay = std::chrono::milliseconds(0);
    screens.add("frmactualiza", &w);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Actualizar Códigos Presupuestales");
    EXPECT_FALSE(w.isModal());
    auto* actualizar = w.findChild<QPushButton*>("Command1");
    auto* cancelar = w.findChild<QPushButton*>("Command2");
    ASSERT_TRUE(actualizar && cancelar);
    EXPECT_EQ(actualizar->text(), "&Actualizar");
    EXPECT_EQ(cancelar->text(), "&Cancelar");
    EXPECT_NE(w.findChild<QLabel*>("Label1")->text().indexOf("Vigencia Actual,  Anterior"), -1);

    const auto before = rawRows(data() / "IPTRAIDC.DBF");
    ui.answer(desk::Answer::No);
    actualizar->click();
    EXPECT_EQ(rawRows(data() / "IPTRAIDC.DBF"), before);
    const desk::Message asked = ui.lastMessage();
    EXPECT_EQ(asked.text, "Está Seguro que Desea hacer el Cambio de los Códigos Presupuestales");
    EXPECT_EQ(asked.icon, desk::Icon::None);
    EXPECT_EQ(asked.defaultButton, desk::Answer::No);

    ui.answer(desk::Answer::Yes);
    actualizar->click();
    EXPECT_EQ(codesOf(r)["cod_prco"], "AN_PRDO");
    auto said = ui.messages();
    ASSERT_EQ(said.size(), 4u);
    EXPECT_EQ(said[2].text, "Proceso Realizado con Exito");
    EXPECT_EQ(said[3].icon, desk::Icon::Exclamation);
    EXPECT_TRUE(w.isVisible());
    cancelar->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(screens.find("frmactualiza"), nullptr);
}

TEST_F(BudgetUpdate, LimpiarEmptiesTheStagingTableOnlyWhenNobodyElseHasItOpen) {
    LIMPIAR(program);
    EXPECT_EQ(ui.lastMessage().text, "Proceso Realizado con Exito: 0 líneas eliminadas");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::None);
    EXPECT_EQ(ui.lastMessage().title, desk::kTitle);
    for (int i = 0; i < 3; ++i)
        addMonthLine(data() / "IPTRACON.DBF", "13050501", 10 + i, "Predial", "IP000001");
    {
        auto held = Table::open(data() / "IPTRACON.DBF");
        LIMPIAR(program);
        EXPECT_NE(ui.lastMessage().text.find("IPTRACON"), std::string::npos);
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
    }
    EXPECT_EQ(visible("IPTRACON.DBF"), 3u);
    LIMPIAR(program);
    EXPECT_EQ(ui.lastMessage().text, "Proceso Realizado con Exito: 3 líneas eliminadas");
    EXPECT_EQ(Table::open(data() / "IPTRACON.DBF", xbase::OpenMode::ReadOnly)->recordCount(), 0u);
}

// The exclusive repair over the ledger and this system's lines of the month files 01 to 12.
class Presupuesto : public BudgetUpdate {
  protected:
    void SetUp() override {
        BudgetUpdate::SetUp();
        for (int m = 1; m <= 12; ++m) {
            const std::string mm = suite::twoDigitMonth(m);
            suite::openMonth(programDir, data(), mm, suite::Flavour::Win);
            for (const auto& [codigo, origen] : kAccounting)
                monthRow(suite::MonthFile::AccountingLines, mm, codigo, origen, 0);
            for (const auto& [codigo, origen] : kBudget)
                monthRow(suite::MonthFile::BudgetLines, mm, codigo, origen,
                         codigo == std::string("COD_PRCO") ? -5 : 5);
        }
    }
    void monthRow(suite::MonthFile f, const std::string& mm, const std::string& codigo,
                  const std::string& origen, double monto) {
        auto t = suite::openMonthFile(data(), f, mm, suite::Flavour::Win);
        uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("CODIGO"), Value(codigo));
        t->put(r, t->fieldIndex("ORIGEN"), Value(origen));
        t->put(r, t->fieldIndex("MONTO"), Value(monto));
        t->put(r, t->fieldIndex("COD_PRCO"), Value("old"));
        t->put(r, t->fieldIndex("COD_PRDO"), Value("old"));
    }
    // Per row of a month file: codigo, cod_prco, cod_prdo and monto.
    std::vector<std::string> monthRows(suite::MonthFile f, int m) {
        auto t = suite::openMonthFile(data(), f, suite::twoDigitMonth(m), suite::Flavour::Win,
                                      xbase::OpenMode::ReadOnly);
        std::vector<std::string> out;
        for (uint32_t r = 1; r <= t->recordCount(); ++r)
            out.push_back(templates::trimmed(t->get(r, t->fieldIndex("CODIGO")).str()) + " " +
                          templates::trimmed(t->get(r, t->fieldIndex("COD_PRCO")).str()) + " " +
                          templates::trimmed(t->get(r, t->fieldIndex("COD_PRDO")).str()) + " " +
                          std::to_string(int(t->get(r, t->fieldIndex("MONTO")).num())));
        return out;
    }
    bool repair(const std::function<void(size_t)>& beforeLine = {}) {
        ui.answer(desk::Answer::Yes);
        return PRESUPUESTO(program, std::chrono::milliseconds(0), beforeLine);
    }
    // Codigo and origen of the month rows; the first two are the line's accounts.
    const std::vector<std::pair<const char*, const char*>> kAccounting = {
        {"CXCVAC", "Predial"}, {"CXCVAN", "Predial"}, {"CXCVAC", "6"}, {"OTRA", "Predial"}};
    const std::vector<std::pair<const char*, const char*>> kBudget = {
        {"COD_PRCO", "Predial"}, {"COD_PRDO", "Predial"}, {"COD_PRCO", "6"}, {"OTRA", "Predial"}};
    const std::vector<std::string> kAccountingBefore = {"CXCVAC old old 0", "CXCVAN old old 0",
                                                        "CXCVAC old old 0", "OTRA old old 0"};
    const std::vector<std::string> kAccountingAfter = {"CXCVAC COD_PRDO COD_PRCO 0",
                                                       "CXCVAN COD_PRDO COD_PRCO 0",
                                                       "CXCVAC old old 0", "OTRA old old 0"};
    const std::vector<std::string> kBudgetBefore = {"COD_PRCO old old -5", "COD_PRDO old old 5",
                                                    "COD_PRCO old old -5", "OTRA old old 5"};
    const std::vector<std::string> kBudgetAfter = {"COD_PRCO old old 5", "COD_PRDO old old -5",
                                                   "COD_PRCO old old -5", "OTRA old old 5"};
    // The payment row of `codcon` crossed, or every code still "old".
    Codes ledgerRow(bool crossed) {
        Codes c;
        for (const char* f : testing::kCodes) c[f] = "old";
        if (crossed) c["cod_prco"] = "COD_PRDO", c["cod_prdo"] = "COD_PRCO";
        return c;
    }
    void expectMonths(bool repaired) {
        for (int m = 1; m <= 12; ++m) {
            const bool changed = repaired && m <= 7;
            EXPECT_EQ(monthRows(suite::MonthFile::AccountingLines, m),
                      changed ? kAccountingAfter : kAccountingBefore)
                << m;
            EXPECT_EQ(monthRows(suite::MonthFile::BudgetLines, m),
                      changed ? kBudgetAfter : kBudgetBefore)
                << m;
        }
    }
};

TEST_F(Presupuesto, CrossesThePaymentRowsAndThePredialLinesOfMonthsOneToSeven) {
    addLine("IMPRE", {}, 1);
    addLine("CAS", {"cod_prco"}, 2);  // without both codes: not a line of the repair
    const uint32_t in = addRow("IMPRE", 2014, "IN"), nc = addRow("IMPRE", 2014, "NC"),
                   other = addRow("CAS", 2014, "IN");
    ui.answer(desk::Answer::No);
    EXPECT_FALSE(PRESUPUESTO(program, std::chrono::milliseconds(0)));
    const desk::Message asked = ui.messages().front();
    EXPECT_EQ(asked.text,
              "              Este es un PROCESO EXCLUSIVO    \nEs necesario que NINGÚN Usuario se "
              "encuentre en el Sistema \n                       Desea Continuar ? ");
    EXPECT_EQ(asked.icon, desk::Icon::Exclamation);
    EXPECT_EQ(asked.defaultButton, desk::Answer::No);
    EXPECT_EQ(codesOf(in), ledgerRow(false));
    expectMonths(false);

    // Twice gives the result of once: the values come from the line, nothing is swapped.
    for (int run = 0; run < 2; ++run) {
        ui.clear();
        ASSERT_TRUE(repair());
        EXPECT_EQ(ui.lastMessage().text, "El Proceso Realizado con Exito");
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Information);
        EXPECT_EQ(codesOf(in), ledgerRow(true));
        EXPECT_EQ(codesOf(nc), ledgerRow(false));
        EXPECT_EQ(codesOf(other), ledgerRow(false));
        expectMonths(true);
    }
}

TEST_F(Presupuesto, AMissingMonthFileStopsAtItsLineAndLetsEverythingGo) {
    for (int l = 1; l <= 3; ++l) addLine(l == 1 ? "IMPRE" : l == 2 ? "SOBTA" : "CAS", {}, l);
    const uint32_t first = addRow("IMPRE", 2015, "IN"), failing = addRow("SOBTA", 2015, "IN"),
                   later = addRow("CAS", 2015, "IN");
    ui.onMessage = [&](const desk::Message& m) {
        if (m.title != "Error") return;
        // While the box shows, nothing is held.
        EXPECT_NO_THROW(Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive));
        EXPECT_NO_THROW(Table::open(data() / "TRACON01.DBF", xbase::OpenMode::Exclusive));
    };
    EXPECT_FALSE(repair([&](size_t line) {
        if (line == 1) std::filesystem::remove(data() / "TRACON05.DBF");
    }));
    EXPECT_EQ(ui.lastMessage().title, "Error");
    EXPECT_EQ(ui.lastMessage().timeoutMs, 30000);
    EXPECT_NE(ui.lastMessage().text.find(" Linea: 2 "), std::string::npos) << ui.lastMessage().text;
    for (const auto& m : ui.messages()) EXPECT_NE(m.text, "El Proceso Realizado con Exito");
    EXPECT_EQ(codesOf(first), ledgerRow(true));
    EXPECT_EQ(codesOf(failing), ledgerRow(false));
    EXPECT_EQ(codesOf(later), ledgerRow(false));
    EXPECT_EQ(monthRows(suite::MonthFile::AccountingLines, 1), kAccountingAfter);
}

TEST_F(Presupuesto, RefusedWhileAnotherWorkstationHasTheLedgerOpen) {
    addLine("IMPRE", {}, 1);
    const uint32_t in = addRow("IMPRE", 2014, "IN");
    {
        auto held = Table::open(data() / "IPTRAIDC.DBF");
        EXPECT_FALSE(repair());
    }
    EXPECT_NE(ui.lastMessage().text.find("IPTRAIDC"), std::string::npos);
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
    EXPECT_EQ(codesOf(in), ledgerRow(false));
    expectMonths(false);
}

}  // namespace
}  // namespace integration
