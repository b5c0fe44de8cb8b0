// The family's lock bytes, as another program of the family sees them: a probe process of its
// own (lock_probe_child, plain fcntl) looks at each byte while this process holds its locks.

#include <gtest/gtest.h>

#include <cstdio>

#include "table_support.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using tabletest::TempDir;

namespace {

std::string probe(const std::filesystem::path& file, uint64_t off, uint64_t len = 1,
                  bool shared = false) {
    char args[64];
    std::snprintf(args, sizeof args, " %llu %llu", static_cast<unsigned long long>(off),
                  static_cast<unsigned long long>(len));
    std::string out = tabletest::run(std::string(IP_TEST_BINARY_DIR) + "/lock_probe_child '" +
                                     file.string() + "'" + args + (shared ? " shared" : ""));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

struct Scheme {
    const char* name;
    bool tags;
    uint64_t header;
    uint64_t tableFrom;
    uint64_t tableLength;
};

// The record's byte: counted down from the header with tags, up past the data without.
uint64_t rowByte(const Scheme& s, Table& t, uint32_t recno) {
    if (s.tags) return s.header - recno;
    return s.header + 32 + 32 * uint64_t(t.fieldCount()) + 1 + 263 +
           uint64_t(recno - 1) * uint64_t(t.recordLength());
}

class FamilyLocks : public ::testing::TestWithParam<Scheme> {
  protected:
    std::unique_ptr<Table> openTable() {
        auto p = dir / "IPTRAIDC.DBF";
        {
            auto t = Table::create(p, {makeField("CODIGO", 'C', 12), makeField("NUM", 'N', 6)});
            for (int i = 1; i <= 5; ++i) t->append({Value("r" + std::to_string(i)), Value(i)});
            if (GetParam().tags) createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
        }
        path = p;
        return Table::open(p, OpenMode::Shared);
    }
    TempDir dir;
    std::filesystem::path path;
};

TEST_P(FamilyLocks, RowTableAndHeaderBytesAreTheFamilys) {
    const Scheme& s = GetParam();
    auto t = openTable();
    ASSERT_EQ(t->indexes() != nullptr, s.tags);

    // One row: its byte alone.
    ASSERT_TRUE(t->lockRecord(3));
    EXPECT_EQ(probe(path, rowByte(s, *t, 3)), "locked");
    EXPECT_EQ(probe(path, rowByte(s, *t, 2)), "free");
    EXPECT_EQ(probe(path, rowByte(s, *t, 4)), "free");
    EXPECT_EQ(probe(path, s.header), "free");
    t->unlockRecord(3);
    EXPECT_EQ(probe(path, rowByte(s, *t, 3)), "free");

    // The table: its whole range, both ends, and nothing just outside it but the header byte.
    ASSERT_TRUE(t->lockTable());
    EXPECT_EQ(probe(path, s.tableFrom), "locked");
    EXPECT_EQ(probe(path, s.tableFrom + s.tableLength - 1), "locked");
    EXPECT_EQ(probe(path, s.tableFrom - 1), s.tags ? "free" : "locked");  // the header below
    EXPECT_EQ(probe(path, rowByte(s, *t, 5)), "locked");
    EXPECT_EQ(probe(path, s.header), "locked");
    t->unlockTable();
    EXPECT_EQ(probe(path, s.tableFrom, s.tableLength), "free");
    EXPECT_EQ(probe(path, s.header), "free");

    // The open marker: shared while the table is open shared.
    EXPECT_EQ(probe(path, 0x7FFFFFFF, 1, true), "free");
    EXPECT_EQ(probe(path, 0x7FFFFFFF), "locked");
}

// Rows locked one by one keep their locks when a table lock taken over them is let go.
TEST_P(FamilyLocks, LettingGoOfTheTableKeepsTheRowsLockedOneByOne) {
    const Scheme& s = GetParam();
    auto t = openTable();
    ASSERT_TRUE(t->lockRecord(2));
    ASSERT_TRUE(t->lockRecord(4));
    ASSERT_TRUE(t->lockTable());
    t->unlockTable();
    EXPECT_EQ(probe(path, rowByte(s, *t, 2)), "locked");
    EXPECT_EQ(probe(path, rowByte(s, *t, 4)), "locked");
    EXPECT_EQ(probe(path, rowByte(s, *t, 3)), "free");
    EXPECT_EQ(probe(path, rowByte(s, *t, 5)), "free");
    EXPECT_EQ(probe(path, s.header), "free");
}

// The header byte and the new row's byte: no other program appends over the pending row, nor
// takes its table lock between the transaction's appends.
TEST_P(FamilyLocks, AnAppendInATransactionHoldsTheHeaderByteUntilTheEnd) {
    const Scheme& s = GetParam();
    auto t = openTable();
    {
        Transaction txn;
        txn.add(*t);
        t->append({Value("nuevo"), Value(6)});
        EXPECT_EQ(probe(path, s.header), "locked");
        EXPECT_EQ(probe(path, rowByte(s, *t, 6)), "locked");
        ASSERT_TRUE(t->lockTable());
        t->unlockTable();
        EXPECT_EQ(probe(path, rowByte(s, *t, 6)), "locked");
        EXPECT_EQ(probe(path, s.tableFrom, s.tableLength), "locked");
        // The index's byte is taken for the commit alone: readers of the tags are not held up
        // by the transaction, whose writes are its own until then.
        if (s.tags) {
            EXPECT_EQ(probe(dir / "IPTRAIDC.CDX", 0x7FFFFFFE), "free");
        }
        txn.commit();
    }
    EXPECT_EQ(probe(path, s.header), "free");
    EXPECT_EQ(probe(path, s.tableFrom, s.tableLength), "free");
    if (s.tags) {
        EXPECT_EQ(probe(dir / "IPTRAIDC.CDX", 0x7FFFFFFE), "free");
    }
    EXPECT_EQ(t->recordCount(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, FamilyLocks,
    ::testing::Values(Scheme{"WithTags", true, 0x7FFFFFFE, 0x77FFFFFF, 0x07FFFFFF},
                      Scheme{"WithoutTags", false, 0x40000000, 0x40000001, 0x3FFFFFFD}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableNames, ATableNamedWithoutItsExtensionIsItsDbf) {
    TempDir dir;
    Table::create(dir / "IPMAE.DBF", {makeField("CODIGO", 'C', 5)})->append({Value("A")});
    auto t = Table::open(dir / "ipmae");
    EXPECT_EQ(t->path().filename(), "IPMAE.DBF");
    EXPECT_EQ(t->recordCount(), 1u);
}

}  // namespace
