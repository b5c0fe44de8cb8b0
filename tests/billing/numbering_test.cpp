// Bill and voucher numbering: the scan, the floors and their questions, the start question, the
// numbers that count, and two workstations numbering at once.

#include <gtest/gtest.h>

#include <set>

#include "billing_support.h"
#include "posting/numbering.h"
#include "shell/funciones.h"

namespace billing::testing {
namespace {

using ::posting::confirmNumbers;
using ::posting::nextNumber;
using ::posting::NumberingLock;
using ::posting::proposeNumbers;
using ::posting::scanLedger;
using ::posting::scanOf;

class Numbering : public BillingFolder {
  protected:
    void SetUp() override {
        BillingFolder::SetUp();
        program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
        program.set("g_periodo", std::string("2015"));
    }
};

const std::string kBoth = "Se han modificado las secuencias del número de factura y comprobante ";
const std::string kBill = "Se ha modificado la secuencia del número de factura";
const std::string kVoucher = "Se ha modificado la secuencia del número de comprobante";
const std::string kStart = "No se han definido los numeros iniciales de los consecutivos";

TEST_F(Numbering, TableOfCases) {
    struct Case {
        const char* name;
        bool ledger;  // IP000041 / IP000107 in the scan
        std::optional<std::pair<std::string, std::string>> floors;
        std::optional<shell::Answer> answer;
        std::string question;  // the beginning of the question asked, empty for none
        std::optional<std::pair<std::string, std::string>> expect;
    };
    const std::vector<Case> cases = {
        {"floors below: no question",
         true,
         {{"IP000010", "IP000050"}},
         {},
         "",
         {{"IP000042", "IP000108"}}},
        {"bill floor above",
         true,
         {{"IP000500", "IP000050"}},
         shell::Answer::Yes,
         kBill,
         {{"IP000500", "IP000108"}}},
        {"voucher floor above",
         true,
         {{"IP000010", "IP000900"}},
         shell::Answer::Yes,
         kVoucher,
         {{"IP000042", "IP000900"}}},
        {"a floor equal to the next number asks",
         true,
         {{"IP000042", "IP000050"}},
         shell::Answer::Yes,
         kBill,
         {{"IP000042", "IP000108"}}},
        {"both floors above",
         true,
         {{"IP000500", "IP000900"}},
         shell::Answer::Yes,
         kBoth,
         {{"IP000500", "IP000900"}}},
        {"No to a floor question stops",
         true,
         {{"IP000500", "IP000050"}},
         shell::Answer::No,
         kBill,
         std::nullopt},
        {"empty scan takes the floors",
         false,
         {{"IP000200", "IP000300"}},
         {},
         "",
         {{"IP000200", "IP000300"}}},
        {"empty scan, no row: Yes starts at IP000001",
         false,
         std::nullopt,
         shell::Answer::Yes,
         kStart,
         {{"IP000001", "IP000001"}}},
        {"empty scan, no row: No stops", false, std::nullopt, shell::Answer::No, kStart,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xbase::Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive)->zap();
        xbase::Table::open(data() / "IPCONSEC.DBF", xbase::OpenMode::Exclusive)->zap();
        if (c.ledger) {
            auto d = xbase::Date::fromYmd(2015, 2, 1);
            addLedger("A0001", "FC", "IP000041", "IP000100", d, 2015);
            addLedger("A0002", "FC", "IP000040", "IP000107", d, 2015);
            // What never counts: certificates, anything not "IP" + six digits.
            addLedger("A0004", "CA", "PZ000999", "PZ000999", d, 2015);
            addLedger("A0005", "FC", "IP9", "XP000107", d, 2015);
        }
        if (c.floors) setConsec("2015", c.floors->first, c.floors->second);
        ui.clear();
        if (c.answer) ui.answer(*c.answer);
        auto p = proposeNumbers(program, scanOf(program));
        auto m = ui.messages();
        if (c.question.empty()) {
            EXPECT_TRUE(m.empty());
        } else {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].text.rfind(c.question, 0), 0u) << m[0].text;
            EXPECT_EQ(m[0].icon, shell::Icon::Information);
            EXPECT_EQ(m[0].buttons, shell::Buttons::YesNo);
            EXPECT_EQ(m[0].defaultButton, shell::Answer::Yes);
            EXPECT_EQ(m[0].title, shell::kTitle);
        }
        ASSERT_EQ(p.has_value(), c.expect.has_value());
        if (p) {
            EXPECT_EQ(p->bill, c.expect->first);
            EXPECT_EQ(p->voucher, c.expect->second);
        }
    }
    // The start question created the year's row.
    EXPECT_EQ(visible("IPCONSEC.DBF"), 0u);  // the last case answered No
    ui.answer(shell::Answer::Yes);
    ASSERT_TRUE(proposeNumbers(program, scanOf(program)));
    auto rows = dbfRows(data() / "IPCONSEC.DBF", {"PERIODO", "NUMFC", "NUMNC", "NUMIN"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "PERIODO=2015|NUMFC=IP000001|NUMNC=IP000001|NUMIN=IP000001");
}

TEST_F(Numbering, QuestionTexts) {
    auto d = xbase::Date::fromYmd(2015, 2, 1);
    addLedger("A0001", "FC", "IP000041", "IP000107", d, 2015);
    setConsec("2015", "IP000500", "IP000900");
    ui.answer(shell::Answer::Yes);
    proposeNumbers(program, scanOf(program));
    EXPECT_EQ(ui.messages().at(0).text,
              "Se han modificado las secuencias del número de factura y comprobante \nAhora las "
              "secuencias comenzarán así: \nNo. Factura : IP000500 y No. Comprobante :IP000900\n"
              "¿Desea continuar?");
}

// One scan for every caller: the numbers follow the highest ones any row of the folder carries,
// whatever its tax year, emission date, type or caller. Each case was a number given twice when
// each caller scanned rows of its own.
TEST_F(Numbering, EveryCallerContinuesAfterEveryNumberOfTheFolder) {
    const auto thisYear = xbase::Date::fromYmd(2015, 2, 1);
    struct Row {
        const char *account, *tipo, *numero, *comproba;
        xbase::Date emision;
        int prdopago;
        const char* tipoComp = "NC";
        bool deleted = false;
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        const char *bill, *voucher;
    } cases[] = {
        {"a late bill of an earlier tax year, then billing by ranges",
         {{"A0001", "FC", "IP000294", "IP000294", thisYear, 2015},
          {"A0002", "FC", "IP000295", "IP000295", thisYear, 2014}},
         "IP000296",
         "IP000296"},
        {"the opening-balance import, then individual billing",
         {{"A0001", "FC", "IP000294", "IP000294", thisYear, 2015},
          {"A0003", "FC", "IP000295", "IP000295", xbase::Date::fromYmd(2010, 1, 1), 2010}},
         "IP000296",
         "IP000296"},
        {"a voided number, then billing by ranges",
         {{"A0001", "FC", "IP000294", "IP000294", thisYear, 2015},
          {"ANULA", "FC", "IP000300", "IP000300", thisYear, 0}},
         "IP000301",
         "IP000301"},
        {"an income voucher and a certificate; rows reversed and stray texts do not count",
         {{"A0001", "FC", "IP000294", "IP000294", thisYear, 2015},
          {"A0001", "CA", "IP000294", "IP000410", thisYear, 2015, "IN"},
          {"A0004", "CA", "PZ000999", "PZ000999", thisYear, 2015, "IN"},
          {"A0005", "FC", "IP000500", "IP000500", thisYear, 2015, "NC", true},
          {"A0006", "FC", "IPABCDEF", "IP9", thisYear, 2015}},
         "IP000295",
         "IP000411"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xbase::Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive)->zap();
        for (const auto& r : c.rows) {
            addLedger(r.account, r.tipo, r.numero, r.comproba, r.emision, r.prdopago, "IMPRE", 0,
                      "", r.tipoComp);
            if (r.deleted) {
                auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
                t->setDeleted(t->recordCount(), true);
            }
        }
        // Whatever the working date and year.
        for (int year : {2015, 2014}) {
            program.set("g_fecha", xbase::Date::fromYmd(year, 3, 10));
            program.set("g_periodo", std::to_string(year));
            setConsec(std::to_string(year), "IP000001", "IP000001");
            ui.clear();
            auto p = proposeNumbers(program, scanOf(program));
            ASSERT_TRUE(p);
            EXPECT_TRUE(ui.messages().empty());
            EXPECT_EQ(p->bill, c.bill);
            EXPECT_EQ(p->voucher, c.voucher);
        }
        xbase::Table::open(data() / "IPCONSEC.DBF", xbase::OpenMode::Exclusive)->zap();
    }
}

// Past IP999999 nothing is handed out: the caller stops with the message.
TEST_F(Numbering, ExhaustedNumbersStop) {
    addLedger("A0001", "FC", "IP999999", "IP000107", xbase::Date::fromYmd(2015, 2, 1), 2015);
    EXPECT_FALSE(proposeNumbers(program, scanOf(program)));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].icon, shell::Icon::Stop);
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    NumberingLock lock(data());
    EXPECT_THROW(confirmNumbers(lock, *ledger, {"IP000001", "IP000001"}),
                 shell::NumberingExhausted);
    EXPECT_EQ(nextNumber("IP000041"), "IP000042");
}

