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
using ::posting::NumberingScan;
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
            // What never counts: other years' rows, certificates, anything not "IP" + six digits.
            addLedger("A0003", "FC", "IP000900", "IP000950", xbase::Date::fromYmd(2014, 5, 1),
                      2014);
            addLedger("A0004", "CA", "PZ000999", "PZ000999", d, 2015);
            addLedger("A0005", "FC", "IP9", "XP000107", d, 2015);
        }
        if (c.floors) setConsec("2015", c.floors->first, c.floors->second);
        ui.clear();
        if (c.answer) ui.answer(*c.answer);
        auto p = proposeNumbers(program, scanOf(program, NumberingScan::Individual));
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
    ASSERT_TRUE(proposeNumbers(program, scanOf(program, NumberingScan::Individual)));
    auto rows = dbfRows(data() / "IPCONSEC.DBF", {"PERIODO", "NUMFC", "NUMNC", "NUMIN"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "PERIODO=2015|NUMFC=IP000001|NUMNC=IP000001|NUMIN=IP000001");
}

TEST_F(Numbering, QuestionTexts) {
    auto d = xbase::Date::fromYmd(2015, 2, 1);
    addLedger("A0001", "FC", "IP000041", "IP000107", d, 2015);
    setConsec("2015", "IP000500", "IP000900");
    ui.answer(shell::Answer::Yes);
    proposeNumbers(program, scanOf(program, NumberingScan::Individual));
    EXPECT_EQ(ui.messages().at(0).text,
              "Se han modificado las secuencias del número de factura y comprobante \nAhora las "
              "secuencias comenzarán así: \nNo. Factura : IP000500 y No. Comprobante :IP000900\n"
              "¿Desea continuar?");
}

// Each caller scans its own rows: a voided number emitted in the working year counts for
// individual billing, not for billing by ranges (it has no tax year).
TEST_F(Numbering, ScansPerCaller) {
    auto d = xbase::Date::fromYmd(2015, 2, 1);
    addLedger("A0001", "FC", "IP000042", "IP000070", d, 2015);
    addLedger("ANULA", "FC", "IP000043", "IP000071", d, 0);
    addLedger("A0001", "CA", "IP000042", "IP000080", d, 2015, "IMPRE", -5, "", "IN");
    addLedger("A0009", "FC", "IP000100", "IP000200", xbase::Date::fromYmd(2014, 2, 1), 2014);
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    auto ind = scanLedger(*ledger, scanOf(program, NumberingScan::Individual));
    EXPECT_EQ(ind.bill, 43);
    EXPECT_EQ(ind.voucher, 80);
    auto ran = scanLedger(*ledger, scanOf(program, NumberingScan::Ranges));
    EXPECT_EQ(ran.bill, 42);
    EXPECT_EQ(ran.voucher, 80);
    auto imp = scanLedger(*ledger, scanOf(program, NumberingScan::Import));
    EXPECT_EQ(imp.bill, 100);
    EXPECT_EQ(imp.voucher, 200);
    auto voi = scanLedger(*ledger, scanOf(program, NumberingScan::Voiding));
    EXPECT_EQ(voi.bill, 42);
    EXPECT_EQ(voi.voucher, 80);
}

// Past IP999999 nothing is handed out: the caller stops with the message.
TEST_F(Numbering, ExhaustedNumbersStop) {
    addLedger("A0001", "FC", "IP999999", "IP000107", xbase::Date::fromYmd(2015, 2, 1), 2015);
    EXPECT_FALSE(proposeNumbers(program, scanOf(program, NumberingScan::Individual)));
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].icon, shell::Icon::Stop);
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    NumberingLock lock(data(), "2015");
    EXPECT_THROW(confirmNumbers(lock, *ledger, scanOf(program, NumberingScan::Individual),
                                {"IP000001", "IP000001"}),
                 shell::NumberingExhausted);
    EXPECT_EQ(nextNumber("IP000041"), "IP000042");
}

// Under the lock the scan runs again; the larger of the proposal and the scan's next is used.
TEST_F(Numbering, ConfirmTakesTheLarger) {
    auto d = xbase::Date::fromYmd(2015, 2, 1);
    addLedger("A0001", "FC", "IP000041", "IP000107", d, 2015);
    auto spec = scanOf(program, NumberingScan::Individual);
    auto p = proposeNumbers(program, spec);
    ASSERT_TRUE(p);
    addLedger("A0002", "FC", "IP000042", "IP000108", d, 2015);  // another workstation meanwhile
    NumberingLock lock(data(), "2015");
    ASSERT_TRUE(lock.held());
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    auto c = confirmNumbers(lock, *ledger, spec, *p);
    EXPECT_EQ(c.bill, "IP000043");
    EXPECT_EQ(c.voucher, "IP000109");
    auto floor = confirmNumbers(lock, *ledger, spec, {"IP000500", "IP000600"});
    EXPECT_EQ(floor.bill, "IP000500");
    EXPECT_EQ(floor.voucher, "IP000600");
}

// The lock: the year's row when it exists, the table while it does not; a second holder waits.
TEST_F(Numbering, LockIsTheYearsRowOrTheTable) {
    {
        NumberingLock a(data(), "2015");  // no row: the table
        ASSERT_TRUE(a.held());
        xbase::LockPolicy once;
        once.retries = 0;
        NumberingLock b(data(), "2015", once);
        EXPECT_FALSE(b.held());
    }
    setConsec("2015", "IP000001", "IP000001");
    setConsec("2016", "IP000001", "IP000001");
    NumberingLock a(data(), "2015");
    ASSERT_TRUE(a.held());
    xbase::LockPolicy once;
    once.retries = 0;
    NumberingLock other(data(), "2016", once);  // another year's row is free
    EXPECT_TRUE(other.held());
    NumberingLock same(data(), "2015", once);
    EXPECT_FALSE(same.held());
    a.release();
    NumberingLock after(data(), "2015", once);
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
