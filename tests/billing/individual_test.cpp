// Individual billing without its window: the property's validation chain, "Guardar" with its
// numbers, instalments, ledger rows and staged lines, and one bill through the transfer stand-in.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "billing/individual.h"
#include "billing/ui/frmmvmtos.h"
#include "billing_support.h"
#include "classlib/key_support.h"
#include "classlib/ui/frmf4predios.h"
#include "desk/boxes.h"
#include "desk/screen_registry.h"

namespace billing::testing {
namespace {

// Checks individual billing against table files on disk: most tests pick a property by its code
// and a year, which works out the lines, then call guardar with a callback that supplies the due
// dates, and read the ledger, the staging and the payer table back. A pick has to succeed before
// guardar has anything to save, and a save uses the lines up, so another bill needs a new pick.
// The program variables and the tables of the fixture are the state that both steps share. The
// last tests take the same path through the form, its look-up and its instalments dialog.
TEST(DetailText, TheLinesTextForTheLedger) {
    // A leading "Mas" or "Menos" is dropped, the text after the equal sign is cut so that a
    // label's formula stays out of the ledger, and the blanks at both ends go.
    EXPECT_EQ(detailText("Mas Sobretasa Bomberil"), "Sobretasa Bomberil");
    EXPECT_EQ(detailText("Menos Descuento"), "Descuento");
    EXPECT_EQ(detailText("  Total = IMPRE + BOMBE"), "Total =");
    EXPECT_EQ(detailText(" Impuesto Predial  "), "Impuesto Predial");
    // Day, month and year in that order, and only a day that exists in the calendar: 31 February,
    // month 13 and the blank date mask all give an empty result.
    EXPECT_EQ(*parseDueDate("31/03/2015"), xbase::Date::fromYmd(2015, 3, 31));
    EXPECT_FALSE(parseDueDate("31/02/2015"));
    EXPECT_FALSE(parseDueDate("  /  /    "));
    EXPECT_FALSE(parseDueDate("1/13/2015"));
}

// Gives every test the same four properties, so that a property code stands for one situation: one
// instalment, three instalments, inactive, or more instalments than a bill may have.
class Individual : public BillingFolder {
  protected:
    void SetUp() override {
        BillingFolder::SetUp();
        program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
        program.set("g_periodo", std::string("2014"));  // no transfer unless a test says so
        program.set("g_integrar", std::string("S"));
        // March serves the emissions of 10 March 2015 and December the one of 20 December 2014 in
        // the staging matrix. May stays unopened on purpose: a later test needs a closed month.
        suite::openMonth(programDir, data(), "03", suite::Flavour::Win);
        suite::openMonth(programDir, data(), "12", suite::Flavour::Win);
        // The percentage is zero and the value fixed, so a bill is 100,000 whatever the property
        // is worth. BOMBE comes to zero and gets no ledger row, which leaves one row per
        // instalment to count.
        setRates("IMPRE", {{"2010", "2020", 0, 100000}});
        setRates("BOMBE", {{"2010", "2020", 0, 0}});
        // The third line has no concept code, which makes it a label: its amount is the formula
        // after the equal sign.
        setLines({{1, "Impuesto Predial", "IMPRE"},
                  {2, "Mas Bomberil", "BOMBE"},
                  {3, "Total = IMPRE + BOMBE", ""}});
        // Both years start at the same number, and the first bill on an empty ledger takes exactly
        // this one. A ledger that already holds higher numbers pushes the next bill past them.
        setConsec("2014", "IP000001", "IP000001");
        setConsec("2015", "IP000001", "IP000001");
        // The number after the empty text is the count of instalments: 1 for A0001, 3 for A0002
        // and 13 for A0004, one above the limit of twelve. The final false makes A0003 inactive.
        addProperty("A0001", "010100010001000", "01", "", 1);
        addProperty("A0002", "010100020002000", "01", "", 3);
        addProperty("A0003", "010100030003000", "01", "", 0, false);
        addProperty("A0004", "010100040004000", "01", "", 13);
        // A0003 gets no value because it is turned down as inactive before that matters. With
        // values for 2014 and 2015 only, the year 2013 is the one that leads to NoAvaluo.
        for (const char* a : {"A0001", "A0002", "A0004"}) {
            addAvaluo(a, 2014, 5000000);
            addAvaluo(a, 2015, 5000000);
        }
    }
    // Answers in place of the dialog with one date per instalment: three instalments get
    // 10/04/2015, 11/04/2015 and 12/04/2015. It works up to ten instalments, since the eleventh
    // would read "110/04/2015".
    static std::optional<std::vector<std::string>> accept(const DueDateRequest& r) {
        std::vector<std::string> d;
        for (int i = 0; i < r.cuotas; ++i) d.push_back("1" + std::to_string(i) + "/04/2015");
        return d;
    }
};

// Each refused pick shows one message of its own and leaves nothing to save, and the two refused
// saves at the end leave the tables as they were.
TEST_F(Individual, Refusals) {
    IndividualBilling b(program);
    EXPECT_EQ(b.pick("999", "2015"), IndividualBilling::Pick::Unknown);
    EXPECT_EQ(b.pick("010100030003000", "2015"), IndividualBilling::Pick::Inactive);
    EXPECT_EQ(b.pick("010100010001000", "2013"), IndividualBilling::Pick::NoAvaluo);
    EXPECT_FALSE(b.canGuardar());
    auto m = ui.messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].text, "Código no Existe");
    EXPECT_EQ(m[1].text, "Código no esta activo");
    EXPECT_EQ(m[2].text, "El predio 010100010001000 no tiene avaluo para el año 2013");
    for (const auto& x : m) {
        EXPECT_EQ(x.icon, shell::Icon::Stop);
        EXPECT_EQ(x.title, shell::kTitle);
    }
    // More than twelve instalments: refused before any number is taken.
    ui.clear();
    ASSERT_EQ(b.pick("010100040004000", "2015"), IndividualBilling::Pick::Liquidated);
    // The pick lets thirteen instalments through, since the limit belongs to the save. The message
    // has to name the property.
    EXPECT_EQ(b.guardar("2015", xbase::Date::fromYmd(2015, 3, 10), accept),
              IndividualBilling::Save::Refused);
    EXPECT_NE(ui.messages().at(0).text.find("010100040004000"), std::string::npos);
    // The year box changed after the liquidation.
    ASSERT_EQ(b.pick("010100010001000", "2015"), IndividualBilling::Pick::Liquidated);
    // The save is given the year again and compares it with the year of the lines, so amounts
    // worked out for 2015 cannot be billed as 2014.
    EXPECT_EQ(b.guardar("2014", xbase::Date::fromYmd(2015, 3, 10), accept),
              IndividualBilling::Save::Refused);
    // These refusals come before the payer row is written, unlike the stopped saves further down,
    // which do leave a row in IPDIR.
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
    EXPECT_EQ(visible("IPDIR.DBF"), 0u);
}

