// Transactions over real tables: two tables (one with a memo file) changed in one transaction,
// a child process killed in the middle of the commit, the tables reopened whole and unchanged.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

#include "transaction_support.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using namespace txntest;
using Step = Transaction::Step;

namespace {

struct Tables : LedgerAndRegister {
    // The child's work: one voucher over both tables.
    void post() const {
        auto l = Table::open(ledger);
        auto p = Table::open(property);
        Transaction txn;
        txn.add(*l);
        txn.add(*p);
        for (uint32_t r = 1; r <= 20; ++r) l->put(r, 1, Value(r * 1000.0));
        for (int i = 0; i < 5; ++i) l->append({"NUEVO", 7.25, std::string(300, 'x')});
        p->setDeleted(3, true);
        p->put(5, 1, Value(123456));
        p->append({"P11", 1100});
        p->append({"P12", 1200});
        txn.commit();
    }
};

}  // namespace

TEST(TransactionTable, HeldRowsAreSeenByTheirTableOnlyAndRollBack) {
    Tables t;
    auto before = t.files();
    auto mine = Table::open(t.ledger);
    auto other = Table::open(t.ledger);
    {
        Transaction txn;
        txn.add(*mine);
        uint32_t r = mine->append({"NUEVO", 3.5, "memo nuevo"});
        mine->put(2, 1, Value(99.0));
        EXPECT_EQ(r, 21u);
        EXPECT_EQ(mine->recordCount(), 21u);
        EXPECT_EQ(mine->get(21, 1), Value(3.5));
        EXPECT_EQ(mine->get(2, 1), Value(99.0));
        EXPECT_EQ(other->recordCount(), 20u);
        EXPECT_EQ(other->get(2, 1), Value(3.0));
        txn.rollback();
    }
    EXPECT_EQ(mine->recordCount(), 20u);
    EXPECT_EQ(mine->get(2, 1), Value(3.0));
    EXPECT_EQ(t.files(), before);

    Transaction txn;
    txn.add(*mine);
    mine->append({"NUEVO", 3.5, "memo nuevo"});
    txn.commit();
    EXPECT_EQ(other->recordCount(), 21u);
    EXPECT_EQ(other->get(21, 1), Value(3.5));
}

// New memo chains of a transaction go one after the other, and after the transaction (committed
// or rolled back) at the end another handle left: no chain ever lands on another's blocks.
TEST(TransactionTable, MemoChainsOfTransactionsAndOtherHandlesNeverOverlap) {
    Tables t;
    auto mine = Table::open(t.ledger);
    auto other = Table::open(t.ledger);
    std::map<uint32_t, std::string> memos;
    for (uint32_t r = 1; r <= 20; ++r) memos[r] = "nota " + std::to_string(r);
    auto otherWrites = [&](char c) {
        std::string text(2000, c);  // longer than all a transaction wrote
        memos[other->append({"OTRO", 1.0, text})] = text;
    };
    for (bool commit : {false, true, true}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        {
            Transaction txn;
            txn.add(*mine);
            std::map<uint32_t, std::string> held;
            held[mine->append({"NUEVO", 2.0, "corta"})] = "corta";
            held[mine->append({"NUEVO", 2.0, std::string(150, 'm')})] = std::string(150, 'm');
            mine->put(3, 2, Value(std::string(100, 'n')));  // longer than its chain: a new one
            held[3] = std::string(100, 'n');
            for (const auto& [r, text] : held) EXPECT_EQ(mine->get(r, 2).str(), text) << r;
            if (commit) {
                txn.commit();
                for (const auto& [r, text] : held) memos[r] = text;
            } else {
                txn.rollback();
            }
        }
        otherWrites(commit ? 'b' : 'a');
    }
    auto fresh = Table::open(t.ledger);
    ASSERT_EQ(fresh->recordCount(), memos.rbegin()->first);
    for (const auto& [r, text] : memos) EXPECT_EQ(fresh->get(r, 2).str(), text) << r;
}

