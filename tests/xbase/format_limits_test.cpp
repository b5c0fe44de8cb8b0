// What the format cannot hold is refused with an error before anything is written: rows past the
// room below the lock bytes, dates outside the years eight digits hold.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

using namespace xbase;
using tabletest::TempDir;
namespace fs = std::filesystem;

namespace {

uint16_t le16At(const fs::path& p, long at) {
    unsigned char b[2] = {};
    FILE* f = std::fopen(p.c_str(), "rb");
    std::fseek(f, at, SEEK_SET);
    if (std::fread(b, 1, 2, f) != 2) b[0] = b[1] = 0;
    std::fclose(f);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Gives the table `rows` rows without writing them: the file grows sparse to hold them.
void growSparse(const fs::path& p, uint32_t rows) {
    uint64_t header = le16At(p, 8), length = le16At(p, 10);
    uint64_t end = header + uint64_t(rows) * length;
    FILE* f = std::fopen(p.c_str(), "r+b");
    unsigned char count[4] = {
        static_cast<unsigned char>(rows), static_cast<unsigned char>(rows >> 8),
        static_cast<unsigned char>(rows >> 16), static_cast<unsigned char>(rows >> 24)};
    std::fseek(f, 4, SEEK_SET);
    std::fwrite(count, 1, 4, f);
    std::fflush(f);
    ASSERT_EQ(::ftruncate(::fileno(f), static_cast<off_t>(end + 1)), 0);
    std::fseek(f, static_cast<long>(end), SEEK_SET);
    std::fputc(0x1A, f);
    std::fclose(f);
}

// A table ends below its lock bytes: with tags below the table lock's range at 0x77FFFFFF,
// without them below the header byte at 0x40000000. The last row that fits is appended; the
// next is refused in Spanish, naming the table, with the file as it was.
TEST(FormatLimits, AnAppendPastTheRoomBelowTheLockBytesIsRefusedAndWritesNothing) {
    struct Case {
        const char* what;
        bool tags;
        OpenMode mode;
        uint64_t room;
    };
    for (const Case& c : {Case{"tags, shared", true, OpenMode::Shared, 0x77FFFFFF},
                          Case{"tags, exclusive", true, OpenMode::Exclusive, 0x77FFFFFF},
                          Case{"no tags, shared", false, OpenMode::Shared, 0x40000000}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::path p = dir / "IPLIBROS.DBF";
        {
            auto t = Table::create(p, {makeField("CODIGO", 'C', 10), makeField("TEXTO", 'C', 254),
                                       makeField("MAS", 'C', 254), makeField("FECHA", 'D', 8)});
            if (c.tags) createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
        }
        uint64_t header = le16At(p, 8), length = le16At(p, 10);
        uint32_t fit = static_cast<uint32_t>((c.room - 1 - header) / length);
        growSparse(p, fit - 1);
        auto t = Table::open(p, c.mode);
        EXPECT_EQ(t->append({Value("ULTIMA"), Value("x"), Value("y"), Value(Date{})}), fit);
        t->flush();
        uint64_t size = fs::file_size(p);
        ASSERT_LE(size, c.room);
        try {
            t->append({Value("DEMAS"), Value("x"), Value("y"), Value(Date{})});
            ADD_FAILURE() << "appended past the room";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("La tabla IPLIBROS"), std::string::npos)
                << e.what();
        }
        t->flush();
        EXPECT_EQ(t->recordCount(), fit);
        EXPECT_EQ(fs::file_size(p), size);
        EXPECT_EQ(t->get(fit, 0).str(), "ULTIMA    ");
    }
}

// Eight digits hold the years 1 to 9999; any other date is refused where it is stored, leaving
// the row as it was (it used to be stored as blanks, an empty date).
TEST(FormatLimits, ADateOutsideTheYearsEightDigitsHoldIsRefused) {
    TempDir dir;
    auto t = Table::create(dir / "IPFACTUR.DBF", {makeField("EMISION", 'D', 8)});
    t->append({Value(Date::fromYmd(2026, 12, 28))});
    for (Date d : {Date::fromYmd(10000, 1, 1), Date::fromYmd(0, 12, 31), Date::fromYmd(-5, 6, 1)}) {
        SCOPED_TRACE(d.jdn);
        try {
            t->put(1, 0, Value(d));
            ADD_FAILURE() << "stored";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::ValueTooWide) << e.what();
            EXPECT_NE(std::string(e.what()).find("EMISION"), std::string::npos) << e.what();
        }
        EXPECT_THROW(t->append({Value(d)}), Error);
        EXPECT_EQ(t->get(1, 0), Value(Date::fromYmd(2026, 12, 28)));
        EXPECT_EQ(t->recordCount(), 1u);
    }
    for (Date d : {Date::fromYmd(1, 1, 1), Date::fromYmd(9999, 12, 31), Date{}}) {
        t->put(1, 0, Value(d));
        EXPECT_EQ(t->get(1, 0), Value(d));
    }
}

}  // namespace
