// Damaged tables, memo files and indexes: each case is one small fixture made from a sound table
// by changing a few bytes. A damaged file gives an Error naming the file and what is wrong, never
// a crash, a hang, a huge allocation or a silently wrong answer.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "context_fixture.h"
#include "xbase/dbf_codec.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

using namespace xbase;
using xbase::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr int kRows = 20;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void spill(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// CLIENTE.DBF: 20 rows, a memo, a tag on CODIGO; `many` rows more make the tag's tree two
// levels deep.
void makeSound(const fs::path& dir, int rows = kRows) {
    auto t = Table::create(
        dir / "CLIENTE.DBF",
        {makeField("CODIGO", 'C', 6), makeField("NOMBRE", 'C', 10), makeField("ALTA", 'D'),
         makeField("ACTIVO", 'L'), makeField("SALDO", 'N', 10, 2), makeField("NOTAS", 'M')});
    createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
    for (int i = 1; i <= rows; ++i)
        t->append({Value(std::to_string(100000 + i)), Value("N" + std::to_string(i)),
                   Value(Date::fromYmd(2024, 1, 1 + i % 28)), Value(i % 2 == 0), Value(i * 1.5),
                   Value(i % 5 == 0 ? std::string("nota") : std::string())});
}

void setLe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
void setBe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * (3 - i)));
}
uint32_t le32(const std::string& b, size_t at) {
    return getLe32(b.data() + at);
}

// Field descriptor i of a table's header.
size_t field(int i) {
    return 32 + 32 * size_t(i);
}

// What the whole table gives when read: opened, every row and field read, every tag walked
// both ways, one row appended and the tags checked.
void useFully(const fs::path& dir) {
    auto t = Table::open(dir / "CLIENTE.DBF", OpenMode::Shared);
    uint32_t n = t->recordCount();
    for (uint32_t r = 1; r <= n; ++r) t->getRow(r);
    t->scan([](const RecordRef&) { return true; });
    if (IndexSet* s = t->indexes()) {
        for (const auto& name : s->tagNames()) {
            Order* o = s->tag(name);
            for (uint32_t r = o->first(); r; r = o->next(r)) {
            }
            for (uint32_t r = o->last(); r; r = o->prev(r)) {
            }
        }
    }
    t->put(1, 5, Value(std::string("una nota nueva, larga")));
    t->append({Value("999999")});
    auto problems = checkIndexes(*t);
    if (!problems.empty()) throw Error(ErrorCode::DamagedIndex, problems.front());
}

struct Case {
    const char* name;
    const char* file;  // the file changed: "DBF", "CDX", "FPT"
    std::function<void(std::string&)> damage;
    ErrorCode code;
    const char* says;  // a word the message holds
};

}  // namespace