// A bill row (FC) blocks a second bill for its year unless a CA row with the same bill number
// carries the text ANULACION.
TEST_F(Individual, AlreadyBilledUnlessAnnulled) {
    auto d = xbase::Date::fromYmd(2015, 1, 5);
    addLedger("A0001", "FC", "IP000001", "IP000001", d, 2015, "IMPRE", 100);
    addLedger("A0002", "FC", "IP000002", "IP000002", d, 2015, "IMPRE", 100);
    addLedger("A0002", "CA", "IP000002", "IP000003", d, 2015, "IMPRE", -100, "ANULACION");
    // The amounts of A0004 cancel out just like those of A0002, 100 against -100, yet it still
    // counts as billed. The text of the CA row decides, not the balance.
    addLedger("A0004", "FC", "IP000003", "IP000004", d, 2015, "IMPRE", 100);
    addLedger("A0004", "CA", "IP000003", "IP000005", d, 2015, "IMPRE", -100, "PRESCRIPCION");
    IndividualBilling b(program);
    EXPECT_EQ(b.pick("010100010001000", "2015"), IndividualBilling::Pick::Billed);
    EXPECT_EQ(ui.messages().at(0).text, "El predio 010100010001000 ya fue liquidado, en este año");
    EXPECT_EQ(b.pick("010100020002000", "2015"), IndividualBilling::Pick::Liquidated);
    EXPECT_EQ(b.pick("010100040004000", "2015"), IndividualBilling::Pick::Billed);
}

