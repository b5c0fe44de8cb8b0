// "Guardar asientos": what a bill run and a payment run book in the month files and balance
// files, the line counter, the refusals that write nothing, the vouchers that do not balance,
// and the screen. The money invariants are checked after every posting.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

#include "desk/boxes.h"
#include "desk/screen_registry.h"
#include "integration/direct_posting.h"
#include "integration/entry_deletion.h"
#include "integration/ui/frmguardar.h"
#include "month_entries.h"
#include "posting/month_balances.h"
#include "posting/suite_programs.h"
#include "xbase/transaction.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

using desk::Icon;
using suite::MonthFile;
using testing::bill;
using testing::march;
using testing::payment;
using xbase::Date;

// The example payment: 100 paid with 5 of interest and 15 of discount, 90 in cash.
posting::LedgerRow examplePayment(const std::string& cod_int = "42100501") {
    // Signs matter here: the ledger holds the capital paid as a negative amount, while interest,
    // discount and cash are positive. The cash has to equal capital plus interest less discount,
    // 100 + 5 - 15 = 90, or the voucher would not sum to zero and the run would be refused. An
    // account passed as cod_int changes where the interest is credited without disturbing that
    // sum.
    auto r = payment("IP000200");
    r.monto = -100;
    r.interes = 5;
    r.de = 15;
    r.monto_ban = 90;
    r.cod_int = cod_int;
    return r;
}

// Runs the posting without its screen, straight on the fixture's program, so a test can read the
// result, the messages and the month files after one call. The default range is the whole of March
// 2015, the month that the fixture's files stand for.
class Guardar : public testing::MonthEntries {
  protected:
    AceptarResult post(const std::string& tipo, Date desde = march(1), Date hasta = march(31)) {
        return DirectPosting(program).aceptar({desde, hasta, tipo});
    }
};

