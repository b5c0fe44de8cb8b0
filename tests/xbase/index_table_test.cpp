// Tables with a structural compound index: every write of the engine keeps the tags current,
// in exclusive and shared use, across processes, transactions, pack and zap.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

#include "index_support.h"
#include "table_support.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using tabletest::TempDir;

namespace {

FieldList fields() {
    return {makeField("CODIGO", 'C', 6), makeField("NOMBRE", 'C', 5),
            makeField("IMPORTE", 'N', 8, 2), makeField("FECHA", 'D')};
}

struct TagDef {
    const char* name;
    const char* expr;
    // The brute-force order of a row: text (Windows-1252, padded), then number.
    std::function<std::pair<std::string, double>(const std::vector<Value>&)> key;
};

std::string padded(const Value& v, size_t n) {
    std::string s = utf8ToCp1252(v.str());
    s.resize(n, ' ');
    return s;
}

std::vector<TagDef> tagDefs() {
    return {
        {"CODIGO", "codigo",
         [](const auto& r) {
             return std::pair{padded(r[0], 6), 0.0};
         }},
        {"CODNOM", "CODIGO+NOMBRE",
         [](const auto& r) {
             return std::pair{padded(r[0], 6) + padded(r[1], 5), 0.0};
         }},
        {"IMPORTE", "IMPORTE",
         [](const auto& r) {
             return std::pair{std::string(), r[2].num()};
         }},
        {"FECHA", "fecha",
         [](const auto& r) {
             return std::pair{std::string(), double(r[3].date().jdn)};
         }},
        // Beyond fields: the expression language computes the key.
        {"MIXTO", "LEFT(codigo,2)+STR(importe,8,2)",
         [](const auto& r) {
             char num[16];
             std::snprintf(num, sizeof num, "%8.2f", r[2].num());
             return std::pair{padded(r[0], 6).substr(0, 2) + num, 0.0};
         }},
    };
}

std::vector<Value> randomRow(std::mt19937& rng) {
    static const char* letters[] = {"A", "B", "Ñ", "a"};
    std::string c, n;
    for (int i = 0, l = 1 + rng() % 4; i < l; ++i) c += letters[rng() % 3];
    for (int i = 0, l = rng() % 6; i < l; ++i) n += letters[rng() % 4];
    Date d =
        rng() % 6 == 0 ? Date{} : Date::fromYmd(2000 + rng() % 3, 1 + rng() % 12, 1 + rng() % 28);
    return {Value(c), Value(n), Value((static_cast<int>(rng() % 4001) - 2000) / 4.0), Value(d)};
}

void verify(Table& t, const std::string& when) {
    uint32_t n = t.recordCount();
    std::vector<std::vector<Value>> rows;
    for (uint32_t r = 1; r <= n; ++r) rows.push_back(t.getRow(r));
    ASSERT_NE(t.indexes(), nullptr) << when;
    for (const auto& def : tagDefs()) {
        std::vector<uint32_t> want(n);
        for (uint32_t i = 0; i < n; ++i) want[i] = i + 1;
        std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
            return def.key(rows[a - 1]) < def.key(rows[b - 1]);
        });
        Order* o = t.indexes()->tag(def.name);
        ASSERT_NE(o, nullptr) << def.name << ", " << when;
        std::vector<uint32_t> got;
        for (uint32_t r = o->first(); r && got.size() <= n; r = o->next(r)) got.push_back(r);
        ASSERT_EQ(got, want) << def.name << ", " << when;
    }
    auto problems = checkIndexes(t);
    ASSERT_TRUE(problems.empty()) << problems.front() << ", " << when;
}

std::unique_ptr<Table> tableWithTags(const std::filesystem::path& path, std::mt19937& rng,
                                     int rows = 0) {
    auto t = Table::create(path, fields());
    IndexSet& set = createStructuralIndex(*t);
    for (const auto& def : tagDefs()) set.createTag(def.name, def.expr);
    for (int i = 0; i < rows; ++i) t->append(randomRow(rng));
    return t;
}

uint8_t headerFlags(const std::filesystem::path& dbf) {
    std::ifstream in(dbf, std::ios::binary);
    in.seekg(28);
    return static_cast<uint8_t>(in.get());
}