// What is staged, by the instalments, the tax year, the emission year and the working year.
TEST_F(Individual, StagingMatrix) {
    // One row of the matrix. The ledger gets a row per instalment in every case, while the staging
    // gets either two lines per ledger row, the receivable and its income line, or none at all.
    struct Case {
        const char* name;
        const char* code;
        const char* year;
        xbase::Date emision;
        int ledgerRows, staged;
        const char* codigo;  // the receivable account of the rows
    };
    // The account turns on the tax year against the emission year: 2014 emitted in December 2014
    // keeps 13050501, and 2014 emitted in March 2015 moves to 13050502. For staging the
    // instalments count as well: that late 2014 bill stages 2 lines in one instalment and none in
    // three, while a 2015 bill in three stages 3 x 2 = 6.
    const Case cases[] = {
        {"one instalment, this year", "010100010001000", "2015", xbase::Date::fromYmd(2015, 3, 10),
         1, 2, "13050501"},
        {"one instalment, emitted last year", "010100010001000", "2014",
         xbase::Date::fromYmd(2014, 12, 20), 1, 0, "13050501"},
        {"one instalment, last year billed late", "010100010001000", "2014",
         xbase::Date::fromYmd(2015, 3, 10), 1, 2, "13050502"},
        {"three instalments, this year: each with its income line", "010100020002000", "2015",
         xbase::Date::fromYmd(2015, 3, 10), 3, 6, "13050501"},
        {"three instalments, last year", "010100020002000", "2014",
         xbase::Date::fromYmd(2015, 3, 10), 3, 0, "13050502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Besides keeping the counts apart, emptying the ledger is what lets the same property and
        // year be picked again: the second and third cases both bill A0001 for 2014, and the third
        // would otherwise be refused as already billed. Zapping needs the table opened for
        // exclusive use.
        xbase::Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive)->zap();
        xbase::Table::open(data() / "IPTRACON.DBF", xbase::OpenMode::Exclusive)->zap();
        ui.clear();
        IndividualBilling b(program);
        ASSERT_EQ(b.pick(c.code, c.year), IndividualBilling::Pick::Liquidated);
        ASSERT_EQ(b.guardar(c.year, c.emision, accept), IndividualBilling::Save::Saved);
        // A finished save clears the lines, so a second save cannot repeat the bill.
        EXPECT_FALSE(b.canGuardar());
        EXPECT_TRUE(b.lines().empty());
        // Each row comes back as one text of NAME=value parts joined by bars, in the order asked
        // for. CODIGO is first because the check below compares the start of the text.
        auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"CODIGO", "MONTO", "PRDOPAGO", "COD_PRC",
                                                      "AN_PRC", "DETALLE", "NUMERO"});
        ASSERT_EQ(static_cast<int>(rows.size()), c.ledgerRows);
        for (const auto& r : rows)
            EXPECT_EQ(r.rfind(std::string("CODIGO=") + c.codigo, 0), 0u) << r;
        // The expected account also tells which budget codes to look for: a late bill carries the
        // ANPRC code in both fields, any other the PRC code with AN_PRC empty. The bar right after
        // "AN_PRC=" is what proves that it is empty.
        bool late = std::string(c.codigo) == "13050502";
        for (const auto& r : rows) {
            EXPECT_NE(r.find(late ? "COD_PRC=ANPRC-IMPRE|AN_PRC=ANPRC-IMPRE"
                                  : "COD_PRC=PRC-IMPRE|AN_PRC=|"),
                      std::string::npos)
                << r;
            EXPECT_NE(r.find("DETALLE=Impuesto Predial"), std::string::npos);
        }
        // The transfer does not run here, as the working period is 2014, so the staged lines are
        // still in the table to be counted.
        EXPECT_EQ(static_cast<int>(visible("IPTRACON.DBF")), c.staged);
        EXPECT_TRUE(ui.notices().empty());
    }
    // The instalments carry their amounts and due dates.
    auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"MONTO", "BASE_IMP", "VENCE"});
    // The tables are emptied at the start of a case and not at its end, so these are the rows of
    // the last case: 100,000 in three at whole units is 33,333 each, with the one left over added
    // to the first.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "MONTO=33334.0|BASE_IMP=33334.0|VENCE=2015-04-10");
    EXPECT_EQ(rows[1], "MONTO=33333.0|BASE_IMP=33333.0|VENCE=2015-04-11");
    EXPECT_EQ(rows[2], "MONTO=33333.0|BASE_IMP=33333.0|VENCE=2015-04-12");
}