// Table of whole runs: each case fills the ledger, posts one voucher type and compares the rows
// and balances of the month files with literal values. Row order counts in the vectors, so the
// order in which a movement's lines are written is part of what is checked.
TEST_F(Guardar, TheCasesBookTheirLinesHeaderAndBalances) {
    // The vectors hold rows as "CODIGO=...|MONTO=..." text. The three maps go from an account to
    // "debits/credits", for accounting, budget and bank balances in that order. Credits keep their
    // negative sign, so a bill of 100 gives "100/0" on one account and "0/-100" on the other.
    struct Case {
        const char* name;
        std::vector<posting::LedgerRow> ledger;
        const char* tipo;
        std::vector<std::string> header, lines, budget, bank;
        std::map<std::string, std::string> con, pre, ban;
        std::vector<std::string> messages;
    };
    // A bill of zero and a payment of zero differ in one respect: the bill leaves no trace, while
    // the payment, when it comes first in its run, still gives the header its account with
    // MONTO=0. The bank code and the budget codes are emptied as well, so that no cash or budget
    // line is expected from this row.
    auto zeroBill = bill("IP000101", 0);
    auto zeroPayment = payment("IP000201");
    zeroPayment.monto = zeroPayment.interes = zeroPayment.de = 0;
    zeroPayment.codigo_ban = "";
    zeroPayment.cod = {};
    const std::string reindex = "Reindexar Bancos, Presupuesto y Contabilidad";
    // An interest account without a mapping costs the payment its I1/I2 budget pair and nothing
    // else. Its accounting lines are still written, so in that case the budget gets 85 and -85 for
    // the first payment, then the four lines of the second. The balance of 42100501 ends at -5000,
    // not -5005, because the 5 went to 42999999, which has no balance row.
    const std::string unmapped =
        "No existe tabla de integración para la cuenta de interés 42999999";
    // The budget amounts follow from the ledger row: P2 and P1 take capital less discount, 100 -
    // 15 = 85, and I1 and I2 take the interest, 5. For the default payment the same sums give
    // 100000 - 2000 = 98000 and 5000. Two payments in one run add up in the balances, for example
    // 90 + 103000 = 103090 of cash, but share a single header.
    const Case cases[] = {
        {"a bill of 100",
         {bill("IP000100", 100)},
         "NC",
         {"CODIGO=13050501|MONTO=100"},
         {"CODIGO=13050501|MONTO=100", "CODIGO=41050501|MONTO=-100"},
         {},
         {},
         {{"13050501", "100/0"}, {"41050501", "0/-100"}},
         {},
         {},
         {reindex}},
        {"the example payment, its interest account mapped",
         {examplePayment()},
         "IN",
         {"CODIGO=13050501|MONTO=-100"},
         {"CODIGO=11050501|MONTO=90", "CODIGO=13050501|MONTO=-100", "CODIGO=42100501|MONTO=-5",
          "CODIGO=53050501|MONTO=15"},
         {"CODIGO=P2|MONTO=85", "CODIGO=P1|MONTO=-85", "CODIGO=I1|MONTO=5", "CODIGO=I2|MONTO=-5"},
         {"CODIGO=11050501|MONTO=90"},
         {{"11050501", "90/0"}, {"13050501", "0/-100"}, {"42100501", "0/-5"}, {"53050501", "15/0"}},
         {{"P2", "85/0"}, {"P1", "0/-85"}, {"I1", "5/0"}, {"I2", "0/-5"}},
         {{"11050501", "90/0"}},
         {reindex}},
        {"the example payment, its interest account unmapped: said, the run goes on",
         {examplePayment("42999999"), payment("IP000202")},
         "IN",
         {"CODIGO=13050501|MONTO=-100"},
         {"CODIGO=11050501|MONTO=90", "CODIGO=13050501|MONTO=-100", "CODIGO=42999999|MONTO=-5",
          "CODIGO=53050501|MONTO=15", "CODIGO=11050501|MONTO=103000",
          "CODIGO=13050501|MONTO=-100000", "CODIGO=42100501|MONTO=-5000",
          "CODIGO=53050501|MONTO=2000"},
         {"CODIGO=P2|MONTO=85", "CODIGO=P1|MONTO=-85", "CODIGO=P2|MONTO=98000",
          "CODIGO=P1|MONTO=-98000", "CODIGO=I1|MONTO=5000", "CODIGO=I2|MONTO=-5000"},
         {"CODIGO=11050501|MONTO=90", "CODIGO=11050501|MONTO=103000"},
         {{"11050501", "103090/0"},
          {"13050501", "0/-100100"},
          {"42100501", "0/-5000"},
          {"53050501", "2015/0"}},
         {{"P2", "98085/0"}, {"P1", "0/-98085"}, {"I1", "5000/0"}, {"I2", "0/-5000"}},
         {{"11050501", "103090/0"}},
         {unmapped, reindex}},
        {"bills of zero write nothing, not even a header",
         {zeroBill},
         "NC",
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {reindex}},
        {"a payment run's header comes from its first row, of zero too",
         {zeroPayment, payment("IP000202")},
         "IN",
         {"CODIGO=13050501|MONTO=0"},
         {"CODIGO=11050501|MONTO=103000", "CODIGO=13050501|MONTO=-100000",
          "CODIGO=42100501|MONTO=-5000", "CODIGO=53050501|MONTO=2000"},
         {"CODIGO=P2|MONTO=98000", "CODIGO=P1|MONTO=-98000", "CODIGO=I1|MONTO=5000",
          "CODIGO=I2|MONTO=-5000"},
         {"CODIGO=11050501|MONTO=103000"},
         {{"11050501", "103000/0"},
          {"13050501", "0/-100000"},
          {"42100501", "0/-5000"},
          {"53050501", "2000/0"}},
         {{"P2", "98000/0"}, {"P1", "0/-98000"}, {"I1", "5000/0"}, {"I2", "0/-5000"}},
         {{"11050501", "103000/0"}},
         {reindex}},
    };
    // The month is copied before any case has touched it and put back at the start of each one.
    // Postings accumulate in the line and balance files, so without this a case would also see the
    // rows and totals of those before it.
    const fs::path pristine = root / "pristine";
    fs::copy(data(), pristine, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data());
        fs::copy(pristine, data(), fs::copy_options::recursive);
        // The fixture's message list outlives a case, so it is emptied too; otherwise the exact
        // comparison of texts below would include earlier runs.
        ui.clear();
        addLedger(c.ledger);
        const AceptarResult r = post(c.tipo);
        EXPECT_TRUE(r.done);
        EXPECT_EQ(texts(), c.messages);
        for (const auto& m : ui.messages()) EXPECT_EQ(m.title, shell::kTitle);
        EXPECT_EQ(ui.messages().back().icon, Icon::Information);
        // The reindex notice comes last and is informational. A case with more than one message
        // has the unmapped account first, shown with the stop icon even though the run goes on and
        // reports done.
        if (c.messages.size() > 1) {
            EXPECT_EQ(ui.messages()[0].icon, Icon::Stop);
        }
        EXPECT_EQ(rows(MonthFile::VoucherHeaders), c.header);
        EXPECT_EQ(rows(MonthFile::AccountingLines), c.lines);
        EXPECT_EQ(rows(MonthFile::BudgetLines), c.budget);
        EXPECT_EQ(rows(MonthFile::BankLines), c.bank);
        EXPECT_EQ(balances(MonthFile::AccountingBalances), c.con);
        EXPECT_EQ(balances(MonthFile::BudgetBalances), c.pre);
        EXPECT_EQ(balances(MonthFile::BankBalances), c.ban);
        expectMoneyInvariants();
    }
}

