// Shared use as the other workstations see it: recovery of a dead commit when a table kept open
// is locked, the system field of 0x30 tables kept out of the field list.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

#include "table_support.h"
#include "transaction_support.h"
#include "workarea_model.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/index/tree.h"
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

// IPTRAIDC with `n` rows "<prefix><i>", i, and a tag on CODIGO (12 characters).
std::filesystem::path taggedRows(const TempDir& dir, int n, const std::string& prefix) {
    auto p = dir / "IPTRAIDC.DBF";
    auto t = Table::create(p, {makeField("CODIGO", 'C', 12), makeField("NUM", 'N', 6)});
    for (int i = 0; i < n; ++i) t->append({Value(prefix + std::to_string(i)), Value(i)});
    createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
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

// A handle that keeps its tags cached sees the keys another process appended, and its change
// counter tells it so: the compound file's counter (big-endian, as the family's programs read it
// as a number) moved by one with every write.
TEST(SharedUse, AReaderKeepingTheTableOpenSeesAnotherProcesssNewKeys) {
    TempDir dir;
    auto p = taggedRows(dir, 20, "base");
    auto reader = Table::open(p);
    Order* tag = reader->indexes()->tag("CODIGO");
    ASSERT_NE(tag->seek(Value("base7"), false), 0u);
    EXPECT_EQ(tag->seek(Value("otro3"), false), 0u);
    auto counter = [&] {
        std::ifstream f(dir / "IPTRAIDC.CDX", std::ios::binary);
        unsigned char b[12];
        f.read(reinterpret_cast<char*>(b), 12);
        return uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | uint32_t(b[11]);
    };
    uint32_t before = counter();
    int status = 0;
    tabletest::run(
        std::string(IP_TEST_BINARY_DIR) + "/table_child append '" + p.string() + "' 5 otro",
        &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(counter() - before, 5u);  // one step a write
    EXPECT_EQ(tag->seek(Value("otro3"), false), 24u);
    uint32_t n = 0;
    for (uint32_t r = tag->first(); r; r = tag->next(r)) ++n;
    EXPECT_EQ(n, 25u);
    EXPECT_TRUE(checkIndexes(*reader).empty());
}

// A tag built by another program may not hold a row's key where this engine looks for it: the
// change is refused with an error naming the tag, which then waits for the reindex pass, and
// never holds the row twice.
TEST(SharedUse, AKeyThatIsNotThereToRemoveMarksTheTagForReindexing) {
    TempDir dir;
    auto p = dir / "IPTRAIDC.DBF";
    {
        auto t = Table::create(p, {makeField("CODIGO", 'C', 4), makeField("NUM", 'N', 6)});
        for (int i = 0; i < 5; ++i) t->append({Value("K" + std::to_string(i)), Value(i)});
        createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
        createStructuralIndex(*t).createTag("NUM", "NUM");
    }
    {
        // The row's bytes say "X2" while the tag still holds "K2" for it.
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(32 + 2 * 32 + 1 + 263 + 2 * 11 + 1);
        f.write("X2", 2);
    }
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
        auto t = Table::open(p, mode);
        try {
            t->putRow(3, {Value("Y2"), Value(77)});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("tag CODIGO"), std::string::npos) << e.what();
        }
        Order* codigo = t->indexes()->tag("CODIGO");
        EXPECT_THROW(codigo->seek(Value("Y2"), false), Error);
        // The other tag was kept current.
        EXPECT_EQ(t->indexes()->tag("NUM")->seek(Value(77), false), 3u);
        if (mode == OpenMode::Exclusive) {
            t->indexes()->reindex();
            EXPECT_EQ(codigo->seek(Value("Y2"), false), 3u);
            EXPECT_TRUE(checkIndexes(*t).empty());
        }
        t.reset();
        // Back as it was for the next round.
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(32 + 2 * 32 + 1 + 263 + 2 * 11 + 1);
        f.write("X2", 2);
    }
}

// Two workstations walk, seek and write through work areas kept open, at the same time; after
// each round each one's view (both orders, both directions, seeks, the count) equals a model
// read afresh from the file.
TEST(SharedUse, TwoProcessesWorkAreasAgreeWithTheModel) {
    TempDir dir;
    auto p = dir / "IPMODEL.DBF";
    {
        auto t = Table::create(p, {makeField("CODIGO", 'C', 6), makeField("NUM", 'N', 6)});
        for (int i = 0; i < 30; ++i) t->append({Value("B" + std::to_string(i % 12)), Value(i)});
        createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
    }
    const int kRounds = 10, kWrites = 20;
    tabletest::Child child("workarea_child", {dir.path().string(), "IPMODEL", "7",
                                              std::to_string(kRounds), std::to_string(kWrites)});
    TableContext ctx(dir.path());
    WorkArea& a = ctx.use("IPMODEL");
    std::mt19937 rng(11);
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kWrites; ++i) modeltest::randomWrite(a, rng, "P");
        ASSERT_EQ(child.line(), "wrote") << "round " << round;
        EXPECT_EQ(modeltest::checkView(a, p), "") << "round " << round;
        child.say("check");
        EXPECT_EQ(child.line(), "ok") << "round " << round;
        child.say("go on");
    }
    EXPECT_EQ(child.finish(), 0);
    EXPECT_TRUE(checkIndexes(a.table()).empty());
}