// Under the lock the scan runs again; the larger of the proposal and the scan's next is used.
TEST_F(Numbering, ConfirmTakesTheLarger) {
    auto d = xbase::Date::fromYmd(2015, 2, 1);
    addLedger("A0001", "FC", "IP000041", "IP000107", d, 2015);
    auto spec = scanOf(program);
    auto p = proposeNumbers(program, spec);
    ASSERT_TRUE(p);
    addLedger("A0002", "FC", "IP000042", "IP000108", d, 2015);  // another workstation meanwhile
    NumberingLock lock(data());
    ASSERT_TRUE(lock.held());
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    auto c = confirmNumbers(lock, *ledger, *p);
    EXPECT_EQ(c.bill, "IP000043");
    EXPECT_EQ(c.voucher, "IP000109");
    auto floor = confirmNumbers(lock, *ledger, {"IP000500", "IP000600"});
    EXPECT_EQ(floor.bill, "IP000500");
    EXPECT_EQ(floor.voucher, "IP000600");
}

// The lock is the folder's, one for every working year: a second holder waits, whatever year.
TEST_F(Numbering, OneLockForTheWholeFolder) {
    xbase::LockPolicy once;
    once.retries = 0;
    {
        NumberingLock a(data());  // no row yet
        ASSERT_TRUE(a.held());
        NumberingLock b(data(), once);
        EXPECT_FALSE(b.held());
    }
    setConsec("2015", "IP000001", "IP000001");
    setConsec("2016", "IP000001", "IP000001");
    NumberingLock a(data());
    ASSERT_TRUE(a.held());
    NumberingLock other(data(), once);
    EXPECT_FALSE(other.held());
    a.release();
    NumberingLock after(data(), once);
    EXPECT_TRUE(after.held());
}