// Checks the fields that the table of cases leaves out. The bill gets distinct codes C1 to C6 and
// an invoice date unlike its voucher date, so that a value copied from the wrong source field
// shows up. The payment's 95-character detail is long enough to overflow once a word is put in
// front of it.
TEST_F(Guardar, EachFillerWritesItsFields) {
    auto b = bill("IP000100", 100);
    b.origen = "Otro";
    b.fec_fac = march(2);
    b.cod = {"C1", "C2", "C3", "C4", "C5", "C6"};
    auto p = examplePayment();
    p.detalle = std::string(95, 'x');
    addLedger({b, p});
    ASSERT_TRUE(post("NC").done);
    ASSERT_TRUE(post("IN").done);
    const std::vector<std::string> fields = {
        "TIPO_COMP", "COMPROBA",  "FECHA_COM", "TIPO",     "NUMERO",  "CTA_DIR", "DETALLE",
        "ORIGEN",    "TIPO_OPER", "IMPR",      "VENCE",    "HORA",    "HORA2",   "COD_PRC",
        "COD_PRDOC", "TIPO_CTA",  "FORMA_PRE", "CTA_NATU", "FEC_FAC", "CODCON"};
    // Two lines come from the bill and four from the payment, in posting order: indexes 0 and 1
    // are the bill's, 2 is the cash, 3 the capital, 4 the interest and 5 the discount. The checks
    // below depend on that order.
    auto lines = rows(MonthFile::AccountingLines, fields);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0],
              "TIPO_COMP=NC|COMPROBA=IP000100|FECHA_COM=2015-03-05|TIPO=FC|NUMERO=IP000001|"
              "CTA_DIR=A0001|DETALLE=Impuesto Predial|ORIGEN=Otro|TIPO_OPER=FC|IMPR=N|"
              "VENCE=2015-04-30|HORA=09:00:00|HORA2=00000003|COD_PRC=C1|COD_PRDOC=C5|TIPO_CTA=I|"
              "FORMA_PRE=D|CTA_NATU=I|FEC_FAC=2015-03-02|CODCON=IMPRE");
    // The cash line takes the form of payment; the interest text is cut to the field's width.
    EXPECT_EQ(lines[2].substr(0, lines[2].find("|DETALLE=")),
              "TIPO_COMP=IN|COMPROBA=IP000200|FECHA_COM=2015-03-10|TIPO=FE|NUMERO=0001|"
              "CTA_DIR=A0001");
    // The cash line replaces the payment's own detail with the form of payment. HORA2 stays blank
    // on payments, since the line counter is used for bills, and FEC_FAC takes the payment's date
    // where the bill's line carried its invoice date.
    EXPECT_NE(lines[2].find("|DETALLE=EFECTIVO|ORIGEN=Predial|"), std::string::npos);
    EXPECT_NE(lines[2].find("|HORA2=|"), std::string::npos);
    EXPECT_NE(lines[2].find("|FEC_FAC=2015-03-10|"), std::string::npos);
    EXPECT_NE(lines[4].find("|TIPO=IN|"), std::string::npos);
    // The prefix counts towards a width of 100: "Interés " takes 8 characters and leaves 92 of the
    // 95, and "Descuento " takes 10 and leaves 90.
    EXPECT_NE(lines[4].find("|DETALLE=Interés " + std::string(92, 'x') + "|"), std::string::npos);
    EXPECT_NE(lines[5].find("|TIPO=DE|"), std::string::npos);
    EXPECT_NE(lines[5].find("|DETALLE=Descuento " + std::string(90, 'x') + "|"), std::string::npos);
    // The bank file stores the date in three separate fields, so 10 March 2015 is checked as
    // DIA=10, MES=03 and ANO=2015.
    EXPECT_EQ(rows(MonthFile::BankLines, {"TIPO", "DIA", "MES", "ANO", "NUMERO", "DETALLE"}),
              std::vector<std::string>{"TIPO=FE|DIA=10|MES=03|ANO=2015|NUMERO=0001|"
                                       "DETALLE=EFECTIVO"});
    EXPECT_EQ(
        rows(MonthFile::VoucherHeaders, {"COMPROBA", "HORA2"}),
        (std::vector<std::string>{"COMPROBA=IP000100|HORA2=00000002", "COMPROBA=IP000200|HORA2="}));
    expectMoneyInvariants();
}

