// The general receipt's screen: what it shows at opening, the year boxes, the look-up on F4,
// a refusal that keeps it open, a run that closes it, and the settings files at every close.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <fstream>

#include "classlib/ui/frmf4predios.h"
#include "desk/screen_registry.h"
#include "receipts/ui/frmpagosopciones2.h"
#include "receipts_support.h"
#include "shell/parameters.h"

namespace receipts::testing {
namespace {

// Opens the screen over the folder, `program` and `ui` it inherits, with a layout and a liquidator
// that only record their calls. A test reads `ran` for the output files asked for and `liquidated`
// for the accounts worked out, so it can tell a refused run from a completed one without reading a
// printed receipt.
class ReceiptScreen : public ReceiptFolder {
  protected:
    void SetUp() override {
        ReceiptFolder::SetUp();
        // Registered under the full layout name, while the tests type only VIRALA in Text3; a run
        // reaches this entry only if the screen finds it from that shorter name.
        programs.add("recibovirala", [this](const ClientCall& c) { ran.push_back(c.outputFile); });
    }
    std::unique_ptr<ui::FrmPagosOpciones2> open() {
        auto w = std::make_unique<ui::FrmPagosOpciones2>(
            services, programs, nullptr, [this](xbase::Date) -> ReceiptLiquidator {
                // Every account gets the same single 2014 row, whatever the date or property. Both
                // lambdas hold `this`, so the screen must not outlive the fixture.
                return [this](const PropertyRow& p) -> std::optional<Liquidation> {
                    liquidated.push_back(p.cuentapre);
                    return liquidation({"IMPRE"}, {{2014, 10, ymd(2014, 3, 31), {10}}});
                };
            });
        // The registry is handed the bare pointer, while the returned unique_ptr owns the screen.
        screens.add("pagosopciones2", w.get());
        return w;
    }
    template <typename T = QLineEdit>
    T* box(QWidget& w, const char* name) {
        T* b = w.findChild<T*>(name);
        // An ASSERT macro cannot be used in a function that returns a value, so a wrong object
        // name is reported here and the null pointer still goes back to the caller.
        EXPECT_TRUE(b) << name;
        return b;
    }
    desk::ScreenRegistry screens;
    // Members are built in the order they are declared, so `screens` has to stay above this line.
    classlib::ui::Services services{program, ui, screens, {}};
    ClientPrograms programs;
    std::vector<std::string> ran, liquidated;
};

TEST_F(ReceiptScreen, OpeningValues) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Opciones de impresión");
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(box(*w, "Text1")->text(), "");
    EXPECT_EQ(box(*w, "Text3")->text(), "MODELO");
    EXPECT_EQ(box(*w, "Text4")->text(), "1");
    EXPECT_EQ(box(*w, "Text5")->text(), "");
    EXPECT_EQ(box(*w, "Text6")->text(), "10/03/2015");
    auto* desde = box<QSpinBox>(*w, "Spinner1");
    auto* hasta = box<QSpinBox>(*w, "Spinner2");
    EXPECT_EQ(desde->value(), 2015);
    EXPECT_EQ(desde->minimum(), 1970);
    EXPECT_EQ(hasta->maximum(), 2050);
    // The year boxes follow the radio buttons: disabled under Option1, enabled by Option4 and
    // disabled again by Option2.
    EXPECT_FALSE(desde->isEnabled());
    EXPECT_TRUE(box<QRadioButton>(*w, "Option1")->isChecked());
    box<QRadioButton>(*w, "Option4")->setChecked(true);
    EXPECT_TRUE(desde->isEnabled() && hasta->isEnabled());
    EXPECT_EQ(w->input().option, YearOption::Range);
    box<QRadioButton>(*w, "Option2")->setChecked(true);
    EXPECT_FALSE(hasta->isEnabled());