// A write outside a transaction is on the file before its lock is given back: a second process
// that takes the lock after it reads the new value.
TEST(SharedUse, AWriteIsSeenByAnotherProcessOnceItsLockIsReleased) {
    TempDir dir;
    auto p = twoRows(dir);
    TableContext ctx(dir.path());
    WorkArea& a = ctx.use("IPSALDO");
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(a.table().lockRecord(1));
        a.go(1);
        a.replace(1, Value(100.0 + i));
        a.table().unlockRecord(1);
        // The other process locks the row (waiting while it is held) and reads it at once.
        int status = 0;
        std::string out = tabletest::run(
            std::string(IP_TEST_BINARY_DIR) + "/table_child read '" + p.string() + "' 1 1",
            &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(std::stod(out), 100.0 + i) << out;
    }
}

// A filter hides rows as deleted ones are hidden: in record and tag order, both directions,
// in the count and for a seek, whose hit moves on to the next row that passes.
TEST(WorkAreaFilter, HidesRowsInEveryWalkTheCountAndSeeks) {
    TempDir dir;
    auto p = dir / "IPFILTRO.DBF";
    {
        auto t = Table::create(p, {makeField("CODIGO", 'C', 4), makeField("NUM", 'N', 4)});
        const char* codes[] = {"D", "B", "A", "C", "B", "A"};
        for (int i = 0; i < 6; ++i) t->append({Value(codes[i]), Value(i + 1)});
        createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
        t->setDeleted(4, true);  // "C"
    }
    TableContext ctx(dir.path());
    WorkArea& a = ctx.use("IPFILTRO");
    a.setFilter([](const RecordRef& r) { return int(r.number(1)) % 3 != 0; });  // not 3 and 6
    auto walk = [&](int dir) {
        std::vector<int64_t> seen;
        if (dir > 0)
            for (a.goTop(); !a.eof(); a.skip()) seen.push_back(a.recno());
        else
            for (a.goBottom(); !a.bof() && !a.eof(); a.skip(-1)) seen.push_back(a.recno());
        return seen;
    };
    EXPECT_EQ(walk(1), (std::vector<int64_t>{1, 2, 5}));
    EXPECT_EQ(walk(-1), (std::vector<int64_t>{5, 2, 1}));
    EXPECT_EQ(a.visibleCount(), 3u);
    a.setOrder("CODIGO");
    EXPECT_EQ(walk(1), (std::vector<int64_t>{2, 5, 1}));
    EXPECT_EQ(walk(-1), (std::vector<int64_t>{1, 5, 2}));
    EXPECT_FALSE(a.seek(Value("A")));  // rows 3 and 6 are filtered out
    EXPECT_TRUE(a.eof());
    EXPECT_TRUE(a.seek(Value("B")));
    EXPECT_EQ(a.recno(), 2);
    EXPECT_FALSE(a.seek(Value("C")));  // deleted
    a.setFilter(nullptr);
    EXPECT_TRUE(a.seek(Value("A")));
    EXPECT_EQ(a.recno(), 3);
    EXPECT_EQ(a.visibleCount(), 5u);
}

// Two aliases of one table in one process: a write through one is read through the other at
// once, although the other keeps the row it read.
TEST(WorkAreaRows, AWriteThroughAnotherAliasIsReadAtOnce) {
    TempDir dir;
    auto p = twoRows(dir);
    TableContext ctx(dir.path());
    WorkArea& a = ctx.use("IPSALDO", "UNO");
    WorkArea& b = ctx.use("IPSALDO", "DOS");
    a.go(2);
    b.go(2);
    EXPECT_EQ(b.get(1).num(), 20.0);
    a.replace(1, Value(25.0));
    EXPECT_EQ(b.get(1).num(), 25.0);
    ASSERT_NE(b.rowBytes(), nullptr);
    EXPECT_EQ(std::string(b.rowBytes() + 1, 1), "B");
}

// Another program that writes the index file while a transaction holds its own changes to it
// (its counter moved) makes the commit fail whole, instead of the commit writing over it.
TEST(SharedUse, AnIndexChangedByAnotherProgramDuringATransactionFailsItsCommit) {
    TempDir dir;
    auto p = taggedRows(dir, 5, "K");
    auto t = Table::open(p);
    {
        Transaction txn;
        txn.add(*t);
        t->append({Value("NUEVO"), Value(9)});
        t->put(2, 0, Value("CAMBIO"));
        {
            std::fstream f(dir / "IPTRAIDC.CDX", std::ios::in | std::ios::out | std::ios::binary);
            f.seekg(8);
            unsigned char b[4];
            f.read(reinterpret_cast<char*>(b), 4);
            b[3] = static_cast<unsigned char>(b[3] + 1);  // what the other program's write does
            f.seekp(8);
            f.write(reinterpret_cast<char*>(b), 4);
        }
        try {
            txn.commit();
            ADD_FAILURE() << "the commit went through";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::Conflict) << e.what();
        }
    }
    EXPECT_EQ(t->recordCount(), 5u);
    EXPECT_EQ(t->get(2, 0).str(), "K1          ");
    EXPECT_TRUE(checkIndexes(*t).empty());
    EXPECT_EQ(t->indexes()->tag("CODIGO")->seek(Value("K1"), false), 2u);
}

