// Reading and writing rows: every field type, both table versions, memo files, number rendering.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "table_support.h"
#include "xbase/codepage.h"
#include "xbase/dbf_codec.h"
#include "xbase/error.h"
#include "xbase/table.h"

using namespace xbase;
using tabletest::TempDir;

namespace {

std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

FieldList everyType(bool fox) {
    FieldList f = {makeField("nombre", 'C', 12),  makeField("monto", 'N', 12, 2),
                   makeField("tasa", 'F', 10, 4), makeField("activo", 'L'),
                   makeField("emision", 'D'),     makeField("nota", 'M')};
    if (fox) {
        f.push_back(makeField("cuenta", 'I'));
        f.push_back(makeField("saldo", 'Y'));
        f.push_back(makeField("hora", 'T'));
        f.push_back(makeField("razon", 'B', 8, 3));
    }
    return f;
}

std::vector<Value> rowOf(bool fox, int i) {
    std::vector<Value> r = {
        Value(std::string(i % 2 ? "Peña Ñúñez" : "ABC")),
        Value(1234.5 * i - 7),
        Value(0.125 * i),
        Value(i % 2 == 0),
        Value(Date::fromYmd(2015, 1 + i % 12, 1 + i % 28)),
        Value(std::string(
            i == 2 ? "" : "línea " + std::to_string(i) + std::string(size_t(i) * 150, 'x')))};
    if (fox) {
        r.push_back(Value(-100000 * i));
        r.push_back(Value(12.3456 * i));
        r.push_back(Value(DateTime{Date::fromYmd(2020, 2, 29).jdn + i, 3600000 * i + 17}));
        r.push_back(Value(3.141592653589793 * i));
    }
    return r;
}

void expectRow(Table& t, uint32_t recno, bool fox, int i) {
    auto want = rowOf(fox, i);
    auto got = t.getRow(recno);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(got[0].str(),
              want[0].str() + std::string(12 - utf8ToCp1252(want[0].str()).size(), ' '))
        << "recno " << recno;
    for (size_t k = 1; k < want.size(); ++k) {
        if (want[k].isNumeric())
            EXPECT_NEAR(got[k].num(), want[k].num(), 1e-9) << "field " << k << " recno " << recno;
        else
            EXPECT_EQ(got[k], want[k]) << "field " << k << " recno " << recno;
    }
}

}  // namespace

// C widths count bytes on disk: "Peña Ñúñez" is 10 bytes of cp1252, 15 of UTF-8 in memory.
class EveryType : public ::testing::TestWithParam<uint8_t> {};

TEST_P(EveryType, WritesAndReadsBackEveryTypeWithMemo) {
    TempDir dir;
    bool fox = GetParam() == 0x30;
    CreateOptions opt;
    opt.version = GetParam();
    {
        auto t = Table::create(dir / "TODO.DBF", everyType(fox), opt);
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(t->append(rowOf(fox, i)), uint32_t(i));
    }
    EXPECT_TRUE(std::filesystem::exists(dir / (fox ? "TODO.FPT" : "TODO.DBT")));
    auto t = Table::open(dir / "todo.dbf");
    EXPECT_EQ(t->version(), fox ? 0x30 : 0x83);
    EXPECT_EQ(t->codePage(), 0x03);
    EXPECT_EQ(t->recordCount(), 5u);
    for (int i = 1; i <= 5; ++i) expectRow(*t, uint32_t(i), fox, i);

    // A memo rewritten longer moves; shorter stays in place; both read back.
    auto memoPath = dir / (fox ? "TODO.FPT" : "TODO.DBT");
    t->put(3, 5, Value(std::string(2000, 'z')));
    auto grown = std::filesystem::file_size(memoPath);
    std::string pointer = t->rawRecord(4).substr(t->fields()[5].offset, t->fields()[5].width);
    t->put(4, 5, Value(std::string("corto")));
    EXPECT_EQ(std::filesystem::file_size(memoPath), grown);
    EXPECT_EQ(t->rawRecord(4).substr(t->fields()[5].offset, t->fields()[5].width), pointer);
    t->put(2, 5, Value(std::string("ahora con texto")));
    EXPECT_EQ(t->get(3, 5).str(), std::string(2000, 'z'));
    EXPECT_EQ(t->get(4, 5).str(), "corto");
    EXPECT_EQ(t->get(2, 5).str(), "ahora con texto");
    EXPECT_EQ(t->get(5, 5), rowOf(fox, 5)[5]);
}

