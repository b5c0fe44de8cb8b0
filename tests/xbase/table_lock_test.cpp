// Sharing between users: row and table locks, exclusive use and concurrent appends, with the
// other user a real separate process (table_child) or another handle of this process.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using tabletest::TempDir;

namespace {

// The other user: table_child with its stdin and stdout on pipes.
class Child : public tabletest::Child {
  public:
    explicit Child(std::vector<std::string> args)
        : tabletest::Child("table_child", std::move(args)) {}
};

std::filesystem::path fiveRows(const TempDir& dir) {
    auto p = dir / "IPTRAIDC.DBF";
    auto t = Table::create(p, {makeField("CODIGO", 'C', 12), makeField("NUM", 'N', 6)});
    for (int i = 1; i <= 5; ++i) t->append({Value("base" + std::to_string(i)), Value(i)});
    return p;
}

// `n` rows "base<i>", i, with or without a tag (the two lock schemes).
std::filesystem::path manyRows(const TempDir& dir, int n, bool tagged) {
    auto p = dir / "IPTRAIDC.DBF";
    auto t = Table::create(p, {makeField("CODIGO", 'C', 12), makeField("NUM", 'N', 6)});
    if (tagged) createStructuralIndex(*t).createTag("CODIGO", "codigo");
    for (int i = 1; i <= n; ++i) t->append({Value("base" + std::to_string(i)), Value(i)});
    return p;
}

// What the other user answers at once (table_child lock or put), and its exit status checked.
std::string otherSays(std::vector<std::string> args) {
    tabletest::Child child("table_child", std::move(args));
    std::string word = child.line();
    EXPECT_EQ(child.finish(), 0);
    return word;
}

LockPolicy failFast() {
    LockPolicy p;
    p.retries = 0;
    return p;
}

ErrorCode codeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return ErrorCode::Io;  // "no error" never expected in these tests
}

}  // namespace

TEST(TwoProcesses, RowLockHeldByAnotherProcess) {
    TempDir dir;
    auto path = fiveRows(dir);
    Child child({"lock", path.string(), "3"});
    ASSERT_EQ(child.line(), "locked");

    auto t = Table::open(path, OpenMode::Shared, failFast());
    EXPECT_FALSE(t->lockRecord(3));
    EXPECT_TRUE(t->lockRecord(4));  // several rows at once
    EXPECT_TRUE(t->lockRecord(5));
    EXPECT_FALSE(t->lockTable());
    EXPECT_EQ(codeOf([&] { t->put(3, 1, Value(99)); }), ErrorCode::Locked);
    t->put(2, 1, Value(22));  // an automatic lock on a free row
    EXPECT_EQ(t->get(3, 1).num(), 3);

    // Retries run out, or the interrupt ends the wait.
    LockPolicy three;
    three.retries = 3;
    three.interval = std::chrono::milliseconds(5);
    t->setLockPolicy(three);
    EXPECT_FALSE(t->lockRecord(3));
    int asked = 0;
    LockPolicy interrupted;
    interrupted.interval = std::chrono::milliseconds(5);
    interrupted.interrupt = [&] { return ++asked == 4; };
    t->setLockPolicy(interrupted);
    EXPECT_EQ(codeOf([&] { t->lockRecord(3); }), ErrorCode::Locked);
    EXPECT_EQ(asked, 4);

    // The child in turn finds our rows locked.
    Child other({"lock", path.string(), "4"});
    EXPECT_EQ(other.line(), "busy");
    EXPECT_EQ(other.finish(), 0);
    t->unlockRecord(4);
    Child third({"lock", path.string(), "4"});
    EXPECT_EQ(third.line(), "locked");
    EXPECT_EQ(third.finish(), 0);

    // Waiting until free: the lock comes once the child lets go.
    LockPolicy wait;
    wait.interval = std::chrono::milliseconds(5);
    t->setLockPolicy(wait);
    EXPECT_EQ(child.finish(), 0);
    EXPECT_TRUE(t->lockRecord(3));
    t->put(3, 1, Value(33));
    EXPECT_EQ(t->get(3, 1).num(), 33);
}