// The one split in individual billing too: never an instalment at or below zero (1,900 in three
// at thousands would be -100, 1,000 and 1,000), fewer instalments said after the save.
TEST_F(Individual, AConceptTooSmallForItsInstalmentsIsBilledInFewer) {
    // The second figure rounds the instalments, here to thousands; the first rounds the concept's
    // own amount and stays at units, so 1,900 reaches the split unrounded.
    setRounding(0, -3);
    setRates("BOMBE", {{"2010", "2020", 0, 1900}});
    IndividualBilling b(program);
    ASSERT_EQ(b.pick("010100020002000", "2015"), IndividualBilling::Pick::Liquidated);
    ASSERT_EQ(b.guardar("2015", xbase::Date::fromYmd(2015, 3, 10), accept),
              IndividualBilling::Save::Saved);
    // 100,000 in three rounds to 33,000, and the first takes 100,000 - 66,000 = 34,000. For 1,900
    // in two, 950 rounds to 1,000 and the first keeps 900. The shorter concept uses the first due
    // dates and leaves the third to IMPRE alone.
    EXPECT_EQ(dbfRows(data() / "IPTRAIDC.DBF", {"CODCON", "MONTO", "VENCE"}),
              (std::vector<std::string>{"CODCON=IMPRE|MONTO=34000.0|VENCE=2015-04-10",
                                        "CODCON=IMPRE|MONTO=33000.0|VENCE=2015-04-11",
                                        "CODCON=IMPRE|MONTO=33000.0|VENCE=2015-04-12",
                                        "CODCON=BOMBE|MONTO=900.0|VENCE=2015-04-10",
                                        "CODCON=BOMBE|MONTO=1000.0|VENCE=2015-04-11"}));
    // A single message for the whole bill, listing only the concept that was cut down: IMPRE kept
    // its three instalments and is not in question.
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].icon, shell::Icon::Information);
    EXPECT_NE(ui.messages()[0].text.find("\nPredio A0002, concepto BOMBE: 2 de 3 cuotas"),
              std::string::npos);
}

// Saves that stop after the payer row is written, each for a different reason. The picked lines
// survive them, which is why guardar is called three times for A0002 after one pick.
TEST_F(Individual, StoppedSavesWriteOnlyThePayerRow) {
    IndividualBilling b(program);
    // The dialog not accepted, also after an earlier bill on the same screen.
    ASSERT_EQ(b.pick("010100010001000", "2015"), IndividualBilling::Pick::Liquidated);
    ASSERT_EQ(b.guardar("2015", xbase::Date::fromYmd(2015, 3, 10), accept),
              IndividualBilling::Save::Saved);
    ASSERT_EQ(b.pick("010100020002000", "2015"), IndividualBilling::Pick::Liquidated);
    ui.clear();
    // An empty optional means that the dialog was not accepted, which is not the same as an
    // accepted list of dates.
    auto cancel = [](const DueDateRequest&) { return std::optional<std::vector<std::string>>(); };
    EXPECT_EQ(b.guardar("2015", xbase::Date::fromYmd(2015, 3, 10), cancel),
              IndividualBilling::Save::NoDueDates);
    EXPECT_EQ(ui.messages().at(0).text, "No ha definido fecha de pago");
    EXPECT_TRUE(b.canGuardar());  // the lines stay
    // The month not open.
    ui.clear();
    // May was not opened by the fixture. The dates are accepted this time, so only the month can
    // stop the save.
    EXPECT_EQ(b.guardar("2015", xbase::Date::fromYmd(2015, 5, 10), accept),
              IndividualBilling::Save::MonthClosed);
    EXPECT_EQ(ui.messages().at(0).text, "Mes 05 inexistente o no está en línea.");
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 1u);
    // One row from the finished bill of A0001 and one from each of the two stopped saves. The
    // finished bill's row is still there because no transfer ran to empty the table.
    EXPECT_EQ(visible("IPDIR.DBF"), 3u);
    // Billed by another workstation while the dialog was up: refused under the lock.
    auto meanwhile = [this](const DueDateRequest& r) {
        // The row goes in while guardar waits for the dates, when the check made by the pick has
        // long passed. Only a second look at the ledger after the dialog can find it.
        addLedger("A0002", "FC", "IP000050", "IP000050", xbase::Date::fromYmd(2015, 3, 1), 2015);
        return accept(r);
    };
    ui.clear();
    EXPECT_EQ(b.guardar("2015", xbase::Date::fromYmd(2015, 3, 10), meanwhile),
              IndividualBilling::Save::AlreadyBilled);
    // The bill of A0001 and the row added by the callback; the refused save wrote nothing to the
    // ledger.
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 2u);
}

