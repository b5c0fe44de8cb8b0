// A buffered row is checked at its commit against the row as it was read, not as it was when it
// was first changed: a value read, then changed by another user, then replaced from what was read
// is a conflict, never a lost update. Checked with two handles and with real processes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "context_fixture.h"
#include "xbase/context.h"
#include "xbase/error.h"

using namespace xbase;
using xbase::testing::makeTable;
using xbase::testing::TempFolder;
using Status = CommitResult::Status;

namespace {

void makeCounter(const std::filesystem::path& folder) {
    makeTable(folder, "CUENTA.DBF", {makeField("CODIGO", 'C', 4), makeField("SALDO", 'N', 12, 0)},
              {{"A", 0.0}, {"B", 0.0}});
}

// REPLACE saldo WITH saldo + 1 on row 1 through a buffered work area, retried on a conflict.
// Returns how many conflicts it met.
int increment(WorkArea& area, Buffering mode) {
    for (int conflicts = 0;; ++conflicts) {
        area.go(1);
        double saldo = area.get("SALDO").num();
        area.replace("SALDO", Value(saldo + 1));
        CommitResult r = mode == Buffering::Row ? area.commit() : area.commitAll();
        if (r.ok()) return conflicts;
        if (r.status != Status::Conflict && r.status != Status::Locked)
            throw Error(ErrorCode::Io, r.message);
        area.revertAll();
    }
}

}  // namespace

TEST(BufferReads, AChangeBetweenReadAndReplaceIsAConflict) {
    for (Buffering mode : {Buffering::Row, Buffering::Table}) {
        SCOPED_TRACE(mode == Buffering::Row ? "row" : "table");
        TempFolder dir;
        makeCounter(dir.path());
        TableContext ctx(dir.path());
        ctx.setLockRetries(0);
        WorkArea& area = ctx.use("CUENTA");
        area.setBuffering(mode);
        auto other = Table::open(dir.path() / "CUENTA.DBF");

        area.go(1);
        double read = area.get("SALDO").num();      // the value the caller bases its change on
        other->put(1, 1, Value(5.0));               // another workstation commits meanwhile
        EXPECT_EQ(area.get("SALDO"), Value(read));  // the row reads as it was read
        area.replace("SALDO", Value(read + 1));
        EXPECT_EQ(area.buffer()->oldValue(1, 1), Value(0.0));
        EXPECT_EQ(area.buffer()->diskValue(1, 1), Value(5.0));
        CommitResult r = mode == Buffering::Row ? area.commit() : area.commitAll();
        EXPECT_EQ(r.status, Status::Conflict);
        EXPECT_EQ(r.fieldName, "SALDO");
        EXPECT_EQ(other->get(1, 1), Value(5.0));  // the other user's change stands

        area.revertAll();
        area.go(1);
        EXPECT_EQ(area.get("SALDO"), Value(5.0));  // read again after the revert
        area.replace("SALDO", Value(area.get("SALDO").num() + 1));
        EXPECT_TRUE((mode == Buffering::Row ? area.commit() : area.commitAll()).ok());
        EXPECT_EQ(other->get(1, 1), Value(6.0));
    }
}

TEST(BufferReads, MovingToARowReadsItAgain) {
    TempFolder dir;
    makeCounter(dir.path());
    TableContext ctx(dir.path());
    WorkArea& area = ctx.use("CUENTA");
    area.setBuffering(Buffering::Table);
    auto other = Table::open(dir.path() / "CUENTA.DBF");
    area.go(1);
    EXPECT_EQ(area.get("SALDO"), Value(0.0));
    other->put(1, 1, Value(7.0));
    EXPECT_EQ(area.get("SALDO"), Value(0.0));  // standing on it: the row as read
    area.go(2);
    area.go(1);
    EXPECT_EQ(area.get("SALDO"), Value(7.0));  // back on it: read afresh
    area.replace("SALDO", Value(8.0));
    EXPECT_TRUE(area.commitAll().ok());
    EXPECT_EQ(other->get(1, 1), Value(8.0));
}

// Several processes add 1 to one counter through buffered work areas: no increment is lost.
TEST(BufferReads, ProcessesIncrementingOneCounterLoseNothing) {
    TempFolder dir;
    makeCounter(dir.path());
    constexpr int kProcesses = 8, kEach = 150;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            try {
                TableContext ctx(dir.path());
                WorkArea& area = ctx.use("CUENTA");
                Buffering mode = p % 2 ? Buffering::Row : Buffering::Table;
                area.setBuffering(mode);
                for (int i = 0; i < kEach; ++i) increment(area, mode);
            } catch (...) {
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto t = Table::open(dir.path() / "CUENTA.DBF");
    EXPECT_EQ(t->get(1, 1), Value(double(kProcesses * kEach)));
}