TEST(TwoProcesses, TableLockBlocksRowsAndAppends) {
    TempDir dir;
    auto path = fiveRows(dir);
    Child child({"flock", path.string()});
    ASSERT_EQ(child.line(), "locked");
    auto t = Table::open(path, OpenMode::Shared, failFast());
    EXPECT_FALSE(t->lockRecord(1));
    EXPECT_EQ(codeOf([&] { t->append({Value("x")}); }), ErrorCode::Locked);
    EXPECT_EQ(codeOf([&] { t->setDeleted(2, true); }), ErrorCode::Locked);
    EXPECT_EQ(t->recordCount(), 5u);
    EXPECT_EQ(child.finish(), 0);
    EXPECT_TRUE(t->lockTable());
    EXPECT_TRUE(t->lockRecord(1));
    t->append({Value("under lock")});
    // Releasing the table keeps the row locked one by one.
    t->unlockTable();
    Child probe({"lock", path.string(), "1"});
    EXPECT_EQ(probe.line(), "busy");
    EXPECT_EQ(probe.finish(), 0);
    Child probe2({"lock", path.string(), "2"});
    EXPECT_EQ(probe2.line(), "locked");
    EXPECT_EQ(probe2.finish(), 0);
}

TEST(TwoProcesses, ExclusiveUseIsRefusedWhileAnotherProcessHasTheTable) {
    TempDir dir;
    auto path = fiveRows(dir);
    {
        Child child({"open", path.string(), "shared"});
        ASSERT_EQ(child.line(), "open");
        EXPECT_EQ(codeOf([&] { Table::open(path, OpenMode::Exclusive); }), ErrorCode::InUse);
        auto shared = Table::open(path);  // shared use beside it is fine
        EXPECT_EQ(child.finish(), 0);
    }
    auto ex = Table::open(path, OpenMode::Exclusive);
    for (const char* how : {"shared", "exclusive"}) {
        Child child({"open", path.string(), how});
        EXPECT_EQ(child.line(), "inuse") << how;
        EXPECT_EQ(child.finish(), 0);
    }
}

// A transaction that changes many rows of a table holds the whole table instead of a lock a row
// (the system slows down with every lock it keeps for a file), until it commits or rolls back;
// a few rows keep their own locks and leave the rest of the table to other users.
TEST(TwoProcesses, ATransactionOfManyRowsHoldsTheTableUntilItEnds) {
    struct Case {
        bool tagged;
        int rows;  // changed, the odd ones from 1
        bool commit;
        bool wholeTable;
    };
    for (const Case& c : {Case{false, 1500, true, true}, Case{true, 1500, false, true},
                          Case{true, 1500, true, true}, Case{false, 10, true, false}}) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.tagged ? " rows, tagged" : " rows") +
                     (c.commit ? ", commit" : ", rollback"));
        TempDir dir;
        auto path = manyRows(dir, 3100, c.tagged);
        const std::string file = path.string();
        auto t = Table::open(path, OpenMode::Shared, failFast());
        {
            Transaction txn;
            txn.add(*t);
            for (int i = 0; i < c.rows; ++i) t->put(uint32_t(2 * i + 1), 1, Value(-(2 * i + 1)));
            EXPECT_EQ(otherSays({"lock", file, "1"}), "busy");
            EXPECT_EQ(otherSays({"put", file, "3", "7"}), "busy");
            // A row the transaction did not change, and one past them.
            const std::string free = c.wholeTable ? "busy" : "locked";
            EXPECT_EQ(otherSays({"lock", file, "2"}), free);
            EXPECT_EQ(otherSays({"lock", file, "3100"}), free);
            EXPECT_EQ(otherSays({"put", file, "3001", "7"}), c.wholeTable ? "busy" : "written");
            if (c.commit)
                txn.commit();
            else
                txn.rollback();
        }
        EXPECT_EQ(otherSays({"lock", file, "1"}), "locked");
        EXPECT_EQ(otherSays({"put", file, "2", "22"}), "written");
        EXPECT_EQ(otherSays({"put", file, "3", "33"}), "written");
        EXPECT_EQ(t->get(1, 1).num(), c.commit ? -1 : 1);
        EXPECT_EQ(t->get(2 * c.rows - 1, 1).num(), c.commit ? -(2 * c.rows - 1) : 2 * c.rows - 1);
        EXPECT_EQ(t->get(3, 1).num(), 33);
        EXPECT_EQ(t->get(2, 1).num(), 22);
        EXPECT_EQ(otherSays({"flock", file}), "locked");  // nothing of the transaction's is left
    }
}