void randomWrites(Table& t, std::mt19937& rng, int steps, bool exclusive) {
    for (int step = 0; step < steps; ++step) {
        unsigned op = rng() % 100;
        uint32_t n = t.recordCount();
        if (n == 0 || op < 45) {
            t.append(randomRow(rng));
        } else if (op < 72) {
            uint32_t r = 1 + rng() % n;
            auto fresh = randomRow(rng);
            int f = rng() % 5;
            if (f == 4)
                t.putRow(r, fresh);
            else
                t.put(r, f, fresh[f]);
        } else if (op < 97 || !exclusive) {
            t.setDeleted(1 + rng() % n, op < 87);
        } else if (step == steps / 2) {
            t.zap();
        } else {
            t.pack();
        }
        if (step < 10 || step % 100 == 0) verify(t, "step " + std::to_string(step));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace

TEST(IndexTable, EveryWriteOfTheEngineKeepsTheTagsCurrent) {
    TempDir dir;
    auto path = dir / "IPTRAIDC.DBF";
    std::mt19937 rng(31);
    {
        auto t = tableWithTags(path, rng);
        EXPECT_TRUE(std::filesystem::exists(dir / "IPTRAIDC.CDX"));
        EXPECT_EQ(t->tableFlags() & 0x01, 0x01);
        randomWrites(*t, rng, 1500, true);
        if (HasFatalFailure()) return;
        verify(*t, "exclusive end");
    }
    EXPECT_EQ(headerFlags(path) & 0x01, 0x01);
    {
        auto t = Table::open(path, OpenMode::Shared);
        verify(*t, "reopened");
        EXPECT_EQ(t->indexes()->tagNames(),
                  (std::vector<std::string>{"CODIGO", "CODNOM", "IMPORTE", "FECHA", "MIXTO"}));
        randomWrites(*t, rng, 800, false);
        if (HasFatalFailure()) return;
        verify(*t, "shared end");
    }
    auto t = Table::open(path, OpenMode::ReadOnly);
    verify(*t, "read-only");
    // Equal keys in record order: the rows sought by prefix come in the order written.
    uint32_t first = t->indexes()->tag("codigo")->seek(Value("A"), true);
    EXPECT_NE(first, 0u);
}

TEST(IndexTable, WithoutTagsThereIsNoCompoundFile) {
    TempDir dir;
    auto path = dir / "ipmae.dbf";
    {
        auto t = Table::create(path, fields());
        t->append({Value("X1"), Value("uno"), Value(1.0), Value(Date::fromYmd(2015, 1, 2))});
        IndexSet& set = createStructuralIndex(*t);
        set.createTag("codigo", "codigo");
        EXPECT_TRUE(std::filesystem::exists(dir / "ipmae.cdx"));
        set.deleteTag("CODIGO");
        EXPECT_FALSE(std::filesystem::exists(dir / "ipmae.cdx"));
        EXPECT_EQ(t->tableFlags() & 0x01, 0);
    }
    auto t = Table::open(path, OpenMode::Exclusive);
    EXPECT_EQ(t->indexes(), nullptr);
    // A compound file the header does not claim is not the table's.
    createStructuralIndex(*t).createTag("NOMBRE", "nombre");
    t->setTableFlags(t->tableFlags() & ~0x01);
    t.reset();
    EXPECT_EQ(Table::open(path)->indexes(), nullptr);
}

TEST(IndexTable, TransactionRollbackLeavesTheTagsAsTheyWere) {
    TempDir dir;
    auto path = dir / "IPTRAIDC.DBF";
    std::mt19937 rng(41);
    tableWithTags(path, rng, 300);
    for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
        auto t = Table::open(path, mode);
        for (bool commit : {false, true}) {
            uint32_t before = t->recordCount();
            {
                Transaction txn;
                txn.add(*t);
                for (int i = 0; i < 50; ++i) t->append(randomRow(rng));
                t->put(3, 0, Value("ZZZZ"));
                if (commit)
                    txn.commit();
                else
                    txn.rollback();
            }
            EXPECT_EQ(t->recordCount(), before + (commit ? 50 : 0));
            verify(*t, commit ? "committed" : "rolled back");
            if (HasFatalFailure()) return;
        }
    }
}

// One process appends and changes keys through its own table handle while another seeks and
// scans through its own.
TEST(IndexTable, TwoProcessesShareTheTags) {
    TempDir dir;
    auto path = dir / "IPTRAIDC.DBF";
    std::mt19937 rng(51);
    tableWithTags(path, rng, 200);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        try {
            auto t = Table::open(path, OpenMode::Shared);
            std::mt19937 crng(52);
            for (int i = 0; i < 900; ++i) {
                if (i % 3 == 2)
                    t->put(1 + crng() % 100, 0, randomRow(crng)[0]);
                else
                    t->append(randomRow(crng));
            }
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    auto t = Table::open(path, OpenMode::Shared);
    Order* o = t->indexes()->tag("CODNOM");
    int scans = 0;
    for (bool done = false; !done; ++scans) {
        done = indextest::writerEnded(child);
        indextest::expectStableRowsInOrder(
            *o, [&](uint32_t r) { return t->rawRecord(r).substr(1, 11); }, scans);
        if (HasFatalFailure()) return;
        uint32_t probe = 101 + static_cast<uint32_t>(scans * 7) % 100;
        std::string rec = t->rawRecord(probe);
        EXPECT_NE(o->seek(Value(cp1252ToUtf8(rec.substr(1, 11))), false), 0u);
    }
    EXPECT_GT(scans, 1);
    EXPECT_EQ(t->recordCount(), 800u);
    verify(*t, "after the writer");
}

// The suite's month files: a table with a single-tag file beside its structural tags; rows
// written through the table enter both.
TEST(IndexTable, SingleTagFilesAttachedToATableStayCurrent) {
    TempDir dir;
    auto path = dir / "TRACON01.DBF";
    std::mt19937 rng(61);
    auto codnom = [](const std::vector<Value>& r) { return padded(r[0], 6) + padded(r[1], 5); };
    auto expectOrder = [&](Table& t, Order& o) {
        std::vector<uint32_t> want(t.recordCount());
        for (uint32_t i = 0; i < want.size(); ++i) want[i] = i + 1;
        std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
            return codnom(t.getRow(a)) < codnom(t.getRow(b));
        });
        std::vector<uint32_t> got;
        for (uint32_t r = o.first(); r; r = o.next(r)) got.push_back(r);
        EXPECT_EQ(got, want);
        auto problems = checkIndexes(t);
        EXPECT_TRUE(problems.empty()) << problems.front();
    };
    {
        auto t = tableWithTags(path, rng, 100);
        Order& idx = createIndexFile(*t, dir / "TRACON01.IDX", "CODIGO+NOMBRE");
        EXPECT_EQ(idx.tagName(), "TRACON01");
        for (int i = 0; i < 200; ++i) t->append(randomRow(rng));
        for (uint32_t r = 1; r <= 50; ++r) t->put(r * 3, 1, randomRow(rng)[1]);
        expectOrder(*t, idx);
        verify(*t, "with the single-tag file");
    }
    auto t = Table::open(path, OpenMode::Shared);
    Order& idx = attachIndexFile(*t, dir / "tracon01.idx");
    for (int i = 0; i < 100; ++i) t->append(randomRow(rng));
    expectOrder(*t, idx);
    EXPECT_EQ(t->indexes()->tag("tracon01"), &idx);
    EXPECT_EQ(t->indexes()->tagNames().size(), tagDefs().size() + 1);
}