    // The files saved by the last close are what the next opening shows.
    shell::NomFactura n;
    n.G_NOMFACTURA = "VIRALA";
    n.save(data());
    shell::PagueEn p;
    p.g_pague = "BANCO AGRARIO";
    p.save(data());
    // This screen is never shown, so the saved values must already be in its boxes when the
    // constructor returns.
    auto again = open();
    EXPECT_EQ(box(*again, "Text3")->text(), "VIRALA");
    EXPECT_EQ(box(*again, "Text5")->text(), "BANCO AGRARIO");
}

TEST_F(ReceiptScreen, CancelKeepsTheNameSavedBefore) {
    auto w = open();
    box(*w, "Text3")->setText("VIRALA");
    box(*w, "Text5")->setText("OTRO");
    box<QPushButton>(*w, "Command2")->click();
    EXPECT_EQ(shell::NomFactura::load(data()).G_NOMFACTURA, "MODELO");
    EXPECT_TRUE(shell::PagueEn::exists(data()));
    EXPECT_EQ(shell::PagueEn::load(data()).g_pague, "");
    // The same rule through the Escape key. The screen is shown first, since a window that was
    // never visible would pass the isVisible check without closing.
    auto esc = open();
    box(*esc, "Text3")->setText("VIRALA");
    esc->show();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(esc.get(), &key);
    EXPECT_FALSE(esc->isVisible());
    EXPECT_EQ(shell::NomFactura::load(data()).G_NOMFACTURA, "MODELO");
}

TEST_F(ReceiptScreen, ARefusalKeepsItOpenARunClosesItAndKeepsWhatItTook) {
    addProperty("A0001");
    auto w = open();
    w->show();
    box(*w, "Text1")->setText("A0001");
    // The blanks around the name must go both before the layout is looked up and before the name
    // is saved: the saved value expected below is VIRALA without them.
    box(*w, "Text3")->setText(" VIRALA ");
    box(*w, "Text5")->setText("CAJA MUNICIPAL");
    // Text2 has not been filled yet, so the run is refused. The empty `liquidated` shows that the
    // bounds are checked before any property is worked out.
    box<QPushButton>(*w, "Command1")->click();
    EXPECT_EQ(ui.lastMessage().text, "Debe indicar la cuenta desde y la cuenta hasta");
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(box(*w, "Text1")->text(), "A0001");
    EXPECT_TRUE(liquidated.empty());

    box(*w, "Text2")->setText("A0001");
    // The number typed is the last one used: 40 here gives the first receipt number 41.
    box(*w, "Text4")->setText("40");
    box(*w, "Text7")->setText("RECIBOS");
    box<QPushButton>(*w, "Command1")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ran, (std::vector<std::string>{"RECIBOS.txt"}));
    ASSERT_EQ(w->run().data().crFacturaip.rows.size(), 1u);
    EXPECT_EQ(w->run().data().crFacturaip.at(0, "numerorc"), Value(41.0));
    EXPECT_EQ(shell::NomFactura::load(data()).G_NOMFACTURA, "VIRALA");
    EXPECT_EQ(shell::PagueEn::load(data()).g_pague, "CAJA MUNICIPAL");
}

// F4 in a bound opens the property look-up, which writes the chosen account into that bound.
TEST_F(ReceiptScreen, F4PicksTheAccountOfABound) {
    addProperty("A0001");
    addProperty("A0002");
    // Takes the place of the modal loop, which would wait for a user. Row 1 is the second
    // property, A0002, so a look-up that just kept the first row would fail.
    services.runModal = [](QDialog& d) {
        auto* f4 = dynamic_cast<classlib::ui::FrmF4Predios*>(&d);
        // Leaves only this lambda when it fails; the test goes on and its later checks fail too.
        ASSERT_TRUE(f4);
        f4->grid()->selectRow(1);
        f4->aceptar();
    };
    auto w = open();
    for (const char* name : {"Text2", "Text1"}) {
        // A fresh event for each box, because the accepted state of one already delivered would
        // carry over to the next.
        QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
        QCoreApplication::sendEvent(box(*w, name), &f4);
    }
    EXPECT_EQ(program.text("F4DE"), "NUMPREDIO");
    EXPECT_TRUE(program.logical("opciones"));
    EXPECT_EQ(box(*w, "Text1")->text(), "A0002");
    EXPECT_EQ(box(*w, "Text2")->text(), "A0002");
}

}  // namespace
}  // namespace receipts::testing