// While another user holds a row, the transaction cannot take the table: it goes on a lock a row
// (a row the other holds fails as it always does), and takes the table once the other lets go.
TEST(TwoProcesses, ATransactionGoesOnRowByRowWhileAnotherUserHoldsARow) {
    TempDir dir;
    auto path = manyRows(dir, 5000, true);
    const std::string file = path.string();
    auto t = Table::open(path, OpenMode::Shared, failFast());
    // The caller's own row lock, taken before, is kept after the transaction.
    ASSERT_TRUE(t->lockRecord(4998));
    {
        Transaction txn;
        txn.add(*t);
        Child holder({"lock", file, "2"});
        ASSERT_EQ(holder.line(), "locked");
        for (uint32_t r = 1; r <= 2999; r += 2) t->put(r, 1, Value(-int(r)));
        EXPECT_EQ(codeOf([&] { t->put(2, 1, Value(-2)); }), ErrorCode::Locked);
        EXPECT_EQ(otherSays({"lock", file, "1"}), "busy");
        EXPECT_EQ(otherSays({"lock", file, "4"}), "locked");
        EXPECT_EQ(holder.finish(), 0);
        for (uint32_t r = 3001; r <= 4999; r += 2) t->put(r, 1, Value(-int(r)));
        EXPECT_EQ(otherSays({"lock", file, "2"}), "busy");
        EXPECT_EQ(otherSays({"put", file, "4", "44"}), "busy");
        t->unlockRecord(4998);  // the transaction's range stays whole
        EXPECT_EQ(otherSays({"lock", file, "4998"}), "busy");
        ASSERT_TRUE(t->lockRecord(4998));
        txn.commit();
    }
    EXPECT_EQ(otherSays({"put", file, "4", "44"}), "written");
    EXPECT_EQ(otherSays({"lock", file, "4999"}), "locked");
    EXPECT_EQ(otherSays({"lock", file, "4998"}), "busy");
    t->unlockAll();
    EXPECT_EQ(otherSays({"lock", file, "4998"}), "locked");
    for (uint32_t r : {1u, 2999u, 3001u, 4999u}) EXPECT_EQ(t->get(r, 1).num(), -int(r));
    EXPECT_EQ(t->get(2, 1).num(), 2);
    EXPECT_EQ(t->get(4, 1).num(), 44);
}

TEST(TwoProcesses, ConcurrentAppendsLoseNoRowAndAreSeen) {
    TempDir dir;
    auto path = fiveRows(dir);
    auto t = Table::open(path);
    EXPECT_EQ(t->recordCount(), 5u);
    const int n = 150;
    Child a({"append", path.string(), std::to_string(n), "A"});
    Child b({"append", path.string(), std::to_string(n), "B"});
    for (int i = 0; i < n; ++i) t->append({Value("P" + std::to_string(i)), Value(i)});
    EXPECT_EQ(a.line(), "done");
    EXPECT_EQ(b.line(), "done");
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
    // The header is re-read: the other processes' rows are seen by this handle.
    ASSERT_EQ(t->recordCount(), uint32_t(5 + 3 * n));
    std::map<char, std::set<int>> seen;
    t->scan([&](const RecordRef& r) {
        std::string code = r.text(0);
        if (code.rfind("base", 0) == 0) return true;
        int num = static_cast<int>(r.number(1));
        EXPECT_EQ(std::stoi(code.substr(1)), num) << code;
        EXPECT_TRUE(seen[code[0]].insert(num).second) << "twice: " << code;
        return true;
    });
    for (char tag : {'A', 'B', 'P'}) EXPECT_EQ(seen[tag].size(), size_t(n)) << tag;
    auto fresh = Table::open(path);
    EXPECT_EQ(fresh->recordCount(), uint32_t(5 + 3 * n));
}