// One bill end to end: numbers, dialog, ledger rows, staged lines, transfer by the stand-in.
// One workstation's instalment dialog left open keeps no other workstation's save waiting: the
// hold on the staging is taken after the dialog, and the numbers are confirmed under the lock.
TEST_F(Individual, AnOpenDialogKeepsNoOtherWorkstationWaiting) {
    // Two marker files tell this process how far the other one is: it waits for the first to
    // appear, and takes the absence of the second as the sign that the other dialog is still up.
    const fs::path open = root / "open", closed = root / "closed";
    const std::string exe = std::string(IP_TEST_BINARY_DIR) + "/billing_child";
    const std::vector<std::string> args{
        exe,           programDir.string(), "VIG15", "010100010001000",
        open.string(), closed.string(),     "4000"};
    // The other workstation is a separate process. The child does nothing but build its arguments
    // and replace itself; if that fails it leaves at once with 127, so it cannot go on running the
    // tests a second time.
    pid_t child = ::fork();
    if (child == 0) {
        // execv takes an array of plain char pointers closed by a null. The pointers lead into
        // args, which has to stay alive and unchanged until the call.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    // Waits at most 3000 x 10 ms, about 30 seconds, so a child that does not start ends in a
    // failed check and not in a hang.
    for (int i = 0; i < 3000 && !fs::exists(open); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(open));
    IndividualBilling b(program);
    ASSERT_EQ(b.pick("010100020002000", "2015"), IndividualBilling::Pick::Liquidated);
    EXPECT_EQ(b.guardar("2015", xbase::Date::fromYmd(2015, 3, 10), accept),
              IndividualBilling::Save::Saved);
    // Has to be looked at before waiting for the child: once that has ended, the file says nothing
    // about which of the two came first.
    EXPECT_FALSE(fs::exists(closed));  // saved while the other dialog was still up
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Both bills, each with numbers of its own.
    std::set<std::string> bills;
    // The set folds the three instalment rows of A0002 into one entry, so exactly two entries mean
    // that each bill kept one pair of numbers throughout. A0002 has IP000001 although the other
    // dialog opened earlier: the numbers go by the order of saving, and the child's bill moved on
    // to IP000002.
    for (const auto& r : dbfRows(data() / "IPTRAIDC.DBF", {"APU_DIR", "NUMERO", "COMPROBA"}))
        bills.insert(r);
    EXPECT_EQ(bills, (std::set<std::string>{"APU_DIR=A0001|NUMERO=IP000002|COMPROBA=IP000002",
                                            "APU_DIR=A0002|NUMERO=IP000001|COMPROBA=IP000001"}));
}

TEST_F(Individual, OneBillThroughTheTransfer) {
    // With the working period equal to the year billed, the save goes on to the transfer, which
    // the fixture's 2014 holds back in the other tests.
    program.set("g_periodo", std::string("2015"));
    setRounding(0, -3);
    fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / "MELSAK.EXE");
    // Another property's row puts the ledger ahead of the stored numbers: the next bill has to
    // take IP000042 and IP000108, one above each, and not IP000001.
    addLedger("A0009", "FC", "IP000041", "IP000107", xbase::Date::fromYmd(2015, 1, 5), 2015);
    {
        // Both accounts start at zero, so the balances checked at the end come from this bill
        // alone. The block closes the table again before the save needs it.
        auto daa = xbase::Table::open(data() / "DAACON03.DBF");
        for (const char* code : {"13050501", "41050501"})
            daa->append({xbase::Value(code), xbase::Value("cuenta"), xbase::Value(0.0),
                         xbase::Value(0.0), xbase::Value(0.0)});
    }
    IndividualBilling b(program);
    ASSERT_EQ(b.pick("010100020002000", "2015"), IndividualBilling::Pick::Liquidated);
    ASSERT_EQ(b.lines().size(), 3u);
    // The label adds IMPRE and BOMBE, 100,000 + 0. It is also the line flagged to stand out, which
    // the form shows in red.
    EXPECT_DOUBLE_EQ(b.lines()[2].contribuye, 100000);
    EXPECT_TRUE(b.lines()[2].marcar);
    std::optional<DueDateRequest> asked;
    // Keeps a copy of what the save asks the dialog, then answers as usual, so that the numbers
    // offered to the clerk can be compared with those written.
    auto dialog = [&](const DueDateRequest& r) {
        asked = r;
        return accept(r);
    };
    ASSERT_EQ(b.guardar("2015", xbase::Date::fromYmd(2015, 3, 10), dialog),
              IndividualBilling::Save::Saved);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->caption, "010100020002000");
    EXPECT_EQ(asked->cuotas, 3);
    EXPECT_EQ(asked->numero, "IP000042");
    EXPECT_EQ(asked->comproba, "IP000108");
    EXPECT_EQ(b.arrfecuotas()[2], "12/04/2015");
    auto rows = dbfRows(data() / "IPTRAIDC.DBF",
                        {"APU_DIR", "NUMERO", "COMPROBA", "TIPO", "MONTO", "CODCON", "TIPO_COMP",
                         "ORIGEN", "CONTA_CONT", "PRDOPAGO", "IN_PRC"});
    // The row put in for A0009 comes first, followed by the three instalments, so index 1 is the
    // first instalment with its 34,000.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1],
              "APU_DIR=A0002|NUMERO=IP000042|COMPROBA=IP000108|TIPO=FC|MONTO=34000.0|"
              "CODCON=IMPRE|TIPO_COMP=NC|ORIGEN=Predial|CONTA_CONT=41050501|PRDOPAGO=2015|"
              "IN_PRC=INPRC-IMPRE");
    // Handed over and emptied.
    EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
    // A bill that was handed over leaves no payer row behind, in contrast to a stopped save.
    EXPECT_EQ(visible("IPDIR.DBF"), 0u);
    bool integrated = false;
    for (const auto& m : ui.messages()) integrated |= m.text == "Movimiento Integrado";
    EXPECT_TRUE(integrated);
    // Each instalment with its income line, in the month file and in the balance file.
    EXPECT_EQ(
        dbfRows(data() / "TRACON03.DBF", {"CODIGO", "MONTO"}),
        (std::vector<std::string>{"CODIGO=13050501|MONTO=34000", "CODIGO=41050501|MONTO=-34000",
                                  "CODIGO=13050501|MONTO=33000", "CODIGO=41050501|MONTO=-33000",
                                  "CODIGO=13050501|MONTO=33000", "CODIGO=41050501|MONTO=-33000"}));
    // The three instalments add up in the balance: 34,000 + 33,000 + 33,000 = 100,000. Credits are
    // kept with a minus sign, like the income lines in the month file. The rows are searched for,
    // so their order does not matter.
    auto balances = dbfRows(data() / "DAACON03.DBF", {"CODIGO", "DEBITOS", "CREDITOS"});
    EXPECT_NE(std::find(balances.begin(), balances.end(),
                        "CODIGO=13050501|DEBITOS=100000.0|CREDITOS=0.0"),
              balances.end());
    EXPECT_NE(std::find(balances.begin(), balances.end(),
                        "CODIGO=41050501|DEBITOS=0.0|CREDITOS=-100000.0"),
              balances.end());
}