uint32_t changeCounter(const std::filesystem::path& cdx) {
    std::ifstream f(cdx, std::ios::binary);
    unsigned char b[12] = {};
    f.read(reinterpret_cast<char*>(b), 12);
    return uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | uint32_t(b[11]);
}

// The compound file's change counter moves by one a write, so every other write leaves it odd.
// A table opened then reads its tags at once (an odd counter was once taken for a write under
// way and every open waited a fifth of a second for it to end), and reads the new keys.
TEST(SharedUse, OpeningAfterAnyWriteWaitsForNoWriteMarker) {
    struct Case {
        const char* what;
        std::function<void(Table&, int round)> write;
    };
    const std::vector<Case> cases{
        {"a key of a row changed in a transaction",
         [](Table& t, int round) {
             Transaction txn;
             txn.add(t);
             t.put(3, 0, Value("NEW" + std::to_string(round)));
             txn.commit();
         }},
        {"a row appended outside a transaction",
         [](Table& t, int round) {
             t.append({Value("NEW" + std::to_string(round)), Value(0)});
         }},
        {"a key changed under a row lock",
         [](Table& t, int round) {
             ASSERT_TRUE(t.lockRecord(3));
             t.put(3, 0, Value("NEW" + std::to_string(round)));
             t.unlockRecord(3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto p = taggedRows(dir, 20, "K");
        bool sawOdd = false;
        for (int round = 0; round < 2; ++round) {
            {
                auto writer = Table::open(p);
                c.write(*writer, round);
            }
            sawOdd = sawOdd || (changeCounter(dir / "IPTRAIDC.CDX") & 1) != 0;
            uint64_t waits = index::Tree::markerWaits();
            auto t = Table::open(p);
            Order* tag = t->indexes()->tag("CODIGO");
            EXPECT_NE(tag->seek(Value("NEW" + std::to_string(round)), false), 0u);
            EXPECT_EQ(tag->seek(Value("K0"), false), 1u);
            EXPECT_TRUE(checkIndexes(*t).empty());
            EXPECT_EQ(index::Tree::markerWaits(), waits);
        }
        EXPECT_TRUE(sawOdd);
    }
}

}  // namespace

namespace {

// New index pages go past the end of the file, whatever this handle wrote before it needed one:
// keys held back for a transaction's commit or for exclusive use are written into the first
// tag's leaf, then split the second tag's, whose header lies before the file's end.
TEST(IndexPages, NewPagesNeverOverwriteAnotherTag) {
    enum class Way { InATransaction, ExclusiveAfterAFlush, InATransactionThroughAWorkArea };
    for (Way way :
         {Way::InATransaction, Way::ExclusiveAfterAFlush, Way::InATransactionThroughAWorkArea}) {
        SCOPED_TRACE(static_cast<int>(way));
        TempDir dir;
        auto p = dir / "IPDOS.DBF";
        {
            auto t = Table::create(p, {makeField("CODIGO", 'C', 20), makeField("APU", 'C', 5)});
            IndexSet& set = createStructuralIndex(*t);
            set.createTag("CODIGO", "CODIGO");
            set.createTag("APU", "APU");
        }
        auto row = [](int i) {
            // Few codes, which fit one leaf; many accounts, which split theirs.
            return std::vector<Value>{Value("1.3.05.07." + std::to_string(i % 3)),
                                      Value(std::to_string(10000 + i * 7919 % 89989))};
        };
        constexpr int kRows = 100;
        if (way == Way::InATransactionThroughAWorkArea) {
            TableContext ctx(dir.path());
            WorkArea& a = ctx.use("IPDOS");
            Transaction txn;
            txn.add(a.table());
            for (int i = 0; i < kRows; ++i) {
                a.appendBlank();
                a.replace(0, row(i)[0]);
                a.replace(1, row(i)[1]);
            }
            txn.commit();
        } else if (way == Way::InATransaction) {
            auto t = Table::open(p);
            Transaction txn;
            txn.add(*t);
            for (int i = 0; i < kRows; ++i) t->append(row(i));
            txn.commit();
        } else {
            auto t = Table::open(p, OpenMode::Exclusive);
            t->append(row(0));
            t->flush();
            for (int i = 1; i < kRows; ++i) t->append(row(i));
        }
        auto t = Table::open(p);
        auto problems = checkIndexes(*t);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(t->recordCount(), uint32_t(kRows));
        EXPECT_NE(t->indexes()->tag("APU")->seek(row(kRows - 1)[1], false), 0u);
        EXPECT_NE(t->indexes()->tag("CODIGO")->seek(row(kRows - 1)[0], false), 0u);
    }
}

}  // namespace
