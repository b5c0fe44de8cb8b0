/*
 * Exercises transactions directly on File handles, in scratch folders, without tables on top. A
 * file added to a Transaction keeps its writes and truncations pending: reads through that handle
 * see them, while the disk stays as it was until the commit. The tests compare three views: the
 * joined handle, a handle outside the transaction, and the raw bytes from slurp. They end by
 * commit, by rollback or by the destructor, and then check the disk, the handles' release or the
 * absence of journals.
 */
#include <gtest/gtest.h>

#include <random>

#include "transaction_support.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/transaction.h"

using namespace xbase;
using namespace txntest;

namespace {

// Takes its length from size(), which counts held writes inside a transaction, then shrinks to the
// count read, so a short read shows up as a shorter string.
std::string readAll(File& f) {
    std::string s(f.size(), '\0');
    s.resize(f.read(0, s.data(), s.size()));
    return s;
}

// Cutting the buffer to the count returned keeps its zero filling from passing for file content: a
// read at or past the end must give an empty string.
std::string readAt(File& f, uint64_t off, size_t n) {
    std::string s(n, '\0');
    s.resize(f.read(off, s.data(), n));
    return s;
}

}  // namespace

TEST(Transaction, ReadsSeeHeldWritesOtherHandlesDoNot) {
    TempDir dir;
    fs::path path = dir.path / "A.DBF";
    const std::string original = pattern(1000, 1);
    spit(path, original);
    auto mine = File::open(path, File::Mode::ReadWrite);
    auto other = File::open(path, File::Mode::ReadWrite);

    Transaction txn;
    txn.add(*mine);
    mine->write(100, "xyz", 3);
    mine->write(995, "0123456789", 10);  // straddles the end

    std::string expected = original;
    expected.replace(100, 3, "xyz");
    // Ten bytes replace the last five: 995 to 999 are overwritten and five more are added, giving
    // 1005.
    expected.replace(995, 5, "0123456789");
    EXPECT_EQ(mine->size(), 1005u);
    EXPECT_EQ(readAll(*mine), expected);
    EXPECT_EQ(readAt(*mine, 1000, 100), "56789");  // short at the pending end

    EXPECT_EQ(other->size(), 1000u);
    EXPECT_EQ(readAll(*other), original);
    EXPECT_EQ(slurp(path), original);

    txn.commit();
    EXPECT_FALSE(txn.active());
    EXPECT_EQ(mine->transaction(), nullptr);
    EXPECT_EQ(readAll(*other), expected);
    EXPECT_EQ(slurp(path), expected);
    EXPECT_TRUE(journals(dir.path).empty());
}

// Reads that reach past the file's own end inside a transaction: the held writes beyond it, the
// gap before them as zeros, nothing past the last, and what another handle appends meanwhile
// (outside the transaction) showing through where nothing is held.
TEST(Transaction, ReadsPastTheFilesEndSeeHeldWritesAndOtherHandlesGrowth) {
    TempDir dir;
    fs::path path = dir.path / "A.FPT";
    const std::string original = pattern(100, 3);
    spit(path, original);
    auto mine = File::open(path, File::Mode::ReadWrite);
    auto other = File::open(path, File::Mode::ReadWrite);
    Transaction txn;
    txn.add(*mine);
    // Leaves 100 to 149 as a gap that neither the file nor the transaction has written, and puts
    // the pending end at 160.
    mine->write(150, "0123456789", 10);
    const std::string zeros(200, '\0');
    struct Case {
        uint64_t off;
        size_t n;
        std::string want;
    };
    // The read of 100 bytes at 95 gets only 65: five of the file, fifty zeros of the gap and the
    // ten held.
    const Case before[] = {
        {90, 20, original.substr(90) + zeros.substr(0, 10)},
        {95, 100, original.substr(95) + zeros.substr(0, 50) + "0123456789"},
        {120, 10, zeros.substr(0, 10)},
        {155, 10, "56789"},
        {160, 5, ""},
        {400, 5, ""},
    };
    for (const Case& c : before) EXPECT_EQ(readAt(*mine, c.off, c.n), c.want) << c.off;
    EXPECT_EQ(mine->size(), 160u);

    const std::string grown = pattern(80, 9);  // to 180, under and past the held write
    other->write(100, grown.data(), grown.size());
    // The held range 150 to 159 still wins over the other handle's bytes. The read at 140 takes
    // grown bytes 40 to 49, the ten held, then grown bytes 60 to 64.
    const Case after[] = {
        {95, 10, original.substr(95) + grown.substr(0, 5)},
        {140, 25, grown.substr(40, 10) + "0123456789" + grown.substr(60, 5)},
        {175, 20, grown.substr(75)},
        {180, 5, ""},
    };
    for (const Case& c : after) EXPECT_EQ(readAt(*mine, c.off, c.n), c.want) << c.off;
    // The disk now ends at 180, beyond the held write's 160, and the larger end counts.
    EXPECT_EQ(mine->size(), 180u);
    txn.commit();
    // The commit writes just the held range, so the other handle's bytes on both sides of it
    // survive.
    EXPECT_EQ(slurp(path), original + grown.substr(0, 50) + "0123456789" + grown.substr(60));
}