// A tag whose key this engine cannot compute (written by another program): a table open for
// writing refuses it rather than let the tag go stale; read-only, the table opens and only that
// tag fails.
TEST(IndexTable, ATagThatCannotBeKeptCurrentRefusesWriters) {
    TempDir dir;
    auto path = dir / "IPMAE.DBF";
    std::mt19937 rng(71);
    tableWithTags(path, rng, 20);
    const uint32_t header = 1536;  // the first tag's: after the file header and the directory
    {
        auto f = File::open(dir / "IPMAE.CDX", File::Mode::ReadWrite);
        const char expr[] = "NOSUCHFN(CODIGO)";
        f->write(header + 512, expr, sizeof expr);
        char len[2] = {static_cast<char>(sizeof expr), 0};
        f->write(header + 510, len, 2);
    }
    try {
        Table::open(path, OpenMode::Shared);
        ADD_FAILURE() << "opened for writing";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::BadFormat);
        EXPECT_NE(std::string(e.what()).find("CODIGO"), std::string::npos) << e.what();
    }
    auto t = Table::open(path, OpenMode::ReadOnly);
    ASSERT_NE(t->indexes(), nullptr);
    EXPECT_EQ(t->indexes()->tagNames().size(), tagDefs().size());
    EXPECT_THROW(t->indexes()->tag("CODIGO")->first(), Error);
    EXPECT_NE(t->indexes()->tag("FECHA")->first(), 0u);
}
