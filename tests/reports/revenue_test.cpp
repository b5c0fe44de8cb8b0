// The revenue by age: document balances above zero of active properties, by the working year,
// into the current year, the earlier years and the three bands; the totals row; the checks in
// order; the screen's derived boxes; the guarded spreadsheet steps.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "reports/revenue_by_age.h"
#include "reports/ui/frmrentas.h"
#include "reports_support.h"

namespace reports::testing {
namespace {

// Seen from 2015, A0001 owes 100 for the current year, 200 at one year old, 300 at four and 400 at
// six. A0005 is inactive and A0006 is paid to zero, so neither may give a row.
class Revenue : public ReportsFolder {
  protected:
    void SetUp() override {
        ReportsFolder::SetUp();
        addProperty("A0001", "010100010000");
        bill("A0001", 2015, "IMPRE", 60, "IP000015");
        bill("A0001", 2015, "CAS", 40, "IP000015");
        bill("A0001", 2014, "IMPRE", 200, "IP000014");
        bill("A0001", 2011, "IMPRE", 300, "IP000011");
        bill("A0001", 2009, "IMPRE", 400, "IP000009");
        bill("A0001", 2013, "IMPRE", 50, "IP000013");  // overpaid: it lessens nothing
        // Leaves the document at -30. If it were netted against the others, the earlier years
        // would show 870 and not 900.
        pay("A0001", 2013, "IMPRE", 80, 0, 0, ymd(2013, 5, 1), "IP000013");
        addProperty("A0005", "010100050000", "INACTIVO", false);
        bill("A0005", 2014, "IMPRE", 500, "IP000051");
        addProperty("A0006", "010100060000", "AL DIA");
        bill("A0006", 2014, "IMPRE", 70, "IP000061");
        pay("A0006", 2014, "IMPRE", 70, 0, 0, ymd(2014, 5, 1), "IP000061");
    }
};

// The first call puts ages 1 to 3, 4 to 5 and above 5 in the bands: 200, 300 and 400. In the
// second the row's TOTAL is the current year plus the bands, 100+0+300+400 = 800, while the totals
// row adds VIG_ACT and VIG_ANT and gives 1000.
TEST_F(Revenue, BalancesByAgeIntoTheBands) {
    const std::string head =
        "PREDIO|NOMBRECOMPLETO|NUMERO_IDE|NOMBRE_PRE|VIG_ACT|VIG_ANT|De_1_a_3|De_4_a_5|Mayor_de_5|"
        "TOTAL\n";
    EXPECT_EQ(rowsText(revenueRows(data(), 2015, {"1", "3", "4", "5", "5"})),
              head +
                  "010100010000|PEREZ GOMEZ ANA|79000000|LOTE A0001|100|900|200|300|400|1000\n"
                  "||||100|900|200|300|400|1000\n");
    // Balances one year old are in VIG_ANT and in no band: only the totals row's TOTAL has them.
    EXPECT_EQ(rowsText(revenueRows(data(), 2015, {"2", "3", "4", "5", "5"})),
              "PREDIO|NOMBRECOMPLETO|NUMERO_IDE|NOMBRE_PRE|VIG_ACT|VIG_ANT|De_2_a_3|De_4_a_5|"
              "Mayor_de_5|TOTAL\n"
              "010100010000|PEREZ GOMEZ ANA|79000000|LOTE A0001|100|900|0|300|400|800\n"
              "||||100|900|0|300|400|1000\n");
    // The working year, not the system date, decides what is current.
    EXPECT_EQ(rowsText(revenueRows(data(), 2016, {"1", "3", "4", "5", "5"})),
              head +
                  "010100010000|PEREZ GOMEZ ANA|79000000|LOTE A0001|0|1000|300|300|400|1000\n"
                  "||||0|1000|300|300|400|1000\n");
}

// Several cases break more than one rule, and the expected text is that of the first check to
// fail. Blanks come before comparisons, and each band's limits before the sequence. Equal limits
// pass: 5 to 5 and 6 to 6 fail only because the last box holds 5 and not 6.
TEST_F(Revenue, ChecksInOrder) {
    struct Case {
        RevenueInput in;
        std::string text;
    } cases[] = {
        {{"", "", "", "", ""}, "Falta Llenar el Vigencia Anterior 1 Desde"},
        {{"1", "", "", "5", "5"}, "Falta Llenar el Vigencia Anterior 1 Hasta"},
        {{"1", "3", "", "5", "5"}, "Falta Llenar el Vigencia Anterior 2 Desde"},
        {{"1", "3", "4", "", ""}, "Falta Llenar el Vigencia Anterior 2 Hasta"},
        {{"1", "3", "4", "5", ""}, "Falta Llenar el Vigencia Anterior 3 "},
        {{"0", "3", "4", "5", "5"}, "La Vigencia Anterior 1 Desde debe ser mayor que 0"},
        {{"4", "3", "4", "5", "5"}, "En vigencia Anterior 1 Desde debe ser menor que Hasta"},
        {{"1", "9", "10", "9", "9"}, "En vigencia Anterior 2 Desde debe ser menor que Hasta"},
        {{"5", "5", "6", "6", "5"}, "Debe Existir una Secuencia Coherente en los Años"},
        {{"1", "3", "4", "3", "3"}, "En vigencia Anterior 2 Desde debe ser menor que Hasta"},
        {{"1", "3", "3", "3", "3"}, "Debe Existir una Secuencia Coherente en los Años"},
    };
    for (const auto& c : cases) {
        RevenueByAge report(program, recorder());
        EXPECT_FALSE(report.aceptar(c.in));
        EXPECT_EQ(ui.lastMessage().text, c.text);
        EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
        EXPECT_FALSE(ui.lastMessage().title.has_value());
    }
    // Checked once after all the cases: a refused input must stop before the file is written.
    EXPECT_FALSE(fs::exists(data() / "SALDOSRENTAS.XLS"));
}

// Text3 follows Text2 plus one, and Text5 copies Text4. Trying 9 first shows that the step is
// arithmetic on the number, since the result has two digits.
TEST_F(Revenue, TheScreenDerivesBandTwoFromAndBandThree) {
    ui::FrmRentas w({program, ui, screens, {}});
    auto* to = w.findChild<QLineEdit*>("Text2");
    auto* from2 = w.findChild<QLineEdit*>("Text3");
    auto* to2 = w.findChild<QLineEdit*>("Text4");
    auto* three = w.findChild<QLineEdit*>("Text5");
    // findChild gives null for a name it does not find, so the test stops here before using the
    // pointers.
    ASSERT_TRUE(to && from2 && to2 && three);
    EXPECT_TRUE(from2->isReadOnly() && three->isReadOnly());
    to->setText("9");
    EXPECT_EQ(from2->text(), "10");
    to->setText("3");
    to2->setText("5");
    EXPECT_EQ(from2->text(), "4");
    EXPECT_EQ(three->text(), "5");
}

// The report writes its file without the spreadsheet program, so a failure to open it costs only
// the display: aceptar still returns true, the file exists, and the user gets a box that closes
// after 30000 ms.
TEST_F(Revenue, AFailingSpreadsheetProgramGivesTheThirtySecondBox) {
    excel.failAt = "open";
    RevenueByAge report(program, recorder());
    EXPECT_TRUE(report.aceptar({"1", "3", "4", "5", "5"}));
    const desk::Message& m = ui.lastMessage();
    EXPECT_EQ(m.title, std::optional<std::string>("Error"));
    EXPECT_EQ(m.timeoutMs, 30000);
    EXPECT_NE(m.text.find("No se tiene instalado EXCEL"), std::string::npos);
    EXPECT_TRUE(fs::exists(data() / "SALDOSRENTAS.XLS"));
}

}  // namespace
}  // namespace reports::testing