// Random writes, extensions and truncations over several files, two handles on one of them,
// checked against plain strings at every step; then the commit must leave exactly the model on
// disk, and the rollback exactly the originals.
TEST(Transaction, MatchesAModelThroughWritesAndTruncations) {
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        TempDir dir;
        std::vector<fs::path> paths = {dir.path / "A.DBF", dir.path / "A.FPT", dir.path / "A.CDX"};
        std::vector<std::string> originals, model;
        for (size_t i = 0; i < paths.size(); ++i) {
            originals.push_back(pattern(3000 + 1000 * i, unsigned(i) + 10));
            spit(paths[i], originals.back());
        }
        model = originals;
        std::vector<std::unique_ptr<File>> files;
        for (const auto& p : paths) files.push_back(File::open(p, File::Mode::ReadWrite));
        files.push_back(File::open(paths[0], File::Mode::ReadWrite));  // a second handle on A.DBF
        // Handles 0 and 3 share one model, so a change made through either must be seen at once
        // through the other.
        const size_t fileOf[] = {0, 1, 2, 0};

        Transaction txn;
        for (auto& f : files) txn.add(*f);
        std::mt19937 rng(7);
        // The bound is inclusive: below(19) gives twenty kinds, of which 0 resizes, 1 to 11 write
        // and 12 to 19 read.
        auto below = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n)(rng); };
        for (int op = 0; op < 600; ++op) {
            size_t h = below(files.size() - 1);
            File& f = *files[h];
            std::string& m = model[fileOf[h]];
            uint64_t kind = below(19);
            if (kind == 0) {
                // The size may go up to 200 past the end, so truncate is also tested as an
                // extension with zeros.
                uint64_t size = below(m.size() + 200);
                f.truncate(size);
                m.resize(size, '\0');
            } else if (kind < 12) {
                uint64_t off = below(m.size() + 100);
                // Kind 1 writes up to 5001 bytes, enough to cover many earlier small writes at
                // once; the others write at most 61.
                std::string data = pattern(1 + below(kind == 1 ? 5000 : 60), unsigned(op) + 100);
                f.write(off, data.data(), data.size());
                if (m.size() < off + data.size()) m.resize(off + data.size(), '\0');
                m.replace(off, data.size(), data);
            } else {
                uint64_t off = below(m.size() + 10);
                size_t n = below(300);
                // substr throws when the offset lies beyond the end, which the range of off
                // allows.
                std::string want = off < m.size() ? m.substr(off, n) : "";
                ASSERT_EQ(readAt(f, off, n), want) << "op " << op;
                ASSERT_EQ(f.size(), m.size()) << "op " << op;
            }
        }
        for (size_t i = 0; i < paths.size(); ++i) ASSERT_EQ(slurp(paths[i]), originals[i]);

        if (commit) {
            txn.commit();
        } else {
            txn.rollback();
        }
        for (size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(slurp(paths[i]), commit ? model[i] : originals[i]) << paths[i];
        }
        EXPECT_EQ(readAll(*files[3]), commit ? model[0] : originals[0]);
        EXPECT_TRUE(journals(dir.path).empty());
    }
}

