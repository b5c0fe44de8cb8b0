// A real process killed with SIGKILL in the middle of a commit, at every point where the files are
// in a different state; recovery must leave every file exactly as before the transaction, or
// exactly as after it once the commit's journal is gone.

#include <gtest/gtest.h>

#include "transaction_support.h"
#include "xbase/file.h"
#include "xbase/transaction.h"

using namespace xbase;
using namespace txntest;
using Step = Transaction::Step;

namespace {

struct Change {
    size_t file;
    bool truncate;
    uint64_t off;  // or the new size
    std::string data;
};

// Three files, one of them in another folder: overwrite and append, truncate and write past the
// cut, rewrite the whole file and extend it. With `memo` set, the second file has that size and
// is rewritten almost whole after its cut, so that its before-image alone fills the journal.
struct Scene {
    TempDir dir;
    std::vector<fs::path> paths;
    std::vector<std::string> before, after;
    std::vector<Change> changes;

    explicit Scene(size_t memo = 0) {
        paths = {dir.path / "IPMAE.DBF", dir.path / "IPMAE.FPT",
                 dir.path / "otro" / "IPTRAIDC.DBF"};
        before = {pattern(4000, 1), pattern(memo ? memo : 3000, 2), pattern(2500, 3)};
        changes = {
            {0, false, 100, pattern(50, 11)},
            {0, false, 4000, pattern(600, 12)},
            {1, true, 1000, ""},
            {1, false, 1200, pattern(20, 13)},
            {2, false, 0, pattern(3100, 14)},
        };
        if (memo) changes.push_back({1, false, 7, pattern(memo - 10, 15)});
        // The first file's bytes written again with a few of them changed, apart and side by
        // side, at the edges of words and far from them: only those must be undone.
        std::string same = before[0].substr(1000, 1500);
        for (size_t at : {0, 3, 100, 131, 132, 400, 463, 464, 1499}) same[at] ^= 0x5A;
        changes.push_back({0, false, 1000, same});
        after = before;
        for (const auto& c : changes) {
            std::string& m = after[c.file];
            if (c.truncate) {
                m.resize(c.off, '\0');
                continue;
            }
            if (m.size() < c.off + c.data.size()) m.resize(c.off + c.data.size(), '\0');
            m.replace(c.off, c.data.size(), c.data);
        }
        for (size_t i = 0; i < paths.size(); ++i) spit(paths[i], before[i]);
    }

    // The child's work: the whole transaction, from opening the files to the commit.
    void commit() const {
        std::vector<std::unique_ptr<File>> files;
        Transaction txn;
        for (const auto& p : paths) {
            files.push_back(File::open(p, File::Mode::ReadWrite));
            txn.add(*files.back());
        }
        for (const auto& c : changes) {
            if (c.truncate) {
                files[c.file]->truncate(c.off);
            } else {
                files[c.file]->write(c.off, c.data.data(), c.data.size());
            }
        }
        txn.commit();
    }

    void expectFiles(const std::vector<std::string>& want) const {
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_TRUE(slurp(paths[i]) == want[i]) << paths[i] << " differs";
        }
    }
    bool filesAre(const std::vector<std::string>& want) const {
        for (size_t i = 0; i < paths.size(); ++i) {
            if (slurp(paths[i]) != want[i]) return false;
        }
        return true;
    }
    fs::path other() const { return dir.path / "otro"; }
    fs::path journal() const {
        auto names = journals(dir.path);
        return names.size() == 1 ? dir.path / names[0] : fs::path();
    }
};

}  // namespace

TEST(TransactionCrash, KilledAtEachStepRecoversBeforeOrAfter) {
    const KillPoint cases[] = {
        {Step::JournalPartlyWritten, 0, false}, {Step::JournalWritten, 0, false},
        {Step::FileApplied, 1, false},          {Step::FileApplied, 2, false},
        {Step::FileApplied, 3, false},          {Step::Applied, 0, false},
        {Step::JournalRemoved, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << int(c.step) << " index " << c.index);
        // Opening a table in either folder of the commit recovers it; the marker in the other
        // folder leads to the journal.
        for (bool otherFirst : {false, true}) {
            SCOPED_TRACE(otherFirst ? "other folder first" : "journal's folder first");
            Scene scene;
            {
                StoppedChild child([&] { scene.commit(); }, c.step, c.index);
                ASSERT_TRUE(child.stopped());
                child.kill();
                EXPECT_TRUE(child.killedBySignal());
            }
            if (c.step == Step::FileApplied && c.index < 3) {
                EXPECT_FALSE(scene.filesAre(scene.before) || scene.filesAre(scene.after))
                    << "the kill came where the files are half committed";
            }
            recoverJournals(otherFirst ? scene.other() : scene.dir.path);
            scene.expectFiles(c.committed ? scene.after : scene.before);
            recoverJournals(otherFirst ? scene.dir.path : scene.other());
            scene.expectFiles(c.committed ? scene.after : scene.before);
            EXPECT_TRUE(journals(scene.dir.path).empty());
            EXPECT_TRUE(journals(scene.other()).empty());
        }
    }
}

