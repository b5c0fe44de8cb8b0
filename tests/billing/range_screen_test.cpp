// The range billing and reversal screens: the code boxes checked with their accounts shown, the
// run from "Aceptar", the voucher picker writing into its box, and "Aceptar" of the reversal.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "billing/ui/frmfacgral.h"
#include "billing/ui/frmreversar.h"
#include "classlib/ui/idcf4.h"
#include "desk/screen_registry.h"
#include "range_support.h"

namespace billing::testing {
namespace {

// Three properties with neighbouring codes, 0401 to 0403, so that a range can leave one out and
// the voucher picker has a middle row to take.
class RangeScreens : public RangeFolder {
  protected:
    void SetUp() override {
        RangeFolder::SetUp();
        program.set("g_periodo", std::string("2014"));  // no transfer
        // The base folder numbers only 2015; with the working year moved to 2014, that year gets a
        // row of its own.
        setConsec("2014", "IP000001", "IP000001");
        addProperty("S0001", "0401");
        addProperty("S0002", "0402");
        addProperty("S0003", "0403");
        for (const char* a : {"S0001", "S0002", "S0003"}) addAvaluo(a, 2015, 5000000);
    }
    desk::ScreenRegistry screens;
    // Built from `screens`, so it must stay declared after it: members are initialised in
    // declaration order.
    classlib::ui::Services services{program, ui, screens, {}};
};

// Goes through the screen as a user would: each code box is left in turn, then the run starts from
// the button with the range those boxes hold.
TEST_F(RangeScreens, CodeBoxesAndTheRun) {
    billing::ui::FrmFacGral w(services);
    screens.add("frmfacgral", &w);
    auto* year = w.findChild<QLineEdit*>("Text1");
    auto* from = w.findChild<classlib::ui::Idcf4*>("IDCF41");
    auto* to = w.findChild<classlib::ui::Idcf4*>("IDCF42");
    auto* fromAccount = w.findChild<QLineEdit*>("TEXT3");
    auto* toAccount = w.findChild<QLineEdit*>("TEXT4");
    auto* aceptar = w.findChild<QPushButton*>("Aceptar");
    ASSERT_TRUE(year && from && to && fromAccount && toAccount && aceptar);
    EXPECT_EQ(program.text("F4DE"), "FACTURACION");
    EXPECT_TRUE(fromAccount->isReadOnly());

    // No property has code 9999, so `leave()` refuses and the stop message is raised.
    from->setText("9999");
    EXPECT_FALSE(from->leave());
    EXPECT_EQ(ui.lastMessage().text, "CODIGO NO EXISTE");
    EXPECT_EQ(ui.lastMessage().icon, shell::Icon::Stop);
    from->setText("0401");
    EXPECT_TRUE(from->leave());
    EXPECT_EQ(fromAccount->text(), "S0001");
    to->setText("0402");
    EXPECT_TRUE(to->leave());
    EXPECT_EQ(toAccount->text(), "S0002");

    year->setText("2015");
    // Shown first, because a window never shown is already invisible and the check after the click
    // would prove nothing.
    w.show();
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Starts true so that the test also fails if the closing message never comes.
    bool shownOverTheScreen = true;
    ui.onMessage = [&](const desk::Message& m) {
        if (m.text == "Movimiento Integrado") shownOverTheScreen = w.isVisible();
    };
    aceptar->click();
    EXPECT_FALSE(w.isVisible());  // a run that went to its end closes the screen
    // 0401 to 0402 takes S0001 and S0002; S0003, at 0403, stays out.
    EXPECT_EQ(w.billing().stats().selected, 2);
    EXPECT_EQ(ui.lastMessage().text, "Movimiento Integrado");
    EXPECT_FALSE(shownOverTheScreen);  // it comes once the screen has closed
    // The hook refers to locals of this test, while `ui` belongs to the fixture and outlives them.
    ui.onMessage = nullptr;
}

// Bills all three properties with an open range, then reverses only the middle bill through the
// screen.
TEST_F(RangeScreens, ReversalPickerAndAceptar) {
    RangeBilling b(program);
    ASSERT_EQ(b.run(request("2015")), RangeBilling::Outcome::Billed);
    ui.clear();

    // The picker lists the month's three bills; the second is taken.
    services.runModal = [](QDialog& d) {
        // A failed ASSERT here leaves only the lambda; the test body goes on, with the box
        // unfilled.
        auto* grid = d.findChild<QTableWidget*>("Grid1");
        ASSERT_TRUE(grid);
        EXPECT_EQ(d.windowTitle(), "Reversar Movimientos");
        ASSERT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(grid->horizontalHeaderItem(7)->text(), "Establecimiento");
        EXPECT_EQ(grid->item(1, 6)->text(), "S0002");
        EXPECT_EQ(grid->item(1, 7)->text(), "LOTE S0002");
        // Rows count from 0, so row 1 is S0002, whose bill is NCIP000002.
        grid->setCurrentCell(1, 0);
        d.findChild<QPushButton*>("Aceptar")->click();
    };
    billing::ui::FrmReversar w(services);
    screens.add("frmreversar", &w);
    auto* from = w.findChild<QLineEdit*>("Text1");
    auto* to = w.findChild<QLineEdit*>("Text2");
    auto* aceptar = w.findChild<QPushButton*>("Aceptar");
    ASSERT_TRUE(from && to && aceptar);
    EXPECT_EQ(w.kind(), ReversalKind::Bills);
    w.pick(from);
    EXPECT_EQ(from->text(), "NCIP000002");
    // The same handler answers again, so both ends name one bill and the range holds just that
    // one.
    w.pick(to);
    EXPECT_EQ(to->text(), "NCIP000002");
    w.show();
    aceptar->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(ui.lastMessage().text, "Movimientos reversados");
    auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"APU_DIR"});
    // Three bills of two concepts make 6 rows; reversing one leaves 4.
    EXPECT_EQ(rows.size(), 4u);
    for (const auto& r : rows) EXPECT_NE(r, "APU_DIR=S0002");
}

}  // namespace
}  // namespace billing::testing