TEST(DamagedFiles, EachGivesAnErrorNamingTheFile) {
    const std::vector<Case> cases = {
        {"count past the end", "DBF", [](std::string& b) { setLe32(b, 4, 25); },
         ErrorCode::BadFormat, "counts 25"},
        {"count of 0xFFFFFFFF", "DBF", [](std::string& b) { setLe32(b, 4, 0xFFFFFFFF); },
         ErrorCode::BadFormat, "repair"},
        {"count of 0x7FFFFFFF", "DBF", [](std::string& b) { setLe32(b, 4, 0x7FFFFFFF); },
         ErrorCode::BadFormat, "repair"},
        {"file cut short", "DBF",
         [](std::string& b) { b.resize(b.size() - 3 * size_t(getLe16(b.data() + 10)) - 1); },
         ErrorCode::BadFormat, "holds 17"},
        {"logical of width 0", "DBF", [](std::string& b) { b[field(3) + 16] = 0; },
         ErrorCode::BadFormat, "ACTIVO"},
        {"date of width 4", "DBF", [](std::string& b) { b[field(2) + 16] = 4; },
         ErrorCode::BadFormat, "ALTA"},
        {"integer of width 2 as the last field", "DBF",
         [](std::string& b) {
             b[field(5) + 11] = 'I';
             b[field(5) + 16] = 2;
         },
         ErrorCode::BadFormat, "NOTAS"},
        {"currency of width 3 as the last field", "DBF",
         [](std::string& b) {
             b[field(5) + 11] = 'Y';
             b[field(5) + 16] = 3;
         },
         ErrorCode::BadFormat, "NOTAS"},
        {"no fields", "DBF", [](std::string& b) { b[field(0)] = 0x0D; }, ErrorCode::BadFormat,
         "no fields"},
        {"empty index file", "CDX", [](std::string& b) { b.clear(); }, ErrorCode::DamagedIndex,
         "cut short"},
        {"index cut in the middle", "CDX", [](std::string& b) { b.resize(1700); },
         ErrorCode::DamagedIndex, "cut short"},
        {"tag directory key length 4", "CDX", [](std::string& b) { b[12] = 4; },
         ErrorCode::DamagedIndex, "tag directory"},
        {"tag directory emptied", "CDX", [](std::string& b) { b[1024 + 2] = b[1024 + 3] = 0; },
         ErrorCode::DamagedIndex, "no tags"},
        {"directory leaf its own right sibling", "CDX",
         [](std::string& b) { setLe32(b, 1024 + 8, 1024); }, ErrorCode::DamagedIndex, "cycle"},
        {"tag leaf its own left sibling", "CDX",
         [](std::string& b) {
             uint32_t root = le32(b, 1536);
             setLe32(b, root + 4, root);
         },
         ErrorCode::DamagedIndex, "cycle"},
        {"leaf with duplicate bits past the entry", "CDX",
         [](std::string& b) {
             uint32_t root = le32(b, 1536);
             b[root + 21] = static_cast<char>(200);
         },
         ErrorCode::DamagedIndex, "entry layout"},
        {"count lower than the tags' rows", "DBF", [](std::string& b) { setLe32(b, 4, 1); },
         ErrorCode::DamagedIndex, "lists record"},
        {"memo pointer of ten nines", "DBF",
         [](std::string& b) {
             // Retyped as a dBASE III memo pointer of 10 digits over NOMBRE.
             size_t rec = getLe16(b.data() + 8) + 1 + 6;
             b[field(1) + 11] = 'M';
             b.replace(rec, 10, "9999999999");
         },
         ErrorCode::BadFormat, "memo pointer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        makeSound(dir.path());
        fs::path file = dir.path() / (std::string("CLIENTE.") + c.file);
        std::string bytes = slurp(file);
        c.damage(bytes);
        spill(file, bytes);
        try {
            useFully(dir.path());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << e.what();
            std::string what = e.what();
            EXPECT_NE(what.find("CLIENTE"), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

// Cycles in a deeper tree: an interior node that is its own first child, a leaf that is its own
// right sibling. Walks end with an error instead of running for ever.
TEST(DamagedFiles, PointerCyclesInATwoLevelTreeEndTheWalk) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "leaf" : "interior");
        TempFolder dir;
        makeSound(dir.path(), 600);
        fs::path cdx = dir.path() / "CLIENTE.CDX";
        std::string b = slurp(cdx);
        uint32_t root = le32(b, 1536);
        ASSERT_EQ(b[root] & 2, 0) << "the root should be an interior node";
        const int kl = 6;
        uint32_t firstChild = getBe32(b.data() + root + 12 + kl + 4);
        if (which == 0)
            setBe32(b, root + 12 + kl + 4, root);
        else
            setLe32(b, firstChild + 8, firstChild);
        spill(cdx, b);
        try {
            useFully(dir.path());
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::DamagedIndex) << e.what();
            EXPECT_NE(std::string(e.what()).find("CLIENTE.CDX"), std::string::npos) << e.what();
        }
    }
}

// A memo file whose next free block points far past its end: the write goes at the end.
TEST(DamagedFiles, AMemoNextFreeBlockPastTheEndIsNotTrusted) {
    TempFolder dir;
    makeSound(dir.path());
    fs::path fpt = dir.path() / "CLIENTE.FPT";
    std::string b = slurp(fpt);
    uint64_t size = b.size();
    setBe32(b, 0, 0xF0000000);
    spill(fpt, b);
    auto t = Table::open(dir.path() / "CLIENTE.DBF");
    t->put(2, 5, Value(std::string(300, 'x')));
    EXPECT_LT(fs::file_size(fpt), size + 1024);
    EXPECT_EQ(t->get(2, 5), Value(std::string(300, 'x')));
}

// A record longer than its fields (padding some writers leave) packs, keeping its padding; a
// count the file cannot hold is mended only by an explicit repair.
TEST(DamagedFiles, PaddedRecordsPackAndARepairMendsTheCount) {
    TempFolder dir;
    {
        auto t = Table::create(dir.path() / "PAD.DBF", {makeField("A", 'C', 4)});
        for (int i = 0; i < 6; ++i) t->append({Value(std::to_string(i))});
        t->setDeleted(2, true);
    }
    {
        // Pad every record with 64 bytes: header record length and the rows.
        fs::path p = dir.path() / "PAD.DBF";
        std::string b = slurp(p);
        uint16_t hl = getLe16(b.data() + 8), rl = getLe16(b.data() + 10);
        std::string out = b.substr(0, hl);
        putLe16(out.data() + 10, static_cast<uint16_t>(rl + 64));
        for (int i = 0; i < 6; ++i) out += b.substr(hl + size_t(i) * rl, rl) + std::string(64, ' ');
        out += '\x1A';
        spill(p, out);
    }
    {
        auto t = Table::open(dir.path() / "PAD.DBF", OpenMode::Exclusive);
        t->pack();
        EXPECT_EQ(t->recordCount(), 5u);
        EXPECT_EQ(t->get(2, 0), Value("2   "));
    }
    {
        fs::path p = dir.path() / "PAD.DBF";
        std::string b = slurp(p);
        setLe32(b, 4, 0xFFFFFFFF);
        spill(p, b);
    }
    EXPECT_THROW(Table::open(dir.path() / "PAD.DBF"), Error);
    EXPECT_EQ(Table::repair(dir.path() / "PAD.DBF"), 5u);
    auto t = Table::open(dir.path() / "PAD.DBF");
    EXPECT_EQ(t->recordCount(), 5u);
    EXPECT_EQ(t->append({Value("new")}), 6u);
}

// A number field whose text a damaged file turned into "inf", "nan" or an overflowing exponent
// reads as 0, never as a value no field can hold.
TEST(DamagedFiles, ANumberFieldNeverReadsAsInfinityOrNan) {
    for (const char* text : {"       inf", "       nan", "     1e999", "  -1e9999"}) {
        SCOPED_TRACE(text);
        TempFolder dir;
        makeSound(dir.path());
        fs::path dbf = dir.path() / "CLIENTE.DBF";
        std::string b = slurp(dbf);
        size_t rec = getLe16(b.data() + 8) + 1 + 6 + 10 + 8 + 1;  // row 1's SALDO
        b.replace(rec, 10, std::string(text).substr(0, 10));
        spill(dbf, b);
        auto t = Table::open(dbf);
        EXPECT_EQ(t->get(1, 4), Value(0.0));
    }
}

// A first tag that fails on a row leaves no compound file and no header flag behind.
TEST(DamagedFiles, AFailedFirstTagLeavesNoIndexFile) {
    TempFolder dir;
    {
        auto t = Table::create(dir.path() / "T.DBF", {makeField("A", 'N', 4)});
        t->append({Value(2.0)});
        t->appendBlank();
        IndexSet& set = createStructuralIndex(*t);
        EXPECT_THROW(set.createTag("M", "NOSUCHFN(A)"), Error);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "T.CDX"));
    auto t = Table::open(dir.path() / "T.DBF");
    EXPECT_EQ(t->tableFlags() & 0x01, 0);
    EXPECT_EQ(t->indexes(), nullptr);
}

// A count damaged downwards is not taken for an append that died: the rows past it stay.
TEST(DamagedFiles, ACountBelowTheRowsLeavesTheRowsInPlace) {
    TempFolder dir;
    makeSound(dir.path());
    fs::path dbf = dir.path() / "CLIENTE.DBF";
    std::string b = slurp(dbf);
    setLe32(b, 4, 3);
    spill(dbf, b);
    {
        auto t = Table::open(dbf);
        EXPECT_EQ(t->recordCount(), 3u);
    }
    EXPECT_EQ(slurp(dbf), b);
}
