// A transaction larger than what it may hold in memory: the rows it appends go into the files
// past their ends while it runs, and still nothing of it shows before the commit, a rollback or a
// crash at any step leaves every file exactly as before, and a commit leaves the same bytes as one
// that held everything in memory.

#include <gtest/gtest.h>

#include <map>

#include "transaction_support.h"
#include "xbase/file.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using namespace txntest;
using Step = Transaction::Step;

namespace {

// Makes every transaction of the test spill past a few kilobytes; the default again after.
struct SmallHeldLimit {
    explicit SmallHeldLimit(size_t bytes = 4096) { Transaction::setHeldLimit(bytes); }
    ~SmallHeldLimit() { Transaction::setHeldLimit(size_t{16} << 20); }
};

// The ledger and register changed as a billing run changes them: old rows changed, a row
// deleted, many rows appended, each with its memo.
struct Folder : LedgerAndRegister {
    // The transaction, up to its end; `check` runs while it is still open.
    void post(bool commit, const std::function<void(Table& mine)>& check = {}) const {
        auto p = Table::open(property);
        auto l = Table::open(ledger);
        Transaction txn;
        txn.add(*p);
        p->setDeleted(3, true);
        txn.add(*l);
        for (uint32_t r = 1; r <= 20; r += 2) l->put(r, 1, Value(r * 10.0));
        for (int i = 0; i < 300; ++i) {
            l->append({"N" + std::to_string(i), i + 0.25, std::string(100 + i, 'a' + i % 26)});
            p->append({"Q" + std::to_string(i), 5000 + i});
        }
        l->put(2, 2, Value(std::string(500, 'z')));
        if (check) check(*l);
        if (commit)
            txn.commit();
        else
            txn.rollback();
    }
};

}  // namespace

TEST(TransactionSpill, PendingRowsSpilledShowOnlyToTheirHandleAndCommitAsHeldInMemory) {
    Folder held;
    held.post(true);  // the default limit: everything held until the commit

    SmallHeldLimit small;
    Folder spilled;
    auto before = spilled.files();
    auto other = Table::open(spilled.ledger);
    bool sawSpill = false;
    Transaction::setStepHook([&](Step s, size_t) { sawSpill |= s == Step::Spilled; });
    spilled.post(true, [&](Table& mine) {
        EXPECT_TRUE(sawSpill);
        fs::path memo = fs::path(spilled.ledger).replace_extension(".FPT");
        EXPECT_GT(fs::file_size(spilled.ledger), before.at("IPTRAIDC.DBF").size() + 5000);
        EXPECT_GT(fs::file_size(memo), before.at("IPTRAIDC.FPT").size() + 50000);
        EXPECT_EQ(mine.recordCount(), 320u);
        EXPECT_EQ(mine.get(320, 2).str(), std::string(399, 'a' + 299 % 26));
        EXPECT_EQ(mine.get(2, 2).str(), std::string(500, 'z'));
        // Another handle, and a table opened meanwhile (which recovers the folder), see none
        // of it.
        EXPECT_EQ(other->recordCount(), 20u);
        auto fresh = Table::open(spilled.ledger, OpenMode::ReadOnly);
        EXPECT_EQ(fresh->recordCount(), 20u);
        EXPECT_EQ(fresh->get(2, 1), Value(3.0));
    });
    Transaction::setStepHook({});
    EXPECT_EQ(spilled.files(), held.files());
    EXPECT_TRUE(journals(spilled.dir.path).empty());
}

TEST(TransactionSpill, RollbackAndCrashAtEachStepLeaveTheFilesAsBefore) {
    SmallHeldLimit small;
    {
        Folder f;
        auto before = f.files();
        f.post(false);
        EXPECT_EQ(f.files(), before);
        EXPECT_TRUE(journals(f.dir.path).empty());
    }
    Folder reference;
    reference.post(true);
    const auto after = reference.files();
    const KillPoint cases[] = {
        {Step::Spilled, 0, false}, {Step::JournalWritten, 0, false}, {Step::FileApplied, 1, false},
        {Step::Applied, 0, false}, {Step::JournalRemoved, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step));
        Folder f;
        auto before = f.files();
        {
            StoppedChild child([&] { f.post(true); }, c.step, c.index);
            ASSERT_TRUE(child.stopped());
        }
        EXPECT_NE(f.files(), before) << "the kill came where the files are changed";
        Table::open(f.ledger);  // recovers
        EXPECT_TRUE(journals(f.dir.path).empty());
        EXPECT_EQ(f.files(), c.committed ? after : before);
    }
}

// The file layer alone: a cut inside what was spilled, and one into what the file had, which
// ends its spill; both commit as written and roll back to the file as it was.
TEST(TransactionSpill, CutsOfASpilledFileCommitAndRollBack) {
    SmallHeldLimit small(1024);
    struct Cut {
        uint64_t at;
        const char* what;
    };
    for (const Cut& cut : {Cut{3000, "inside the spilled part"}, Cut{500, "into the file's own"}}) {
        for (bool commit : {true, false}) {
            SCOPED_TRACE(testing::Message() << cut.what << (commit ? ", commit" : ", rollback"));
            TempDir dir;
            fs::path path = dir.path / "IPTRAIDC.DBF";
            const std::string before = pattern(1000, 1);
            spit(path, before);
            std::string want = before;
            auto write = [&](File& f, uint64_t off, const std::string& bytes) {
                f.write(off, bytes.data(), bytes.size());
                if (want.size() < off + bytes.size()) want.resize(off + bytes.size(), '\0');
                want.replace(off, bytes.size(), bytes);
            };
            auto file = File::open(path, File::Mode::ReadWrite);
            Transaction txn;
            txn.add(*file);
            write(*file, 900, pattern(4000, 2));  // over the end: spilled
            write(*file, 10, pattern(50, 3));
            file->truncate(cut.at);
            want.resize(cut.at);
            write(*file, 700, pattern(2000, 4));
            std::string seen(want.size(), '\0');
            ASSERT_EQ(file->size(), want.size());
            ASSERT_EQ(file->read(0, seen.data(), seen.size()), want.size());
            EXPECT_TRUE(seen == want);
            if (commit)
                txn.commit();
            else
                txn.rollback();
            EXPECT_TRUE(slurp(path) == (commit ? want : before));
            EXPECT_TRUE(journals(dir.path).empty());
        }
    }
}