INSTANTIATE_TEST_SUITE_P(Versions, EveryType, ::testing::Values(uint8_t(0x30), uint8_t(0x03)));

TEST(TableFormat, HeaderBytesFollowTheFamilyLayout) {
    TempDir dir;
    {
        auto t = Table::create(dir / "H.DBF", {makeField("A", 'C', 3), makeField("N", 'N', 5, 1),
                                               makeField("M", 'M')});
        t->append({Value("xy"), Value(2.25)});
    }
    std::string b = fileBytes(dir / "H.DBF");
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(uint8_t(b[0]), 0x30);
    EXPECT_EQ(getLe32(b.data() + 4), 1u);
    uint16_t header = getLe16(b.data() + 8);
    EXPECT_EQ(header, 32 + 3 * 32 + 1 + 263);
    EXPECT_EQ(getLe16(b.data() + 10), 1 + 3 + 5 + 4);
    EXPECT_EQ(uint8_t(b[28]), 0x02);  // has a memo file
    EXPECT_EQ(uint8_t(b[29]), 0x03);
    EXPECT_EQ(b[32 + 3 * 32], 0x0D);
    EXPECT_EQ(std::string(b.data() + 32, 2), std::string("A\0", 2));
    EXPECT_EQ(getLe32(b.data() + 64 + 12), 4u);  // offset of N in the record
    EXPECT_EQ(b.substr(header, 13), std::string(" xy   2.3") + std::string(4, '\0'));
    EXPECT_EQ(b.size(), size_t(header) + 13 + 1);
    EXPECT_EQ(b.back(), 0x1A);
    std::string memo = fileBytes(dir / "H.FPT");
    EXPECT_EQ(memo.size(), 512u);
    EXPECT_EQ(getBe32(memo.data()), 8u);       // next free block
    EXPECT_EQ(getBe16(memo.data() + 6), 64u);  // block size
}

TEST(TableFormat, DbaseThreeMemoUsesTenDigitPointersAndTextEnds) {
    TempDir dir;
    CreateOptions opt;
    opt.version = 0x03;
    {
        auto t = Table::create(dir / "IPDIR.DBF", {makeField("D", 'M')}, opt);
        t->append({Value("uno")});
        t->append({Value(std::string(600, 'x'))});
    }
    std::string b = fileBytes(dir / "IPDIR.DBF");
    EXPECT_EQ(uint8_t(b[0]), 0x83);
    EXPECT_EQ(b.substr(getLe16(b.data() + 8), 22), "          1          2");
    std::string m = fileBytes(dir / "IPDIR.DBT");
    EXPECT_EQ(getLe32(m.data()), 4u);  // blocks 1 and 2-3 used
    EXPECT_EQ(m[16], 0x03);
    EXPECT_EQ(m.substr(512, 5), "uno\x1A\x1A");
    EXPECT_EQ(m.substr(1024 + 600, 2), "\x1A\x1A");
    EXPECT_EQ(m.size(), 4u * 512);
}

TEST(TableFormat, DbaseThreeWithoutMemoHasNoBacklink) {
    TempDir dir;
    CreateOptions opt;
    opt.version = 0x03;
    { Table::create(dir / "D3.DBF", {makeField("A", 'C', 2)}, opt); }
    std::string b = fileBytes(dir / "D3.DBF");
    EXPECT_EQ(uint8_t(b[0]), 0x03);
    EXPECT_EQ(getLe16(b.data() + 8), 32 + 32 + 1);
    EXPECT_EQ(b.size(), size_t(32 + 32 + 1 + 1));
}

TEST(NumberFormat, RoundsHalfAwayOnFifteenDigitsAndRefusesOverflow) {
    struct Case {
        double v;
        int width, decimals;
        const char* out;  // null: too wide
    } cases[] = {
        {2.675, 6, 2, "  2.68"},
        {-2.675, 6, 2, " -2.68"},
        {0.125, 5, 2, " 0.13"},
        {1.005, 5, 2, " 1.01"},
        {0.5, 3, 0, "  1"},
        {-0.5, 3, 0, " -1"},
        {0.1 + 0.2, 4, 2, "0.30"},
        {0.5, 3, 2, ".50"},
        {-0.001, 5, 2, " 0.00"},
        {123456789012345678.0, 20, 0, "  123456789012346000"},
        {9007199254740991.0, 17, 0, " 9007199254740991"},
        {1234567890123.4567, 17, 3, "1234567890123.460"},
        {99999, 5, 0, "99999"},
        {100000, 5, 0, nullptr},
        {999.996, 6, 2, nullptr},
        {12345.6, 8, 2, "12345.60"},
        {1e300, 20, 2, nullptr},
        {-12.5, 4, 0, " -13"},
        {7, 4, 0, "   7"},
    };
    for (const auto& c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        bool ok = formatNumber(c.v, c.width, c.decimals, buf);
        if (!c.out) {
            EXPECT_FALSE(ok) << c.v;
        } else {
            ASSERT_TRUE(ok) << c.v;
            EXPECT_EQ(std::string(buf, size_t(c.width)), c.out) << c.v;
        }
    }
    EXPECT_EQ(parseNumber("   -12.50", 9), -12.5);
    EXPECT_EQ(parseNumber("     ", 5), 0);
    EXPECT_EQ(parseNumber("  1.5E3", 7), 1500);
}