TEST(TransactionTable, ChildKilledMidCommitLeavesTablesWholeAndUnchanged) {
    const KillPoint cases[] = {
        {Step::JournalWritten, 0, false}, {Step::FileApplied, 1, false},
        {Step::FileApplied, 2, false},    {Step::Applied, 0, false},
        {Step::JournalRemoved, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step) << " index " << c.index);
        Tables t;
        auto before = t.files();
        {
            StoppedChild child([&] { t.post(); }, c.step, c.index);
            ASSERT_TRUE(child.stopped());
        }
        if (c.step == Step::FileApplied) {
            EXPECT_FALSE(t.files() == before) << "the kill came where the tables are half written";
        }
        auto l = Table::open(t.ledger);  // recovers
        auto p = Table::open(t.property);
        EXPECT_TRUE(journals(t.dir.path).empty());
        if (!c.committed) {
            EXPECT_TRUE(t.files() == before) << "files differ from before the transaction";
            EXPECT_EQ(l->recordCount(), 20u);
            EXPECT_EQ(p->recordCount(), 10u);
            EXPECT_EQ(l->get(20, 1), Value(30.0));
            EXPECT_FALSE(p->isDeleted(3));
            continue;
        }
        EXPECT_EQ(l->recordCount(), 25u);
        EXPECT_EQ(p->recordCount(), 12u);
        EXPECT_EQ(l->get(20, 1), Value(20000.0));
        EXPECT_EQ(l->get(25, 2), Value(std::string(300, 'x')));
        EXPECT_TRUE(p->isDeleted(3));
        EXPECT_EQ(p->get(12, 1), Value(1200));
    }
}

// A table declared after its transaction is destroyed first: it leaves the transaction, and a
// commit that lost a table's pending rows fails whole.
TEST(TransactionTable, TableClosedFirstLeavesItsTransaction) {
    Tables t;
    auto before = t.files();
    {
        Transaction txn;
        auto l = Table::open(t.ledger);
        txn.add(*l);
        l->put(1, 1, Value(5.0));
    }
    EXPECT_TRUE(t.files() == before);

    Transaction txn;
    auto l = Table::open(t.ledger);
    auto p = Table::open(t.property);
    txn.add(*l);
    txn.add(*p);
    l->put(1, 1, Value(5.0));
    p->put(1, 1, Value(5));
    p.reset();
    EXPECT_THROW(txn.commit(), Error);
    EXPECT_TRUE(t.files() == before);
    EXPECT_EQ(l->get(1, 1), Value(1.5));
}

// Many rows appended in one transaction to a table without tags: every new row stays under this
// handle's lock until the commit, as one lock range rather than one lock a row (which the
// operating system would search through at every append), and the locks go with the commit.
TEST(TransactionTable, ManyAppendsHoldTheirRowsAsOneRange) {
    TempDir dir;
    fs::path path = dir.path / "IPTRACON.DBF";
    Table::create(path, {makeField("CODIGO", 'C', 10), makeField("MONTO", 'N', 20)});
    auto t = Table::open(path);
    auto other = Table::open(path);
    other->setLockPolicy({0, std::chrono::milliseconds(1), {}});
    auto locksOnFile = [&] {
        struct stat st {};
        ::stat(path.c_str(), &st);
        char inode[64];
        std::snprintf(inode, sizeof inode, ":%lu ", static_cast<unsigned long>(st.st_ino));
        std::ifstream locks("/proc/locks");
        std::string line;
        int n = 0;
        while (std::getline(locks, line)) n += line.find(inode) != std::string::npos;
        return n;
    };
    {
        Transaction txn;
        txn.add(*t);
        for (int i = 0; i < 3000; ++i) t->append({"L" + std::to_string(i), i});
        EXPECT_LE(locksOnFile(), 10);  // the open marks, the header, the range
        // No other handle may lock the table, nor a row beyond the count, meanwhile.
        EXPECT_FALSE(other->lockTable());
        txn.commit();
        t->joinTransaction(nullptr);
    }
    EXPECT_EQ(t->recordCount(), 3000u);
    EXPECT_TRUE(other->lockTable());
    other->unlockAll();
    // A row the caller locked itself inside the range keeps its lock past the commit.
    {
        Transaction txn;
        txn.add(*t);
        for (int i = 0; i < 10; ++i) t->append({"M", i});
        ASSERT_TRUE(t->lockRecord(3005));
        txn.commit();
        t->joinTransaction(nullptr);
    }
    EXPECT_TRUE(t->isRecordLocked(3005));
    EXPECT_FALSE(other->lockRecord(3005));
    EXPECT_TRUE(other->lockRecord(3004));
    EXPECT_TRUE(other->lockRecord(3006));
}
