// Voiding of a bill number: the numbers proposed, the zero row it writes and what that row does
// to the next numbers, and the numbers it refuses.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "billing/ui/frmanular.h"
#include "billing/ui/frmreporfac.h"
#include "billing/voiding.h"
#include "billing_support.h"
#include "classlib/property_lookup.h"
#include "classlib/ui/screen_targets.h"
#include "desk/boxes.h"
#include "desk/screen_registry.h"
#include "posting/numbering.h"

namespace billing::testing {
namespace {

using ::posting::scanLedger;

// The run's date and period are fixed so that the date written and the year looked up come out the
// same on whatever day the tests run.
class Voiding : public BillingFolder {
  protected:
    void SetUp() override {
        BillingFolder::SetUp();
        program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
        program.set("g_periodo", std::string("2015"));
    }
    // The same day as g_fecha, so ledger rows seeded with it belong to the current period.
    const xbase::Date kDate = xbase::Date::fromYmd(2015, 3, 10);
};

TEST_F(Voiding, ProposesWritesTheZeroRowAndMovesTheNextBillNumber) {
    // The proposal follows the highest numbers of the whole ledger, whatever the row's year or
    // type: the next free ones.
    addLedger("A0001", "FC", "IP000042", "IP000100", kDate, 2015, "IMPRE", 1000);
    addLedger("A0001", "CA", "IP000041", "IP000107", kDate, 2015, "IMPRE", -1000, "", "IN");
    // This row is of another year and another type, yet it carries both top numbers. Counting 2015
    // rows alone would propose IP000043 and IP000108, and counting FC rows alone IP000043 and
    // IP000101, instead of the IP000091 and IP000191 expected below.
    addLedger("A0002", "CA", "IP000090", "IP000190", xbase::Date::fromYmd(2014, 5, 1), 2014,
              "IMPRE", -10, "", "IN");
    auto p = proposeVoiding(program);
    EXPECT_EQ(p.numero, "IP000091");
    EXPECT_EQ(p.comproba, "IP000191");
    EXPECT_TRUE(ui.messages().empty());

    // The blanks around both numbers are deliberate: the row read back below holds them trimmed.
    ASSERT_EQ(voidNumber(program, " IP000091 ", " IP000191", kDate), VoidResult::Written);
    auto rows = dbfRows(data() / "IPTRAIDC.DBF",
                        {"APU_DIR",   "CODCON",    "NUMERO",   "COMPROBA",  "EMISION", "VENCE",
                         "TIPO",      "TIPO_COMP", "MONTO",    "BASE_IMP",  "DETALLE", "ORIGEN",
                         "ORDEN_MOV", "HORA",      "PRDOPAGO", "CODIGO",    "CRUZAR",  "AUTM",
                         "IMPR",      "TIPO_OPER", "RECORRE",  "FORMA_PRE", "CTA_NATU"});
    // Three rows were seeded, so the voiding row is the fourth. The assertion stops the test
    // before rows[3] could be read out of range.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3],
              "APU_DIR=ANULA|CODCON=ANULA|NUMERO=IP000091|COMPROBA=IP000191|EMISION=2015-03-10|"
              "VENCE=2015-03-10|TIPO=FC|TIPO_COMP=NC|MONTO=0.0|BASE_IMP=0.0|"
              "DETALLE=Anulación Impuesto Predial|ORIGEN=Predial|ORDEN_MOV=1|HORA=10:00:00|"
              "PRDOPAGO=0|CODIGO=|CRUZAR=S|AUTM=S|IMPR=N|TIPO_OPER=FC|RECORRE=1|FORMA_PRE=D|"
              "CTA_NATU=I");