TEST(TableValues, TooWideAndWrongTypesAreRefusedAndLeaveTheRow) {
    TempDir dir;
    auto t = Table::create(
        dir / "W.DBF", {makeField("C", 'C', 4), makeField("N", 'N', 5, 2), makeField("D", 'D')});
    uint32_t r = t->append({Value("ab"), Value(1.5)});
    struct Case {
        int field;
        Value v;
        ErrorCode code;
    } cases[] = {
        {0, Value("abcde"), ErrorCode::ValueTooWide}, {0, Value("añoss"), ErrorCode::ValueTooWide},
        {1, Value(100.0), ErrorCode::ValueTooWide},   {1, Value(-99.999), ErrorCode::ValueTooWide},
        {1, Value("1"), ErrorCode::TypeMismatch},     {2, Value(3.0), ErrorCode::TypeMismatch}};
    for (const auto& c : cases) {
        try {
            t->put(r, c.field, c.v);
            ADD_FAILURE() << "accepted a bad value for field " << c.field;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
        }
    }
    EXPECT_EQ(t->rawRecord(r), " ab   1.50        ");
    // Blanks past the width are padding; "año " is four bytes on disk.
    t->put(r, 0, Value("año       "));
    EXPECT_EQ(t->get(r, 0).str(), "año ");
    t->put(r, 1, Value(99.99));
    EXPECT_EQ(t->get(r, 1).num(), 99.99);
    EXPECT_THROW(t->put(r, 1, Value(1000.0)), Error);
}

TEST(TableValues, BlankFieldsReadAsEmpty) {
    TempDir dir;
    auto t = Table::create(dir / "B.DBF", everyType(true));
    uint32_t r = t->appendBlank();
    auto row = t->getRow(r);
    EXPECT_EQ(row[0].str(), std::string(12, ' '));
    EXPECT_EQ(row[1].num(), 0);
    EXPECT_EQ(row[3].logical(), false);
    EXPECT_TRUE(row[4].date().empty());
    EXPECT_EQ(row[5].str(), "");
    EXPECT_EQ(row[6].num(), 0);
    EXPECT_TRUE(row[8].dateTime().empty());
    // Null clears a field to its blank.
    t->put(r, 1, Value(5.0));
    t->put(r, 1, Value());
    EXPECT_EQ(t->rawRecord(r).substr(13, 12), std::string(12, ' '));
}

TEST(TableFiles, OpensIgnoringCaseAndAnyExtension) {
    TempDir dir;
    { Table::create(dir / "IPMAE.DBF", {makeField("CODPRE", 'C', 5)})->append({Value("00001")}); }
    auto a = Table::open(dir / "ipmae.dbf");
    EXPECT_EQ(a->name(), "IPMAE");
    EXPECT_EQ(a->path().filename(), "IPMAE.DBF");
    EXPECT_EQ(a->fieldIndex("codpre"), 0);
    EXPECT_TRUE(a->hasField("CodPre"));
    EXPECT_FALSE(a->hasField("CODPR"));
    EXPECT_THROW(Table::open(dir / "nothere.dbf"), Error);

    std::filesystem::copy_file(dir / "IPMAE.DBF", dir / "KVCTL.ORG");
    auto org = Table::open(dir / "kvctl.org", OpenMode::ReadOnly);
    EXPECT_EQ(org->get(1, 0).str(), "00001");
    EXPECT_THROW(org->put(1, 0, Value("x")), Error);
    // A new table with the template's structure.
    auto fresh = Table::create(dir / "NUEVO.DBF", org->fields());
    EXPECT_EQ(fresh->fields(), org->fields());
    EXPECT_EQ(fresh->recordCount(), 0u);
    EXPECT_THROW(Table::create(dir / "nuevo.dbf", org->fields()), Error);
}
