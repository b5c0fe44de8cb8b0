#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "context_fixture.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/transaction.h"

using namespace xbase;
using xbase::testing::makeTable;
using xbase::testing::TempFolder;
using Status = CommitResult::Status;

namespace {

class Buffered : public ::testing::Test {
  protected:
    void SetUp() override {
        makeTable(
            dir.path(), "IPMAE.DBF",
            {makeField("CODPRE", 'C', 6), makeField("NOMBRE_PRE", 'C', 20),
             makeField("AVALUO", 'N', 12, 0)},
            {{"000001", "Ana", 100.0}, {"000002", "Beto", 200.0}, {"000003", "Carla", 300.0}});
        ctx.setLockRetries(0);
        area = &ctx.use("IPMAE");
        area->setBuffering(Buffering::Table);
        other = Table::open(dir.path() / "ipmae.dbf");  // another workstation's handle
    }
    RowBuffer& buffer() { return *area->buffer(); }

    TempFolder dir;
    TableContext ctx{dir.path()};
    WorkArea* area = nullptr;
    std::unique_ptr<Table> other;
};

}  // namespace

TEST_F(Buffered, DetectsAFieldChangedByAnotherHandleAndForceOverwritesOnlyOurFields) {
    area->go(2);
    area->replace("NOMBRE_PRE", Value("Bruno"));
    other->put(2, 2, Value(250.0));  // someone else changes another field of the same row

    EXPECT_EQ(area->get("NOMBRE_PRE"), Value("Bruno               "));   // pending
    EXPECT_EQ(buffer().oldValue(2, 1), Value("Beto                "));   // OLDVAL
    EXPECT_EQ(buffer().diskValue(2, 1), Value("Beto                "));  // CURVAL
    EXPECT_EQ(buffer().oldValue(2, 2), Value(200.0));
    EXPECT_EQ(buffer().diskValue(2, 2), Value(250.0));
    EXPECT_TRUE(buffer().fieldChanged(2, 1));
    EXPECT_FALSE(buffer().fieldChanged(2, 2));
    EXPECT_EQ(other->get(2, 1), Value("Beto                "));  // nothing written yet

    CommitResult r = area->commitAll();
    EXPECT_EQ(r.status, Status::Conflict);
    EXPECT_EQ(r.recno, 2);
    EXPECT_EQ(r.fieldName, "AVALUO");
    EXPECT_EQ(other->get(2, 1), Value("Beto                "));
    EXPECT_TRUE(buffer().isPending(2));
    EXPECT_FALSE(area->table().isRecordLocked(2));  // the failed commit released its lock

    r = area->commitAll(/*force=*/true);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(other->get(2, 1), Value("Bruno               "));
    EXPECT_EQ(other->get(2, 2), Value(250.0));  // the other user's field is kept
    EXPECT_TRUE(buffer().empty());
}

