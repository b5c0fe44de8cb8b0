// Shared use as the other workstations see it: recovery of a dead commit when a table kept open
// is locked, the system field of 0x30 tables kept out of the field list.

#include <gtest/gtest.h>

#include <fstream>

#include "table_support.h"
#include "transaction_support.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using tabletest::TempDir;

namespace {

std::filesystem::path twoRows(const TempDir& dir) {
    auto p = dir / "IPSALDO.DBF";
    auto t = Table::create(p, {makeField("CODIGO", 'C', 8), makeField("SALDO", 'N', 10, 2)});
    t->append({Value("A"), Value(10.0)});
    t->append({Value("B"), Value(20.0)});
    return p;
}

TEST(SharedUse, ALockUndoesADeadCommitUnderATableKeptOpen) {
    TempDir dir;
    auto p = twoRows(dir);
    auto reader = Table::open(p);
    ASSERT_EQ(reader->get(1, 1).num(), 10.0);
    {
        // Another workstation dies with its commit written to the table but not finished.
        txntest::StoppedChild child(
            [&] {
                auto t = Table::open(p);
                Transaction txn;
                txn.add(*t);
                t->put(1, 1, Value(99.0));
                t->put(2, 1, Value(99.0));
                txn.commit();
            },
            Transaction::Step::Applied);
        ASSERT_TRUE(child.stopped());
        child.kill();
    }
    ASSERT_FALSE(txntest::journals(dir.path()).empty());
    ASSERT_TRUE(reader->lockRecord(2));
    EXPECT_TRUE(txntest::journals(dir.path()).empty());
    EXPECT_EQ(reader->get(1, 1).num(), 10.0);
    EXPECT_EQ(reader->get(2, 1).num(), 20.0);
}

// A 0x30 table written by another program with its null flags, the system field last.
TEST(SharedUse, TheNullFlagsFieldIsNotListedAndKeepsItsBytes) {
    TempDir dir;
    auto p = dir / "IPNULL.DBF";
    Table::create(p, {makeField("CODIGO", 'C', 5), makeField("NULOS", 'C', 1)})
        ->append({Value("A"), Value("x")});
    {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        char d[32] = "_NullFlags";
        f.seekp(32 + 32);
        f.write(d, 11);
        f.seekp(32 + 32 + 11);
        f.put('0');
        f.seekp(32 + 32 + 18);
        f.put(0x05);
        f.seekp(32 + 32 + 32 + 1 + 263 + 1 + 5);
        f.put('\0');
    }
    {
        auto t = Table::open(p, OpenMode::Exclusive);
        ASSERT_EQ(t->fieldCount(), 1);
        EXPECT_EQ(t->fields().size(), 1u);
        EXPECT_EQ(t->fieldIndex("_NullFlags"), -1);
        EXPECT_EQ(t->getRow(1).size(), 1u);
        t->append({Value("B")});
        t->addFields({makeField("NUEVO", 'N', 3)});
        EXPECT_EQ(t->fieldCount(), 2);
        t->put(2, 1, Value(7));
        t->pack();
    }
    auto t = Table::open(p);
    ASSERT_EQ(t->fieldCount(), 2);
    EXPECT_EQ(t->get(1, 0).str(), "A    ");
    EXPECT_EQ(t->get(2, 1).num(), 7);
    std::string raw = t->rawRecord(2);
    ASSERT_EQ(raw.size(), 1u + 5 + 3 + 1);
    EXPECT_EQ(raw.back(), '\0');  // still the null flags, last
}

}  // namespace
