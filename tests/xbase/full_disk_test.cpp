// Appends on a small file system that fills up: an append that fails leaves nothing behind (no
// row, no key, the count as it was), so a retry once there is room stores the row once.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "context_fixture.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

using namespace xbase;
using xbase::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// A 256 KiB tmpfs mounted on a temporary folder for the test's life, where the system allows it.
class SmallDisk {
  public:
    SmallDisk() {
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=256k") == 0)
            mounted_ = true;
        else
            why_ = std::string("cannot mount a small file system here: ") + std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const fs::path& path() const { return dir_.path(); }

  private:
    TempFolder dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace

TEST(FullDisk, AFailedAppendLeavesNothingAndARetryStoresTheRowOnce) {
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    fs::path table = disk.path() / "MOVIM.DBF";
    {
        auto t = Table::create(table, {makeField("CODIGO", 'C', 10), makeField("TEXTO", 'C', 200)});
        createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
    }
    {
        // Most of the room goes to a filler, so that the table meets the end soon.
        std::ofstream filler(disk.path() / "RELLENO.BIN", std::ios::binary);
        std::string block(4096, 'x');
        for (int i = 0; i < 40; ++i) filler << block;
    }
    auto t = Table::open(table);
    auto reader = Table::open(table);
    uint32_t stored = 0;
    bool failed = false;
    for (int i = 0; i < 5000 && !failed; ++i) {
        try {
            t->append({Value("K" + std::to_string(100000 + i)), Value(std::string(200, 'y'))});
            ++stored;
        } catch (const Error& e) {
            failed = true;
            EXPECT_EQ(e.code(), ErrorCode::Io) << e.what();
        }
    }
    ASSERT_TRUE(failed) << "the disk never filled";
    ASSERT_GT(stored, 0u);
    EXPECT_EQ(t->recordCount(), stored);
    EXPECT_EQ(reader->recordCount(), stored);
    EXPECT_EQ(checkIndexes(*reader), std::vector<std::string>{});
    {
        // No part of the failed row is left past the count: the file ends with its end mark.
        std::ifstream in(table, std::ios::binary);
        char h[12];
        in.read(h, sizeof h);
        uint64_t header = static_cast<unsigned char>(h[8]) | static_cast<unsigned char>(h[9]) << 8;
        EXPECT_EQ(fs::file_size(table), header + uint64_t(stored) * reader->recordLength() + 1);
    }
    EXPECT_EQ(reader->rawRecord(stored).substr(1, 7), "K" + std::to_string(100000 + stored - 1));

    fs::remove(disk.path() / "RELLENO.BIN");
    EXPECT_EQ(t->append({Value("RETRY"), Value("once")}), stored + 1);
    EXPECT_EQ(reader->recordCount(), stored + 1);
    EXPECT_EQ(checkIndexes(*reader), std::vector<std::string>{});
    uint32_t hits = 0;
    Order* o = reader->indexes()->tag("CODIGO");
    for (uint32_t r = o->first(); r; r = o->next(r))
        hits += reader->get(r, 0).str().starts_with("RETRY");
    EXPECT_EQ(hits, 1u);
}