// The screen: the property typed, its lines in the grid with the label lines marked, "Guardar".
TEST_F(Individual, ScreenBillsTheProperty) {
    desk::ScreenRegistry screens;
    // The last member is the hook that is handed the dialogs. It can stay empty here because the
    // due dates come from the form's own callback and no dialog opens.
    classlib::ui::Services services{program, ui, screens, {}};
    billing::ui::FrmMvmtos w(services);
    screens.add("frmmvmtos", &w);
    // The widgets are found by their object names, so renaming one in the form breaks these tests.
    // A name that is not found gives null, which the check below catches before it is used.
    auto* year = w.findChild<QLineEdit*>("Text1");
    auto* box = w.findChild<QLineEdit*>("Idcf41");
    auto* grid = w.findChild<QTableWidget*>("Grid1");
    auto* guardar = w.findChild<QPushButton*>("Guardar");
    ASSERT_TRUE(year && box && grid && guardar);
    EXPECT_FALSE(guardar->isEnabled());
    year->setText("2015");
    box->setText("010100010001000");
    w.validateProperty();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(0, 2)->text(), "$100,000");
    // Row 2 is the label line, in red on a grey ground; the concept line in row 0 keeps black
    // text.
    EXPECT_EQ(grid->item(2, 1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(grid->item(2, 1)->background().color(), QColor(236, 233, 216));
    EXPECT_EQ(grid->item(0, 1)->foreground().color(), QColor(0, 0, 0));
    EXPECT_TRUE(guardar->isEnabled());
    // Has to be set before the click, as it takes the place of the instalments dialog.
    w.dueDates = accept;
    guardar->click();
    EXPECT_FALSE(guardar->isEnabled());
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 1u);
    // Billed now: picking it again is refused and the box is cleared.
    box->setText("010100010001000");
    w.validateProperty();
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(ui.messages().back().text, "El predio 010100010001000 ya fue liquidado, en este año");
}