    // Every caller now continues after the voided number.
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    // The row has a zero amount and the account ANULA, but its numbers still count towards the
    // highest, which keeps a voided number from being proposed again.
    EXPECT_EQ(scanLedger(*ledger).bill, 91);
    EXPECT_EQ(scanLedger(*ledger).voucher, 191);
}

TEST_F(Voiding, NoToTheStartQuestionLeavesTheBoxesEmpty) {
    ui.answer(shell::Answer::No);
    auto p = proposeVoiding(program);
    EXPECT_TRUE(p.numero.empty() && p.comproba.empty());
    EXPECT_EQ(visible("IPCONSEC.DBF"), 0u);
    // The refusal stored no counter row, so the same call can be answered afresh. With an empty
    // ledger, Yes starts both series at 1 and leaves one row in IPCONSEC.
    ui.answer(shell::Answer::Yes);
    p = proposeVoiding(program);
    EXPECT_EQ(p.numero, "IP000001");
    EXPECT_EQ(visible("IPCONSEC.DBF"), 1u);
}

TEST_F(Voiding, RefusesNumbersNoBillCouldCarry) {
    addLedger("A0001", "FC", "IP000042", "IP000100", kDate, 2015, "IMPRE", 1000);
    // A number already voided, under the account ANULA and year 0. It is refused like a used one,
    // but with its own wording.
    addLedger("ANULA", "FC", "IP000050", "IP000101", kDate, 0, "ANULA", 0);
    addLedger("A0002", "FC", "IP000060", "IP000102", xbase::Date::fromYmd(2014, 2, 1), 2014,
              "IMPRE", 1000);
    struct Case {
        const char* numero;
        xbase::Date fecha;
        VoidResult expect;
        const char* message;  // the start of the stop message; empty when written
    } cases[] = {
        {"IP00043", kDate, VoidResult::BadNumber, "El número de factura a anular debe ser IP"},
        {"XX000043", kDate, VoidResult::BadNumber, "El número de factura a anular debe ser IP"},
        {"", kDate, VoidResult::BadNumber, "El número de factura a anular debe ser IP"},
        {"IP000043", xbase::Date{}, VoidResult::BadDate, "La fecha de emisión no es válida."},
        {"IP000042", kDate, VoidResult::NumberUsed,
         "El número de factura IP000042 ya lo lleva una factura de 2015"},
        {"IP000050", kDate, VoidResult::NumberUsed,
         "El número de factura IP000050 ya fue anulado."},
        // A number another year's bill carries is taken in the data folder all the same.
        {"IP000060", kDate, VoidResult::NumberUsed,
         "El número de factura IP000060 ya lo lleva una factura de 2014"},
        {"IP000061", kDate, VoidResult::Written, ""},
    };
    // Starts at the three seeded rows. A refusal must leave the count as it is, and the one
    // accepted case moves it to four.
    uint32_t rows = visible("IPTRAIDC.DBF");
    for (const auto& c : cases) {
        // Without this, messages of earlier cases would add up and the count of exactly one below
        // would fail.
        ui.clear();
        // The voucher number is the same in each case and free, the seeded ones being 100 to 102,
        // so the outcome depends on the bill number and the date.
        EXPECT_EQ(voidNumber(program, c.numero, "IP000103", c.fecha), c.expect) << c.numero;
        if (c.expect == VoidResult::Written) {
            EXPECT_TRUE(ui.messages().empty());
            EXPECT_EQ(visible("IPTRAIDC.DBF"), ++rows);
            continue;
        }
        ASSERT_EQ(ui.messages().size(), 1u) << c.numero;
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test. An empty text would match any message, but the written case has already left
        // through continue.
        EXPECT_EQ(ui.messages()[0].text.rfind(c.message, 0), 0u) << ui.messages()[0].text;
        EXPECT_EQ(ui.messages()[0].icon, shell::Icon::Stop);
        EXPECT_EQ(visible("IPTRAIDC.DBF"), rows) << c.numero;
    }
}

// The screen: the numbers proposed into its boxes, a refused number keeps it open, "Aceptar"
// writes the row and closes it.
TEST_F(Voiding, ScreenProposesRefusesAndWrites) {
    // The ledger is empty here, so the proposal comes from these stored counters, unchanged: 7 is
    // offered as 7, not as 8.
    setConsec("2015", "IP000007", "IP000009");
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    billing::ui::FrmAnular w(services);
    screens.add("frmanular", &w);
    auto* numero = w.findChild<QLineEdit*>("Text1");
    auto* fecha = w.findChild<desk::DateBox*>("Text2");
    auto* comproba = w.findChild<QLineEdit*>("Text3");
    auto* aceptar = w.findChild<QPushButton*>("Command1");
    // The boxes are found by object name. A renamed one gives null and stops the test here instead
    // of crashing further down.
    ASSERT_TRUE(numero && fecha && comproba && aceptar);
    EXPECT_EQ(fecha->date(), xbase::Date::fromYmd(2015, 3, 10));  // the system date
    w.propose();
    EXPECT_EQ(numero->text(), "IP000007");
    EXPECT_EQ(comproba->text(), "IP000009");
    numero->setText("IP7");
    aceptar->click();
    // Rejected is also the result of a dialog that has not been closed yet, so this shows that the
    // click did not accept the window.
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    EXPECT_EQ(ui.lastMessage().icon, shell::Icon::Stop);
    // The date and the voucher number keep what the window put there, so correcting the bill
    // number is enough.
    numero->setText("IP000007");
    aceptar->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Comparing the whole list also proves that the refused click left no row behind.
    EXPECT_EQ(dbfRows(data() / "IPTRAIDC.DBF", {"APU_DIR", "NUMERO", "COMPROBA"}),
              std::vector<std::string>{"APU_DIR=ANULA|NUMERO=IP000007|COMPROBA=IP000009"});
    // The test itself registered the window above, so its absence now means that closing it took
    // the entry out.
    EXPECT_EQ(screens.find("frmanular"), nullptr);
}

// The report dialog: its look-up purpose, the code check of its boxes, the look-up writing into
// the box that has the focus, and an "Aceptar" that writes nothing.
TEST_F(Voiding, ReportDialogChecksCodesAndProducesNothing) {
    addProperty("A0001", "010100010001000");
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    billing::ui::FrmReporFac w(services);
    screens.add("frmreporfac", &w);
    // Constructing the window is enough to set the look-up's purpose, with no box touched yet.
    EXPECT_EQ(services.protocol().f4de(), "REPORFAC");
    EXPECT_EQ(w.windowTitle(), "Informe Facturación General");
    auto* desde = w.findChild<QLineEdit*>("IDCF41");
    auto* hasta = w.findChild<QLineEdit*>("IDCF42");
    ASSERT_TRUE(desde && hasta);
    hasta->setText("999");
    EXPECT_FALSE(w.checkCode(*hasta));
    EXPECT_EQ(ui.lastMessage().text, "CODIGO NO EXISTE");
    EXPECT_EQ(ui.lastMessage().icon, shell::Icon::Stop);
    hasta->setText("010100010001000");
    EXPECT_TRUE(w.checkCode(*hasta));
    hasta->clear();
    // An empty box passes the check, so an end of the range can be left open.
    EXPECT_TRUE(w.checkCode(*hasta));

    classlib::PropertyRow row;
    row.codpre = "010100010001000";
    row.cuentapre = "A0001";
    classlib::ui::ScreenTargets targets(program, screens);
    // Set by hand in place of a real focus change. It names the box that the look-up has to fill.
    w.setProperty("ELFOCO", "IDCF42");
    // The result is the number of controls written. The targets reach the box through the
    // registry, so the window must have been added under its name first.
    EXPECT_EQ(classlib::acceptProperty(row, services.protocol(),
                                       w.property("ELFOCO").toString().toStdString(), targets),
              1);
    EXPECT_EQ(hasta->text(), "010100010001000");
    EXPECT_TRUE(desde->text().isEmpty());

    w.findChild<QPushButton*>("Command1")->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
}

}  // namespace
}  // namespace billing::testing