// The counter covers header and lines together and does not restart for each bill. The header is
// the first row and holds 2, so the nth row written holds n + 1: the first line is row 2 with 3,
// and the last of the 1000 lines is row 1001 with 1002. Going past 999 also shows that the number
// keeps growing within its eight digits.
TEST_F(Guardar, TheLineCounterGoesOnAcrossTheRun) {
    std::vector<posting::LedgerRow> bills;
    // The bills share one voucher number, which is why 500 of them give a single header. Each
    // yields two lines.
    for (int i = 0; i < 500; ++i) bills.push_back(bill("IP000100", 10 + i));
    addLedger(bills);
    ASSERT_TRUE(post("NC").done);
    EXPECT_EQ(rows(MonthFile::VoucherHeaders, {"HORA2"}),
              std::vector<std::string>{"HORA2=00000002"});
    auto lines = rows(MonthFile::AccountingLines, {"HORA2"});
    ASSERT_EQ(lines.size(), 1000u);
    EXPECT_EQ(lines[0], "HORA2=00000003");
    EXPECT_EQ(lines[998], "HORA2=00001001");  // the 1000th row the run wrote
    EXPECT_EQ(lines[999], "HORA2=00001002");
    expectMoneyInvariants();
}

TEST_F(Guardar, AnAccountWithoutABalanceRowGetsItsLinesAndNoRow) {
    auto b = bill("IP000100", 100);
    b.conta_cont = "49999999";
    addLedger({b});
    ASSERT_TRUE(post("NC").done);
    EXPECT_EQ(
        rows(MonthFile::AccountingLines),
        (std::vector<std::string>{"CODIGO=13050501|MONTO=100", "CODIGO=49999999|MONTO=-100"}));
    // balances() lists just the accounts that moved, so it cannot show by itself that an empty row
    // was added for 49999999. The row count of 5 checked next settles that.
    EXPECT_EQ(balances(MonthFile::AccountingBalances),
              (std::map<std::string, std::string>{{"13050501", "100/0"}}));
    EXPECT_EQ(
        visible(suite::monthFileName(MonthFile::AccountingBalances, "03", suite::Flavour::Win)),
        5u);
    expectMoneyInvariants();
}