TEST(TransactionCrash, UncrashedChildCommits) {
    Scene scene;
    StoppedChild child([&] { scene.commit(); }, Step::RecoveryFileRestored);
    EXPECT_FALSE(child.stopped());
    EXPECT_EQ(child.exitCode(), 0);
    scene.expectFiles(scene.after);
    EXPECT_TRUE(journals(scene.dir.path).empty());
    EXPECT_TRUE(journals(scene.other()).empty());
}

// A journal that fails its checksum is not a commit record: recovery must not write it back.
// The files here are fully committed, so an applied torn journal would show.
TEST(TransactionCrash, TornJournalIsIgnoredAndRemoved) {
    for (int damage : {0, 1, 2}) {
        SCOPED_TRACE(damage);
        Scene scene;
        StoppedChild child([&] { scene.commit(); }, Step::Applied);
        ASSERT_TRUE(child.stopped());
        child.kill();
        fs::path journal = scene.journal();
        ASSERT_FALSE(journal.empty());
        std::string bytes = slurp(journal);
        if (damage == 0) bytes.pop_back();                 // end marker cut
        if (damage == 1) bytes[bytes.size() / 2] ^= 0x40;  // a before-image byte changed
        if (damage == 2) bytes.resize(bytes.size() / 3);   // most of it never written
        spit(journal, bytes);
        recoverJournals(scene.dir.path);
        scene.expectFiles(scene.after);
        EXPECT_TRUE(journals(scene.dir.path).empty());
    }
}

// While the committing process lives it holds its journal's lock: another process's recovery
// must leave its half-applied commit alone, and undo it once the process is dead.
TEST(TransactionCrash, LiveCommitIsLeftAlone) {
    Scene scene;
    StoppedChild child([&] { scene.commit(); }, Step::FileApplied, 1);
    ASSERT_TRUE(child.stopped());
    std::string firstFile = slurp(scene.paths[0]);
    ASSERT_EQ(firstFile, scene.after[0]);
    recoverJournals(scene.dir.path);
    recoverJournals(scene.other());
    EXPECT_EQ(slurp(scene.paths[0]), scene.after[0]);
    EXPECT_EQ(journals(scene.dir.path).size(), 1u);
    EXPECT_EQ(journals(scene.other()).size(), 1u);
    child.kill();
    recoverJournals(scene.other());
    scene.expectFiles(scene.before);
    recoverJournals(scene.dir.path);
    EXPECT_TRUE(journals(scene.dir.path).empty());
    EXPECT_TRUE(journals(scene.other()).empty());
}

TEST(TransactionCrash, CrashDuringRecoveryRecoversAgain) {
    Scene scene;
    {
        StoppedChild child([&] { scene.commit(); }, Step::Applied);
        ASSERT_TRUE(child.stopped());
    }
    {
        StoppedChild recovering([&] { recoverJournals(scene.dir.path); },
                                Step::RecoveryFileRestored, 2);
        ASSERT_TRUE(recovering.stopped());
    }
    EXPECT_EQ(journals(scene.dir.path).size(), 1u);
    recoverJournals(scene.dir.path);
    scene.expectFiles(scene.before);
    EXPECT_TRUE(journals(scene.dir.path).empty());
}

namespace {

// The journal's body under another magic, closed with the checksum of the engine's first
// journal version (FNV-1a over every byte) or with the one it carried.
std::string remade(const std::string& journal, const std::string& magic, bool firstChecksum) {
    std::string j = magic + journal.substr(magic.size(), journal.size() - 16 - magic.size());
    return firstChecksum ? closedFirstVersion(j) : j + journal.substr(journal.size() - 16);
}

}  // namespace

// A journal of a version this engine wrote, now or before, is undone; one of a version it does
// not know (written by a later engine on another workstation) is left where it is, untouched, for
// that engine to undo: never deleted as torn. Journals larger than the writer's buffer too.
TEST(TransactionCrash, JournalVersionsAreUndoneOrLeftAlone) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> edit;
        bool undone, left;
    };
    const Case cases[] = {
        {"as this engine writes it", [](const std::string& j) { return j; }, true, false},
        {"the first version", [](const std::string& j) { return remade(j, "IPTXJRN1", true); },
         true, false},
        {"the first version's magic over this version's checksum",
         [](const std::string& j) { return remade(j, "IPTXJRN1", false); }, false, false},
        {"a later version", [](const std::string& j) { return remade(j, "IPTXJRN7", false); },
         false, true},
    };
    for (size_t memo : {size_t(0), size_t(3 << 20) + 5}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", memo of " << memo << " bytes");
            Scene scene(memo);
            {
                StoppedChild child([&] { scene.commit(); }, Step::Applied);
                ASSERT_TRUE(child.stopped());
            }
            fs::path journal = scene.journal();
            ASSERT_FALSE(journal.empty());
            std::string bytes = c.edit(slurp(journal));
            spit(journal, bytes);
            recoverJournals(scene.other());
            recoverJournals(scene.dir.path);
            scene.expectFiles(c.undone ? scene.before : scene.after);
            if (c.left) {
                EXPECT_EQ(journals(scene.dir.path).size(), 1u);
                EXPECT_TRUE(slurp(journal) == bytes);
                EXPECT_EQ(journals(scene.other()).size(), 1u) << "the marker stays with it";
            } else {
                EXPECT_TRUE(journals(scene.dir.path).empty());
                EXPECT_TRUE(journals(scene.other()).empty());
            }
        }
    }
}
