// Payment vouchers: the income voucher from the year's counter, the accounting note after the
// folder's highest, their questions, and the voucher fixed under the numbering lock.
#include <gtest/gtest.h>

#include "billing/billing_support.h"
#include "posting/numbering.h"
#include "shell/funciones.h"
#include "templates/table_access.h"

namespace billing::testing {
namespace {

using ::posting::VoucherSequence;

class Vouchers : public BillingFolder {
  protected:
    void SetUp() override {
        BillingFolder::SetUp();
        program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
        program.set("g_periodo", std::string("2015"));
    }
    void counters(const std::string& numin, const std::string& numnc) {
        setConsec("2015", "IP000001", numnc);
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        t->put(t->recordCount(), t->fieldIndex("numin"), xbase::Value(numin));
    }
    std::optional<std::string> propose(VoucherSequence s) {
        return posting::proposeVoucher(program, s, posting::scanOf(program));
    }
    std::string counter(const std::string& field) {
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        return templates::trimmed(t->get(1, t->fieldIndex(field)).str());
    }
};

const std::string kChanged =
    "Se han modificado las secuencia del número de comprobante \nAhora "
    "las secuencia comenzará así: \n No. Comprobante :";
const std::string kStart = "No se han definido los numeros iniciales de los consecutivos";

TEST_F(Vouchers, ProposalTable) {
    struct Case {
        const char* name;
        VoucherSequence seq;
        std::string highestNc, highestIn;  // in the ledger, empty for none
        std::optional<std::pair<std::string, std::string>> counters;  // numin, numnc
        std::optional<shell::Answer> answer;
        std::string question;  // beginning, empty for none
        std::optional<std::string> expect;
    };
    auto N = VoucherSequence::Note;
    auto I = VoucherSequence::Income;
    const std::vector<Case> cases = {
        {"income from numin whatever the notes",
         I,
         "IP000900",
         "",
         {{"IP000057", "IP000001"}},
         {},
         "",
         "IP000057"},
        {"an income voucher above numin floors it",
         I,
         "",
         "IP000070",
         {{"IP000057", "IP000001"}},
         {},
         "",
         "IP000071"},
        {"note after the highest, numnc below",
         N,
         "IP000123",
         "",
         {{"IP000001", "IP000120"}},
         {},
         "",
         "IP000124"},
        {"numnc equal asks, Yes",
         N,
         "IP000123",
         "",
         {{"IP000001", "IP000124"}},
         shell::Answer::Yes,
         kChanged,
         "IP000124"},
        {"numnc equal asks, No",
         N,
         "IP000123",
         "",
         {{"IP000001", "IP000124"}},
         shell::Answer::No,
         kChanged,
         "IP000124"},
        {"numnc above, Yes",
         N,
         "IP000123",
         "",
         {{"IP000001", "IP000200"}},
         shell::Answer::Yes,
         kChanged + "IP000200",
         "IP000200"},
        {"numnc above, No",
         N,
         "IP000123",
         "",
         {{"IP000001", "IP000200"}},
         shell::Answer::No,
         kChanged + "IP000200",
         "IP000124"},
        {"no note yet: numnc", N, "", "IP000500", {{"IP000001", "IP000077"}}, {}, "", "IP000077"},
        {"no row: Yes starts", I, "", "", std::nullopt, shell::Answer::Yes, kStart, "IP000001"},
        {"no row: No gives none", N, "", "", std::nullopt, shell::Answer::No, kStart, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xbase::Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive)->zap();
        xbase::Table::open(data() / "IPCONSEC.DBF", xbase::OpenMode::Exclusive)->zap();
        // A note of the previous year counts; certificates never do.
        auto d = xbase::Date::fromYmd(2014, 12, 1);
        if (!c.highestNc.empty()) addLedger("A0001", "FC", "IP000001", c.highestNc, d, 2014);
        if (!c.highestIn.empty())
            addLedger("A0002", "CA", "IP000001", c.highestIn, d, 2014, "IMPRE", -1, "", "IN");
        addLedger("A0003", "CA", "PZ999999", "PZ999999", d, 2015, "IMPRE", -1, "", "IN");
        if (c.counters) counters(c.counters->first, c.counters->second);
        ui.clear();
        if (c.answer) ui.answer(*c.answer);
        auto v = propose(c.seq);
        auto m = ui.messages();
        if (c.question.empty()) {
            EXPECT_TRUE(m.empty());
        } else {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].text.rfind(c.question, 0), 0u) << m[0].text;
            EXPECT_EQ(m[0].buttons, shell::Buttons::YesNo);
        }
        EXPECT_EQ(v, c.expect);
    }
}

TEST_F(Vouchers, FixedUnderTheLockAndTheCounterMovedPast) {
    counters("IP000057", "IP000001");
    auto ledger = xbase::Table::open(data() / "IPTRAIDC.DBF");
    auto spec = posting::scanOf(program);
    {
        // Another workstation stored IP000057 meanwhile: the next one is given.
        addLedger("A0002", "CA", "IP000001", "IP000057", xbase::Date::fromYmd(2015, 3, 1), 2015,
                  "IMPRE", -1, "", "IN");
        posting::NumberingLock lock(data());
        auto f = posting::confirmVoucher(lock, *ledger, VoucherSequence::Income, "IP000057", spec);
        EXPECT_EQ(f.voucher, "IP000058");
        EXPECT_EQ(f.after, "IP000059");
        posting::advanceVoucher(lock, VoucherSequence::Income, spec, f);
    }
    EXPECT_EQ(counter("numin"), "IP000059");
    {
        // A proposal above everything stands (a jump the user accepted).
        posting::NumberingLock lock(data());
        auto f = posting::confirmVoucher(lock, *ledger, VoucherSequence::Income, "IP000300", spec);
        EXPECT_EQ(f.voucher, "IP000300");
        // The last number has no next: nothing to give.
        EXPECT_THROW(
            posting::confirmVoucher(lock, *ledger, VoucherSequence::Income, "IP999999", spec),
            shell::NumberingExhausted);
    }
    posting::NumberingLock lock(data());
    lock.release();
    EXPECT_THROW(posting::confirmVoucher(lock, *ledger, VoucherSequence::Note, "IP000001", spec),
                 std::logic_error);
}

}  // namespace
}  // namespace billing::testing