TEST_F(Guardar, KeptAsWritten) {
    // The write-off balances without cash: -100000 of capital against a discount of 100000. It
    // carries the type "NC" but is a payment movement, so neither "NC" run may take it; its lines
    // would show up under IP000300 in the comparison below.
    auto writeOff = payment("IP000300");
    writeOff.tipo_comp = "NC";  // a prescription: "CA" under an accounting note
    writeOff.codigo_ban = "";
    writeOff.monto_ban = 0;
    writeOff.interes = 0;
    writeOff.de = 100000;
    addLedger({bill("IP000100", 100), payment("IP000200"), writeOff});
    // "NC" posts bills only; the same range twice books it twice.
    ASSERT_TRUE(post("NC").done);
    ASSERT_TRUE(post("NC").done);
    EXPECT_EQ(
        rows(MonthFile::AccountingLines, {"COMPROBA", "MONTO"}),
        (std::vector<std::string>{"COMPROBA=IP000100|MONTO=100", "COMPROBA=IP000100|MONTO=-100",
                                  "COMPROBA=IP000100|MONTO=100", "COMPROBA=IP000100|MONTO=-100"}));
    // Posting does not remember what it has booked. The second run adds another 100 to each side
    // and writes a second header, so the totals stand at 200 and -200.
    EXPECT_EQ(balances(MonthFile::AccountingBalances),
              (std::map<std::string, std::string>{{"13050501", "200/0"}, {"41050501", "0/-200"}}));
    EXPECT_EQ(rows(MonthFile::VoucherHeaders).size(), 2u);
    expectMoneyInvariants();
    // "IN" takes the payments only, within the dates.
    ASSERT_TRUE(post("IN", march(11), march(31)).done);
    // The payment is dated 10 March. A range starting on the 11th leaves the count at 4 and still
    // ends as done; a range of that single day adds its four lines, so both ends of the range are
    // inclusive.
    EXPECT_EQ(rows(MonthFile::AccountingLines).size(), 4u);
    ASSERT_TRUE(post("IN", march(10), march(10)).done);
    EXPECT_EQ(rows(MonthFile::AccountingLines).size(), 8u);
    expectMoneyInvariants();
}

// A bill booked here is taken out again by the suite's reversal, balances included.
TEST_F(Guardar, TheSuitesReversalTakesOutWhatTheBillPutIn) {
    // IP000100 has two ledger rows, 100 and 20, and the reversal must take both. Posting leaves
    // 100 + 20 + 7 = 127 on the debit side, and taking out 120 leaves the 7 of IP000105, which
    // shares the date and type but not the number.
    addLedger({bill("IP000100", 100), bill("IP000100", 20, "CAS"), bill("IP000105", 7)});
    ASSERT_TRUE(post("NC").done);
    auto run = posting::IPREVER(program, "03", "NC", "IP000100", march(5));
    ASSERT_EQ(run.kind, posting::SuiteRun::Kind::Done) << run.error;
    EXPECT_EQ(rows(MonthFile::AccountingLines),
              (std::vector<std::string>{"CODIGO=13050501|MONTO=7", "CODIGO=41050501|MONTO=-7"}));
    EXPECT_EQ(balances(MonthFile::AccountingBalances),
              (std::map<std::string, std::string>{{"13050501", "7/0"}, {"41050501", "0/-7"}}));
    expectMoneyInvariants();
}

