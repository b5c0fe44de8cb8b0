// Reads served from a mapping of the file: they return what pread would, whoever wrote the file
// and however its size changed, and a file cut short under the mapping ends no process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "table_support.h"
#include "xbase/file.h"

using namespace xbase;
using tabletest::TempDir;

namespace {

constexpr size_t kPage = 4096;

std::string pattern(size_t n, char seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
}

std::string readAt(File& f, uint64_t off, size_t n) {
    std::string s(n, '\0');
    s.resize(f.read(off, s.data(), n));
    return s;
}

// `pages` pages of the pattern written through a handle of their own; the reader maps them.
std::unique_ptr<File> mappedReader(const std::filesystem::path& path, size_t pages) {
    File::open(path, File::Mode::Create)
        ->write(0, pattern(pages * kPage, 'a').data(), pages * kPage);
    auto reader = File::open(path, File::Mode::ReadOnly);
    reader->mapForReads();
    return reader;
}

TEST(MappedReads, FollowOtherHandlesWritesGrowthAndCuts) {
    TempDir dir;
    auto path = dir / "IPVISTA.DBF";
    auto reader = mappedReader(path, 5);
    if (!reader->mappedForReads()) GTEST_SKIP() << "not a local file system";
    auto writer = File::open(path, File::Mode::ReadWrite);
    EXPECT_EQ(readAt(*reader, 100, 50), pattern(5 * kPage, 'a').substr(100, 50));

    // Another handle overwrites and appends: both are read at once, many times past the end.
    writer->write(kPage + 7, "CAMBIO", 6);
    EXPECT_EQ(readAt(*reader, kPage + 7, 6), "CAMBIO");
    std::string more = pattern(3 * kPage, 'k');
    writer->write(5 * kPage, more.data(), more.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(readAt(*reader, 5 * kPage + i * 100, 100), more.substr(i * 100, 100)) << i;
    EXPECT_EQ(readAt(*reader, 8 * kPage - 10, 100).size(), 10u);  // short at the end

    // Cut short under the mapping: what lies past the new end reads as nothing, what is left
    // reads as before, and the file read again after it grows.
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    EXPECT_EQ(readAt(*reader, 3 * kPage, 16), "");
    EXPECT_EQ(readAt(*reader, 0, 200), pattern(5 * kPage, 'a').substr(0, 100));
    writer->write(2 * kPage, "DESPUES", 7);
    EXPECT_EQ(readAt(*reader, 2 * kPage, 7), "DESPUES");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(readAt(*reader, 2 * kPage, 7), "DESPUES") << i;
}

// A process whose mapped file another process cuts short goes on: the fault is caught, whether
// the mapped pages were read before or not.
TEST(MappedReads, ACutByAnotherProcessEndsNoRead) {
    for (bool readBefore : {false, true}) {
        SCOPED_TRACE(readBefore);
        TempDir dir;
        auto path = dir / "IPVISTA.DBF";
        auto reader = mappedReader(path, 64);
        if (!reader->mappedForReads()) GTEST_SKIP() << "not a local file system";
        if (readBefore) {
            for (size_t p = 0; p < 64; ++p) ASSERT_EQ(readAt(*reader, p * kPage, 8).size(), 8u);
        }
        pid_t child = ::fork();
        if (child == 0) _exit(::truncate(path.c_str(), 10 * kPage) == 0 ? 0 : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(WEXITSTATUS(status), 0);
        for (size_t p = 0; p < 64; ++p) {
            std::string got = readAt(*reader, p * kPage, 8);
            if (p < 10)
                EXPECT_EQ(got, pattern(64 * kPage, 'a').substr(p * kPage, 8)) << p;
            else
                EXPECT_EQ(got, "") << p;
        }
    }
}

}  // namespace

// Pages let go after a pass read again as the file holds them, another handle's writes to them
// meanwhile included; the parts of the range outside whole spans are kept and read as before.
TEST(MappedReads, PagesLetGoReadAgainAsTheFileHoldsThem) {
    TempDir dir;
    auto path = dir / "IPVISTA.DBF";
    const size_t pages = 3 * 512 + 5;  // three 2 MB spans and a few pages
    auto reader = mappedReader(path, pages);
    if (!reader->mappedForReads()) GTEST_SKIP() << "not a local file system";
    const std::string all = pattern(pages * kPage, 'a');
    ASSERT_EQ(readAt(*reader, 0, all.size()), all);
    reader->releaseRead(100, all.size());
    auto writer = File::open(path, File::Mode::ReadWrite);
    writer->write(600 * kPage + 3, "CAMBIO", 6);
    std::string want = all;
    want.replace(600 * kPage + 3, 6, "CAMBIO");
    EXPECT_EQ(readAt(*reader, 0, all.size()), want);
    reader->releaseRead(0, 0);
    reader->releaseRead(all.size() + kPage, kPage);  // past the end: nothing
    EXPECT_EQ(readAt(*reader, 512 * kPage - 7, 14), want.substr(512 * kPage - 7, 14));
}