// Two workstations bill at once: every bill gets its own numbers.
TEST_F(Numbering, TwoProcessesNeverShareNumbers) {
    setConsec("2015", "IP000001", "IP000001");
    addLedger("A0000", "FC", "IP000001", "IP000001", xbase::Date::fromYmd(2015, 1, 2), 2015);
    std::string child = std::string(IP_TEST_BINARY_DIR) + "/numbering_child";
    std::string cmd = child + " '" + programDir.string() + "' VIG15 ";
    std::string both = "(" + cmd + "A 25 & " + cmd + "B 25 & wait)";
    int status = -1;
    capture(both, &status);
    EXPECT_EQ(status, 0);
    auto rows = dbfRows(data() / "IPTRAIDC.DBF", {"NUMERO", "COMPROBA"});
    ASSERT_EQ(rows.size(), 51u);
    std::set<std::string> bills, vouchers;
    for (const auto& r : rows) {
        bills.insert(r.substr(7, 8));
        vouchers.insert(r.substr(r.find("COMPROBA=") + 9, 8));
    }
    EXPECT_EQ(bills.size(), 51u);
    EXPECT_EQ(vouchers.size(), 51u);
    EXPECT_EQ(*bills.rbegin(), "IP000051");
}

}  // namespace
}  // namespace billing::testing