// Both screens check the range alike, and write nothing on a refusal.
TEST_F(Guardar, TheRangeChecksOfBothScreens) {
    addLedger({bill("IP000100", 100), examplePayment()});
    // One snapshot serves the whole table, since no refusal may change a file. The ledger holds a
    // bill and a payment, so a range wrongly let through would have something to write.
    const auto before = snapshot();
    struct Case {
        Date desde, hasta;
        const char* tipo;
        const char* text;
        Icon icon;
        Box focus;
    };
    // A missing date is reported as such, ahead of the comparison of months that an empty date
    // would otherwise fail. April has no files in the fixture, so a range that is valid in itself
    // is refused with no box to return to, hence Box::None.
    const Case cases[] = {
        {march(5), Date::fromYmd(2015, 4, 2), "NC",
         "El mes de la fecha hasta debe ser igual al mes de la fecha desde", Icon::Information,
         Box::FechaHasta},
        {Date::fromYmd(2015, 4, 1), Date::fromYmd(2015, 4, 30), "IN",
         "Mes 04 inexistente o no está en línea.", Icon::Stop, Box::None},
        {Date{}, march(31), "NC", "Debe indicar la fecha desde", Icon::Exclamation,
         Box::FechaDesde},
        {march(1), Date{}, "NC", "Debe indicar la fecha hasta", Icon::Exclamation, Box::FechaHasta},
        {march(1), march(31), "", "Debe indicar el tipo de comprobante", Icon::Exclamation,
         Box::TipoComprobante},
    };
    for (const Case& c : cases) {
        for (bool deletion : {false, true}) {
            SCOPED_TRACE(std::string(c.text) + (deletion ? " (Borrar)" : " (Guardar)"));
            ui.clear();
            // The deletion is given a well-formed prefix, so that its extra check cannot refuse
            // first and hide the range check being tested.
            AceptarResult r = deletion
                                  ? EntryDeletion(program).aceptar({c.desde, c.hasta, c.tipo}, "IP")
                                  : post(c.tipo, c.desde, c.hasta);
            EXPECT_FALSE(r.done);
            EXPECT_EQ(r.focus, c.focus);
            ASSERT_EQ(texts(), std::vector<std::string>{c.text});
            EXPECT_EQ(ui.messages()[0].icon, c.icon);
            EXPECT_EQ(ui.messages()[0].title, shell::kTitle);
            EXPECT_EQ(snapshot(), before);
        }
    }
}