TEST(SameProcess, HandlesAreSeparateUsers) {
    TempDir dir;
    auto path = fiveRows(dir);
    auto a = Table::open(path, OpenMode::Shared, failFast());
    auto b = Table::open(path, OpenMode::Shared, failFast());
    EXPECT_TRUE(a->lockRecord(2));
    EXPECT_FALSE(b->lockRecord(2));
    EXPECT_TRUE(a->isRecordLocked(2));
    EXPECT_FALSE(b->isRecordLocked(2));
    a->put(2, 1, Value(20));
    EXPECT_EQ(b->get(2, 1).num(), 20);
    // Closing another handle of the file does not drop this handle's locks.
    { auto c = Table::open(path); }
    EXPECT_FALSE(b->lockRecord(2));
    a->unlockAll();
    EXPECT_TRUE(b->lockRecord(2));
    b->append({Value("from b")});
    EXPECT_EQ(a->recordCount(), 6u);
    EXPECT_EQ(a->get(6, 0).str(), "from b      ");
}

TEST(SameProcess, WritesInATransactionKeepTheirLocksUntilItEnds) {
    TempDir dir;
    auto path = fiveRows(dir);
    auto a = Table::open(path, OpenMode::Shared, failFast());
    auto b = Table::open(path, OpenMode::Shared, failFast());
    {
        Transaction txn;
        a->joinTransaction(&txn);
        a->put(2, 1, Value(20));
        a->put(2, 1, Value(21));  // the held lock serves the next write of the row
        a->append({Value("in txn")});
        EXPECT_FALSE(b->lockRecord(2));
        EXPECT_EQ(codeOf([&] { b->append({Value("other")}); }), ErrorCode::Locked);
        EXPECT_TRUE(b->lockRecord(3));
        txn.commit();  // the writes reach the disk; the locks stay until the table leaves
        EXPECT_FALSE(b->lockRecord(2));
        a->joinTransaction(nullptr);
    }
    EXPECT_TRUE(b->lockRecord(2));
    EXPECT_GT(b->append({Value("other")}), 5u);
}

// The kill lands before, during or after the rebuild of the data and memo files.
TEST(TwoProcesses, PackKilledMidwayLeavesTheOldTableOrTheNewOne) {
    TempDir dir;
    auto path = dir / "GRANDE.DBF";
    const uint32_t rows = 200000;
    {
        auto t = Table::create(
            path, {makeField("N", 'N', 7), makeField("RELLENO", 'C', 200), makeField("NOTA", 'M')});
        for (uint32_t i = 1; i <= rows; ++i) {
            t->append({Value(int(i)), Value("fila"), Value("nota " + std::to_string(i))});
            if (i % 3 == 0) t->setDeleted(i, true);
        }
    }
    for (int delayMs : {0, 5, 20, 60, 150, 400, 1000}) {
        Child child({"pack", path.string()});
        ASSERT_EQ(child.line(), "packing");
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        child.kill();
        auto t = Table::open(path);
        uint32_t n = t->recordCount();
        ASSERT_TRUE(n == rows || n == rows - rows / 3) << n << " rows after a kill at " << delayMs;
        uint32_t expected = 1, seen = 0;
        t->scan([&](const RecordRef& r) {
            if (n != rows)
                while (expected % 3 == 0) ++expected;
            EXPECT_EQ(static_cast<uint32_t>(r.number(0)), expected);
            EXPECT_EQ(r.value(2).str(), "nota " + std::to_string(expected));
            EXPECT_EQ(r.deleted(), n == rows && expected % 3 == 0);
            ++expected;
            ++seen;
            return seen < 2000 || r.recno() > n - 2000;  // the start and the end are enough
        });
        if (n != rows) break;  // packed: nothing left to interrupt
    }
}