// F4 in the property box opens the register's look-up: its six columns, the search box
// moving the list as the clerk types, FILTRAR by surname, and the choice liquidated.
TEST_F(Individual, F4OpensThePropertyLookUpAndItsChoiceIsLiquidated) {
    {
        // Record 4 is A0004, the fourth property the fixture adds. It becomes the only one with
        // this surname, so the filter below leaves a single row.
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        t->put(4, t->fieldIndex("apellidos"), xbase::Value("RUIZ LOPEZ"));
    }
    desk::ScreenRegistry screens;
    bool opened = false;
    // The hook receives the dialog in place of a clerk and works it from inside the key press. A
    // failed ASSERT in it leaves only the hook, which is why the opened flag is checked again
    // afterwards.
    classlib::ui::Services services{
        program, ui, screens, [&](QDialog& d) {
            auto* f4 = qobject_cast<classlib::ui::FrmF4Predios*>(&d);
            ASSERT_NE(f4, nullptr);
            opened = true;
            auto* h = f4->grid()->model();
            QStringList heads;
            for (int c = 0; c < h->columnCount(); ++c)
                heads << h->headerData(c, Qt::Horizontal).toString();
            EXPECT_EQ(heads, (QStringList{"Código del Predio", "Apellidos", "Nombres",
                                          "No. Identificación", "Cuenta", "Direccion"}));
            EXPECT_EQ(f4->focusWidget(), f4->searchBox());
            // Typed key by key, because the list follows the typing: the account A0002 moves the
            // current row to its property without filtering the list.
            classlib::testing::type(f4->searchBox(), "A0002");
            EXPECT_EQ(f4->list().row(size_t(f4->current())).codpre, "010100020002000");
            f4->searchBox()->setText("RUIZ");
            f4->filtrar();
            ASSERT_EQ(f4->list().size(), 1u);
            f4->aceptar();
        }};
    billing::ui::FrmMvmtos w(services);
    screens.add("frmmvmtos", &w);
    w.findChild<QLineEdit*>("Text1")->setText("2015");
    auto* box = w.findChild<QLineEdit*>("Idcf41");
    classlib::testing::press(box, Qt::Key_F4);
    EXPECT_TRUE(opened);
    // The choice is A0004 with its thirteen instalments. It still fills the grid and enables
    // "Guardar", because that limit is checked only when saving.
    EXPECT_EQ(box->text().trimmed(), "010100040004000");
    EXPECT_EQ(w.findChild<QTableWidget*>("Grid1")->rowCount(), 3);
    EXPECT_TRUE(w.findChild<QPushButton*>("Guardar")->isEnabled());
}