TEST(Transaction, DestructorRollsBackAndReleasesTheFiles) {
    TempDir dir;
    fs::path path = dir.path / "A.DBF";
    spit(path, "abcdef");
    auto f = File::open(path, File::Mode::ReadWrite);
    {
        Transaction txn;
        txn.add(*f);
        f->truncate(2);
        // Bytes 2 and 3 must read as zeros, not as the "cd" still on disk, because the truncation
        // came first.
        f->write(4, "Z", 1);
        EXPECT_EQ(readAll(*f), std::string("ab\0\0Z", 5));
    }
    EXPECT_EQ(f->transaction(), nullptr);
    EXPECT_EQ(slurp(path), "abcdef");
    f->write(0, "X", 1);  // straight to the disk again
    EXPECT_EQ(slurp(path), "Xbcdef");
}

// The journal holds the bytes a commit overwrites or cuts off, never the bytes it appends.
TEST(Transaction, JournalHoldsOnlyBytesThatExist) {
    TempDir dir;
    fs::path path = dir.path / "A.DBF";
    spit(path, pattern(1 << 20, 3));
    auto f = File::open(path, File::Mode::ReadWrite);
    uintmax_t journalSize = 0;
    // The journal is gone once the commit ends, so it is measured from inside. The hook is static
    // and captures locals by reference, so it must be cleared before they go out of scope.
    Transaction::setStepHook([&](Transaction::Step step, size_t) {
        if (step != Transaction::Step::JournalWritten) return;
        for (const auto& name : journals(dir.path)) journalSize = fs::file_size(dir.path / name);
    });
    Transaction txn;
    txn.add(*f);
    std::string rows = pattern(200000, 4);
    for (size_t off = 0; off < rows.size(); off += 400)
        f->write((1 << 20) + off, rows.data() + off, 400);
    f->write(10, "abcd", 4);
    f->write(12, "efgh", 4);  // coalesces with the write before
    txn.commit();
    Transaction::setStepHook(nullptr);
    // The two small writes cover 10 to 15, six existing bytes to save; the journal's own framing
    // makes it larger. The upper bound would break if the 200000 appended bytes were saved too.
    EXPECT_GT(journalSize, 6u);
    EXPECT_LT(journalSize, 200u);
    EXPECT_EQ(fs::file_size(path), (1u << 20) + rows.size());
}

TEST(Transaction, CommitFailsWholeWhenAFileClosedWithPendingWrites) {
    TempDir dir;
    spit(dir.path / "A.DBF", "aaaa");
    spit(dir.path / "B.DBF", "bbbb");
    auto a = File::open(dir.path / "A.DBF", File::Mode::ReadWrite);
    auto b = File::open(dir.path / "B.DBF", File::Mode::ReadWrite);
    Transaction txn;
    txn.add(*a);
    txn.add(*b);
    a->write(0, "A", 1);
    b->write(0, "B", 1);
    // Destroys the handle while its write is pending, so the commit can no longer apply everything
    // and must also drop the write to A.DBF.
    b.reset();
    try {
        txn.commit();
        FAIL() << "commit succeeded";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::Invalid);
    }
    // A failed commit also ends the transaction and releases the files that remain.
    EXPECT_FALSE(txn.active());
    EXPECT_EQ(a->transaction(), nullptr);
    EXPECT_EQ(slurp(dir.path / "A.DBF"), "aaaa");
    EXPECT_EQ(slurp(dir.path / "B.DBF"), "bbbb");
    EXPECT_TRUE(journals(dir.path).empty());
}

TEST(Transaction, ReadOnlyFileRefusesChanges) {
    TempDir dir;
    spit(dir.path / "A.DBF", "aaaa");
    auto a = File::open(dir.path / "A.DBF", File::Mode::ReadOnly);
    Transaction txn;
    txn.add(*a);
    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type.
    for (auto change : {+[](File& f) { f.write(0, "x", 1); }, +[](File& f) { f.truncate(0); }}) {
        try {
            change(*a);
            ADD_FAILURE() << "change accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::ReadOnly);
        }
    }
    EXPECT_EQ(readAll(*a), "aaaa");
    txn.commit();
    EXPECT_EQ(slurp(dir.path / "A.DBF"), "aaaa");
}