TEST_F(Guardar, AVoucherThatDoesNotBalanceStopsTheRunBeforeItsFirstWrite) {
    // Without a bank code there is no cash line, so the accounting side sums to -100000 - 5000 +
    // 2000 = -103000. The voucher is reported under accounting alone.
    auto noCash = payment("IP000201");
    noCash.codigo_ban = "";
    // Built to balance in accounting and fail in the budget: 80 - 100 + 5 + 15 = 0, while the
    // budget gives 85 - 85 - 5 - 5 = -10.
    auto budget = examplePayment();
    budget.comproba = "IP000202";
    budget.interes = -5;  // the interest budget pair takes +(-5) and -5
    budget.monto_ban = 80;
    // The sound voucher comes first on purpose. If vouchers were checked one at a time while
    // writing, its lines would already be in the files when the next one failed, and the snapshot
    // would differ.
    addLedger({payment("IP000200"), noCash, budget});
    const auto before = snapshot();
    AceptarResult r = post("IN");
    EXPECT_FALSE(r.done);
    ASSERT_EQ(texts(), std::vector<std::string>{
                           "No se guardaron los asientos del mes 03: estos comprobantes del libro "
                           "de movimientos no suman cero:\n"
                           "IN IP000201 (contabilidad): diferencia -103,000.00\n"
                           "IN IP000202 (presupuesto): diferencia -10.00\nNada cambió."});
    EXPECT_EQ(ui.messages()[0].icon, Icon::Stop);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Guardar, TheScreenPostsAndClosesOrKeepsTheCursorOnTheBoxNamed) {
    addLedger({bill("IP000100", 100)});
    // The window deletes itself on closing, so w must not be used after the last click. That the
    // registry no longer finds the screen is the sign that it closed.
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    auto* w = new integration::ui::FrmGuardar(services);
    w->setAttribute(Qt::WA_DeleteOnClose);
    screens.add("frmguardar", w);
    w->show();
    w->activateWindow();
    auto* desde = w->findChild<desk::DateBox*>("Fec_desde");
    auto* hasta = w->findChild<desk::DateBox*>("Fec_hasta");
    auto* tipo = w->findChild<QComboBox*>("Tipo_comp");
    auto* aceptar = w->findChild<QPushButton*>("Aceptar");
    ASSERT_TRUE(desde && hasta && tipo && aceptar);
    EXPECT_TRUE(desde->text().remove('/').trimmed().isEmpty());
    EXPECT_EQ(tipo->currentIndex(), -1);
    EXPECT_EQ(tipo->count(), 2);
    desde->setDate(march(1));
    // Two things are wrong at this point, the empty type and a range ending in April. The type is
    // reported first; once it is chosen, the second click reaches the comparison of months.
    hasta->setDate(Date::fromYmd(2015, 4, 1));
    aceptar->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->focusWidget(), tipo);
    tipo->setCurrentText("NC");
    aceptar->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->focusWidget(), hasta);
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "Debe indicar el tipo de comprobante",
                           "El mes de la fecha hasta debe ser igual al mes de la fecha desde"}));
    hasta->setDate(march(31));
    aceptar->click();
    // Qt puts off the deletion of a closed window until its event loop runs, and no loop runs
    // here, so the pending deletion is delivered by hand before the registry is asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(screens.find("frmguardar"), nullptr);
    EXPECT_EQ(texts().back(), "Reindexar Bancos, Presupuesto y Contabilidad");
    EXPECT_EQ(rows(MonthFile::AccountingLines).size(), 2u);
    expectMoneyInvariants();
}

// The suite's balance rule, as the posting session and this posting share it.
TEST_F(Guardar, TheBalanceRuleTakesItsThreeApplicationsAndNoOther) {
    posting::MonthBalances b(data(), suite::Flavour::Win);
    xbase::Transaction txn;
    // The hook puts each balance table into the transaction as it is opened, so it has to be set
    // before the first balance call. write() comes before commit(), which makes the totals final.
    b.onOpen = [&](xbase::Table& t) { txn.add(t); };
    b.actsaldodaa("CON", "03", "13050501", 100.4);  // a whole number, into DEBITOS
    b.actsaldodaa(" pre ", "03", "P1", -5.5);       // half away from zero, into CREDITOS
    b.actsaldodaa("BAN", "03", "11050501", 0.3);    // rounds to 0: CREDITOS, unchanged
    // This call and the one for month 04 name an account that does exist in March, so booking
    // either by mistake would turn the expected 100 into 107.
    b.actsaldodaa("XYZ", "03", "13050501", 7);      // another application
    b.actsaldodaa("CON", "03", "99999999", 7);      // no row for the account
    b.actsaldodaa("CON", "04", "13050501", 7);      // no balance file for the month
    b.write();
    txn.commit();
    // txn is declared after b and is therefore destroyed first, so the tables are detached from it
    // while both still exist.
    b.forEachTable([](xbase::Table& t) { t.joinTransaction(nullptr); });
    EXPECT_EQ(balances(MonthFile::AccountingBalances),
              (std::map<std::string, std::string>{{"13050501", "100/0"}}));
    EXPECT_EQ(balances(MonthFile::BudgetBalances),
              (std::map<std::string, std::string>{{"P1", "0/-6"}}));
    EXPECT_EQ(balances(MonthFile::BankBalances), (std::map<std::string, std::string>{}));
    EXPECT_EQ(
        visible(suite::monthFileName(MonthFile::AccountingBalances, "03", suite::Flavour::Win)),
        5u);
}

}  // namespace
}  // namespace integration