// A refused code is not a checked one: after "no tiene avaluo" the year is corrected and
// leaving the box by Tab liquidates the same property; nothing of a refused property stays.
TEST_F(Individual, TheSamePropertyIsLiquidatedAgainAfterARefusal) {
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
    billing::ui::FrmMvmtos w(services);
    screens.add("frmmvmtos", &w);
    // Leaving a box is noticed through focus events, which Qt delivers only in an active window.
    // The pending events have to run before the window counts as active.
    w.show();
    w.activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(w.isActiveWindow());
    auto* year = w.findChild<QLineEdit*>("Text1");
    auto* box = w.findChild<QLineEdit*>("Idcf41");
    auto* grid = w.findChild<QTableWidget*>("Grid1");
    auto* guardar = w.findChild<QPushButton*>("Guardar");
    auto* cuenta = w.findChild<QLabel*>("lbl1");
    year->setText("2015");
    box->setFocus();
    classlib::testing::type(box, "010100010001000");
    classlib::testing::press(box, Qt::Key_Tab);
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(cuenta->text(), "A0001");
    // Another property, in a year without a value: refused, and the first one is gone.
    std::string shownAtRefusal = "?";
    // Records the account label at the moment the message appears, which shows that the old
    // property is gone before the clerk reads the refusal and not just afterwards. The starting
    // "?" tells a cleared label from a message that did not come.
    ui.onMessage = [&](const desk::Message&) { shownAtRefusal = cuenta->text().toStdString(); };
    year->setText("2013");
    box->setFocus();
    box->setText("010100020002000");
    classlib::testing::press(box, Qt::Key_Tab);
    // The hook refers to local variables of this test, so it is taken off as soon as it has done
    // its work.
    ui.onMessage = nullptr;
    EXPECT_EQ(ui.messages().back().text,
              "El predio 010100020002000 no tiene avaluo para el año 2013");
    EXPECT_EQ(shownAtRefusal, "");
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_FALSE(guardar->isEnabled());
    // On the way to the year box the same refusal is not shown again.
    const size_t refusals = ui.messages().size();
    // The clerk has to pass through the property box to reach the year. The refused code is
    // unchanged there, so leaving it must not raise the same message again.
    box->setFocus();
    year->setFocus();
    EXPECT_EQ(ui.messages().size(), refusals);
    year->setText("2015");
    box->setFocus();
    // The code is the same as at the refusal and only the year differs, which has to be enough for
    // the property to be worked out anew.
    classlib::testing::press(box, Qt::Key_Tab);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_TRUE(guardar->isEnabled());
    EXPECT_EQ(cuenta->text(), "A0002");
    // Leaving again with nothing changed does not liquidate twice.
    const size_t said = ui.messages().size();
    box->setFocus();
    classlib::testing::press(box, Qt::Key_Tab);
    EXPECT_EQ(ui.messages().size(), said);
}

// Esc in a due-date box of the instalments dialog closes it without copying: nothing billed.
TEST_F(Individual, EscInTheInstalmentsDialogClosesItWithoutBilling) {
    desk::ScreenRegistry screens;
    // Neither of Qt's two dialog results, which are 0 and 1, so a hook that did not run cannot
    // pass for a rejected dialog.
    int result = -1;
    // No due-date callback is set on the form in this test, so the save opens the real dialog and
    // this hook presses Esc in its first date box.
    classlib::ui::Services services{program, ui, screens, [&](QDialog& d) {
                                        auto* due = d.findChild<QLineEdit*>("cajab1");
                                        ASSERT_NE(due, nullptr);
                                        classlib::testing::press(due, Qt::Key_Escape);
                                        result = d.result();
                                    }};
    billing::ui::FrmMvmtos w(services);
    screens.add("frmmvmtos", &w);
    w.findChild<QLineEdit*>("Text1")->setText("2015");
    w.findChild<QLineEdit*>("Idcf41")->setText("010100010001000");
    w.validateProperty();
    w.guardar();
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(visible("IPTRAIDC.DBF"), 0u);
}

}  // namespace
}  // namespace billing::testing