TEST_F(Buffered, DetectsAChangeMadeByAnotherProcess) {
    area->go(3);
    area->replace("AVALUO", Value(333.0));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 1;
        try {
            auto t = Table::open(dir.path() / "IPMAE.DBF");
            t->put(3, 1, Value("Carlota"));
            code = 0;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    CommitResult r = area->commit();
    EXPECT_EQ(r.status, Status::Conflict);
    EXPECT_EQ(r.recno, 3);
    EXPECT_EQ(r.field, 1);
    EXPECT_EQ(other->get(3, 2), Value(300.0));
}

TEST_F(Buffered, RevertDiscardsPendingRowsAndAppends) {
    buffer().hold(2);  // held as read, unchanged: nothing for a commit to store
    EXPECT_TRUE(buffer().isPending(2));
    EXPECT_FALSE(buffer().rowChanged(2));
    area->go(1);
    area->replace("NOMBRE_PRE", Value("Otra"));
    area->deleteRecord();
    EXPECT_TRUE(buffer().rowChanged(1));
    int64_t id = area->appendBlank();
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(buffer().rowChanged(-1));
    EXPECT_EQ(area->recno(), -1);
    EXPECT_EQ(area->visibleCount(), 3u);  // one deleted, one appended
    area->revertAll();
    EXPECT_TRUE(buffer().empty());
    EXPECT_TRUE(area->eof());  // the appended row it stood on is gone
    area->go(1);
    EXPECT_EQ(area->get("NOMBRE_PRE"), Value("Ana                 "));
    EXPECT_FALSE(area->deleted());
    EXPECT_EQ(other->recordCount(), 3u);
}

TEST_F(Buffered, AppendedRowReachesTheFileOnlyAtCommit) {
    area->goBottom();
    EXPECT_EQ(area->appendBlank(), -1);
    area->replace("CODPRE", Value("000004"));
    area->replace("AVALUO", Value(400.0));
    EXPECT_EQ(other->recordCount(), 3u);
    EXPECT_EQ(area->get("NOMBRE_PRE"), Value(std::string(20, ' ')));
    // OLDVAL of an appended row is the blank of each field, changed or not.
    EXPECT_EQ(buffer().oldValue(-1, 0), Value(std::string(6, ' ')));
    EXPECT_EQ(buffer().oldValue(-1, 1), Value(std::string(20, ' ')));
    EXPECT_EQ(buffer().oldValue(-1, 2), Value(0.0));
    // The appended row follows the file's rows in the walk.
    area->goTop();
    std::vector<int64_t> walk;
    for (; !area->eof(); area->skip()) walk.push_back(area->recno());
    EXPECT_EQ(walk, (std::vector<int64_t>{1, 2, 3, -1}));
    EXPECT_EQ(area->visibleCount(), 4u);

    area->go(-1);
    CommitResult r = area->commit();
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(r.appended.size(), 1u);
    EXPECT_EQ(r.appended[0], (std::pair<int64_t, uint32_t>{-1, 4}));
    EXPECT_EQ(area->recno(), 4);  // the pointer follows the row to its place
    EXPECT_EQ(other->recordCount(), 4u);
    EXPECT_EQ(other->get(4, 0), Value("000004"));
    EXPECT_EQ(other->get(4, 2), Value(400.0));
}

TEST_F(Buffered, DeletedRowIsStoredEvenWhenChangedByAnother) {
    area->go(2);
    area->deleteRecord();
    other->put(2, 1, Value("Cambiado"));
    CommitResult r = area->commit();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(other->isDeleted(2));
    EXPECT_EQ(other->get(2, 1), Value("Cambiado            "));
}

TEST_F(Buffered, ADeletionByAnotherIsAConflict) {
    area->go(1);
    area->replace("AVALUO", Value(101.0));
    other->setDeleted(1, true);
    CommitResult r = area->commit();
    EXPECT_EQ(r.status, Status::Conflict);
    EXPECT_EQ(r.recno, 1);
    EXPECT_EQ(r.field, -1);
    EXPECT_EQ(other->get(1, 2), Value(100.0));
}

TEST_F(Buffered, LockedRowStopsTheWholeCommitAndLeavesTheFileAsItWas) {
    for (uint32_t n : {1u, 3u}) {
        area->go(n);
        area->replace("AVALUO", Value(999.0));
    }
    area->appendBlank();
    ASSERT_TRUE(other->lockRecord(3));
    CommitResult r = area->commitAll();
    EXPECT_EQ(r.status, Status::Locked);
    EXPECT_EQ(r.recno, 3);
    EXPECT_EQ(r.message, "Record in use by another user");
    EXPECT_EQ(other->get(1, 2), Value(100.0));  // row 1 was locked first, then let go
    EXPECT_EQ(other->recordCount(), 3u);
    EXPECT_FALSE(area->table().isRecordLocked(1));

    other->unlockRecord(3);
    r = area->commitAll();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(other->get(1, 2), Value(999.0));
    EXPECT_EQ(other->get(3, 2), Value(999.0));
    EXPECT_EQ(other->recordCount(), 4u);
    EXPECT_FALSE(area->table().isRecordLocked(1));
    EXPECT_FALSE(area->table().isRecordLocked(3));
}

TEST_F(Buffered, RefusesATooWideValueWhenItIsPut) {
    area->go(1);
    EXPECT_THROW(area->replace("AVALUO", Value(1e15)), Error);
    EXPECT_TRUE(buffer().empty());
}

TEST_F(Buffered, RowBufferingCommitsTheRowBeingLeft) {
    area->setBuffering(Buffering::Row);
    area->go(1);
    area->replace("AVALUO", Value(111.0));
    area->skip();
    EXPECT_EQ(other->get(1, 2), Value(111.0));

    area->replace("AVALUO", Value(222.0));  // row 2
    other->put(2, 2, Value(201.0));
    try {
        area->skip();
        ADD_FAILURE() << "expected a conflict";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Conflict);
    }
    EXPECT_EQ(area->recno(), 2);  // the pointer stays on the conflicting row
    EXPECT_THROW(area->setBuffering(Buffering::None), Error);  // a row is pending
    area->revertAll();
    EXPECT_NO_THROW(area->setBuffering(Buffering::None));
}

TEST_F(Buffered, ACommitCutShortByACrashLeavesNoRowWritten) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Dies with every file written, before the journal is removed: recovery undoes it all.
        Transaction::setStepHook([](Transaction::Step step, size_t) {
            if (step == Transaction::Step::Applied) _exit(9);
        });
        try {
            for (uint32_t n : {1u, 3u}) {
                area->go(n);
                area->replace("AVALUO", Value(999.0));
            }
            area->appendBlank();
            area->replace("CODPRE", Value("000004"));
            area->commitAll();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9) << "the commit did not reach its last step";

    auto reopened = Table::open(dir.path() / "IPMAE.DBF");  // recovers the folder's journals
    EXPECT_EQ(reopened->recordCount(), 3u);
    EXPECT_EQ(reopened->get(1, 2), Value(100.0));
    EXPECT_EQ(reopened->get(3, 2), Value(300.0));
}

TEST_F(Buffered, InsideTheCallersTransactionTheCommitIsItsToKeepOrDrop) {
    for (bool keep : {false, true}) {
        Transaction txn;
        txn.add(area->table());
        buffer().setOuterTransaction(&txn);
        area->go(2);
        area->replace("AVALUO", Value(keep ? 222.0 : 1.0));
        ASSERT_TRUE(area->commit().ok());
        EXPECT_TRUE(area->table().isRecordLocked(2));  // until the caller's transaction ends
        EXPECT_EQ(other->get(2, 2), Value(200.0));
        if (keep)
            txn.commit();
        else
            txn.rollback();
        area->table().unlockAll();
        buffer().setOuterTransaction(nullptr);
        EXPECT_EQ(other->get(2, 2), Value(keep ? 222.0 : 200.0));
    }
}
