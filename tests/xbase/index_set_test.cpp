// Compound and single index files kept current through a sequence of table writes, checked
// against a brute-force order and by the integrity check.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "index_support.h"
#include "xbase/codepage.h"
#include "xbase/index/compact_index.h"

using namespace xbase;
using namespace xbase::index;
using indextest::FileRows;

namespace {

// CODIGO C 6, NOMBRE C 5, IMPORTE N 8.2, FECHA D; offsets count the deleted flag.
FieldList ledgerFields() {
    return {{"CODIGO", 'C', 6, 0, 0, 1},
            {"NOMBRE", 'C', 5, 0, 0, 7},
            {"IMPORTE", 'N', 8, 2, 0, 12},
            {"FECHA", 'D', 8, 0, 0, 20}};
}

struct Row {
    bool deleted = false;
    std::string codigo;  // Windows-1252, padded
    std::string nombre;
    double importe = 0;
    std::string fecha;  // YYYYMMDD or blanks

    std::string raw() const {
        char num[16];
        std::snprintf(num, sizeof num, "%8.2f", importe);
        return std::string(deleted ? "*" : " ") + codigo + nombre + num + fecha;
    }
};

std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

struct TagDef {
    const char* name;
    const char* expr;
    // The brute-force sort key of a row: text, then number.
    std::function<std::pair<std::string, double>(const Row&)> key;
};

std::vector<TagDef> ledgerTags() {
    return {
        {"CODIGO", "CODIGO",
         [](const Row& r) {
             return std::pair{r.codigo, 0.0};
         }},
        {"CODNOM", "codigo+nombre",
         [](const Row& r) {
             return std::pair{r.codigo + r.nombre, 0.0};
         }},
        {"NOMUP", "UPPER(NOMBRE)",
         [](const Row& r) {
             return std::pair{upperCp1252(r.nombre), 0.0};
         }},
        {"IMPORTE", "importe",
         [](const Row& r) {
             return std::pair{std::string(), r.importe};
         }},
        {"FECHA", "FECHA",
         [](const Row& r) {
             return std::pair{r.fecha, 0.0};
         }},
        {"CODFEC", "CODIGO+DTOS(FECHA)",
         [](const Row& r) {
             return std::pair{r.codigo + r.fecha, 0.0};
         }},
    };
}

class Ledger {
  public:
    Ledger(const std::string& name, bool exclusive)
        : dir_(indextest::tempDir(name)), exclusive_(exclusive) {
        auto rows = std::make_unique<FileRows>(dir_ / "ledger.dat", ledgerFields(), exclusive);
        rowsRaw_ = rows.get();
        set_ = CompactIndex::createCompound(dir_ / "LEDGER.CDX", std::move(rows));
        for (const auto& t : ledgerTags()) set_->createTag(t.name, t.expr);
    }
    void reopen() {
        set_.reset();
        auto rows = std::make_unique<FileRows>(dir_ / "ledger.dat", ledgerFields(), exclusive_);
        rowsRaw_ = rows.get();
        set_ = CompactIndex::openCompound(dir_ / "LEDGER.CDX", std::move(rows));
    }
    Row randomRow(std::mt19937& rng) {
        static const char* letters[] = {"A", "B", "\xD1", "a"};
        Row r;
        std::string c;
        int len = 1 + rng() % 4;
        for (int i = 0; i < len; ++i) c += letters[rng() % 3];
        r.codigo = pad(c, 6);
        std::string n;
        for (int i = 0, l = rng() % 6; i < l; ++i) n += letters[rng() % 4];
        r.nombre = pad(n, 5);
        r.importe = (static_cast<int>(rng() % 4001) - 2000) / 4.0;
        if (rng() % 5 == 0)
            r.fecha = "        ";
        else {
            char d[9];
            std::snprintf(d, sizeof d, "%04u%02u%02u", unsigned(2000 + rng() % 3),
                          unsigned(1 + rng() % 12), unsigned(1 + rng() % 28));
            r.fecha = d;
        }
        return r;
    }
    void append(const Row& r) {
        rows_.push_back(r);
        rowsRaw_->put(static_cast<uint32_t>(rows_.size()), r.raw());
        set_->rowAppended(static_cast<uint32_t>(rows_.size()), r.raw().data());
    }
    void change(uint32_t recno, const Row& after) {
        std::string before = rows_[recno - 1].raw();
        rows_[recno - 1] = after;
        rowsRaw_->put(recno, after.raw());
        set_->rowChanged(recno, before.data(), after.raw().data());
    }
    void pack() {
        std::vector<Row> kept;
        for (const auto& r : rows_)
            if (!r.deleted) kept.push_back(r);
        rows_ = kept;
        rowsRaw_->truncate(0);
        for (size_t i = 0; i < rows_.size(); ++i)
            rowsRaw_->put(static_cast<uint32_t>(i + 1), rows_[i].raw());
        set_->reindex();
    }
    void zap() {
        rows_.clear();
        rowsRaw_->truncate(0);
        set_->tableZapped();
    }
    // Every tag walked both ways against the brute-force order, and the integrity check.
    void verify(const std::string& when) {
        for (const auto& t : ledgerTags()) {
            std::vector<uint32_t> want(rows_.size());
            for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint32_t>(i + 1);
            std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
                return t.key(rows_[a - 1]) < t.key(rows_[b - 1]);
            });
            Order* o = set_->tag(t.name);
            ASSERT_NE(o, nullptr) << t.name;
            std::vector<uint32_t> got;
            for (uint32_t r = o->first(); r && got.size() <= want.size(); r = o->next(r))
                got.push_back(r);
            ASSERT_EQ(got, want) << t.name << " forwards, " << when;
            got.clear();
            for (uint32_t r = o->last(); r && got.size() <= want.size(); r = o->prev(r))
                got.push_back(r);
            std::reverse(got.begin(), got.end());
            ASSERT_EQ(got, want) << t.name << " backwards, " << when;
        }
        auto problems = set_->check();
        ASSERT_TRUE(problems.empty()) << problems.front() << ", " << when;
    }

    std::filesystem::path dir_;
    bool exclusive_;
    FileRows* rowsRaw_;
    std::unique_ptr<CompactIndex> set_;
    std::vector<Row> rows_;
};

}  // namespace

// Appends, key updates, deletes, recalls, packs and a zap, in exclusive and in shared use.
TEST(IndexSet, RandomWritesKeepEveryTagInOrder) {
    for (bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        Ledger l(exclusive ? "rand_x" : "rand_s", exclusive);
        std::mt19937 rng(exclusive ? 3 : 4);
        for (int step = 0; step < 3000; ++step) {
            unsigned op = rng() % 100;
            uint32_t n = static_cast<uint32_t>(l.rows_.size());
            if (n == 0 || op < 45) {
                l.append(l.randomRow(rng));
            } else if (op < 72) {
                uint32_t r = 1 + rng() % n;
                Row after = l.rows_[r - 1], fresh = l.randomRow(rng);
                switch (rng() % 4) {
                    case 0:
                        after.codigo = fresh.codigo;
                        break;
                    case 1:
                        after.nombre = fresh.nombre;
                        break;
                    case 2:
                        after.importe = fresh.importe;
                        break;
                    default:
                        after = fresh;
                        after.deleted = l.rows_[r - 1].deleted;
                }
                l.change(r, after);
            } else if (op < 87) {
                uint32_t r = 1 + rng() % n;
                Row after = l.rows_[r - 1];
                after.deleted = true;
                l.change(r, after);
            } else if (op < 97) {
                uint32_t r = 1 + rng() % n;
                Row after = l.rows_[r - 1];
                after.deleted = false;
                l.change(r, after);
            } else if (step == 1500) {
                l.zap();
            } else {
                l.pack();
            }
            if (step < 20 || step % 60 == 0) l.verify("step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
        l.verify("the end");
        l.reopen();
        l.verify("reopened");
        for (int i = 0; i < 200; ++i) l.append(l.randomRow(rng));
        l.verify("appended after reopening");
    }
}

// Keys held back (exclusive use, a transaction) enter their trees as one sorted batch, each leaf
// visited once for its run of keys: batches of every shape, small and large, into trees of
// several levels leave every tag in order and sound.
TEST(IndexSet, HeldBackBatchesOfEveryShapeKeepTheTagsInOrder) {
    using Batch = std::vector<Row>;
    auto randomRows = [](Ledger& l, std::mt19937& rng, size_t n) {
        Batch b;
        for (size_t i = 0; i < n; ++i) b.push_back(l.randomRow(rng));
        return b;
    };
    auto byRaw = [](const Row& x, const Row& y) { return x.raw() < y.raw(); };
    struct Shape {
        const char* name;
        std::function<Batch(Ledger&, std::mt19937&)> make;
    } shapes[] = {
        {"random, small", [&](Ledger& l, std::mt19937& rng) { return randomRows(l, rng, 300); }},
        {"random, large", [&](Ledger& l, std::mt19937& rng) { return randomRows(l, rng, 1500); }},
        {"one row repeated",
         [&](Ledger& l, std::mt19937& rng) { return Batch(700, l.randomRow(rng)); }},
        {"ascending",
         [&](Ledger& l, std::mt19937& rng) {
             Batch b = randomRows(l, rng, 900);
             std::sort(b.begin(), b.end(), byRaw);
             return b;
         }},
        {"descending",
         [&](Ledger& l, std::mt19937& rng) {
             Batch b = randomRows(l, rng, 900);
             std::sort(b.begin(), b.end(), byRaw);
             std::reverse(b.begin(), b.end());
             return b;
         }},
        {"below and above every key",
         [&](Ledger& l, std::mt19937& rng) {
             Batch b = randomRows(l, rng, 400);
             for (size_t i = 0; i < b.size(); ++i) {
                 b[i].codigo = pad(i % 2 ? "" : "\xFF\xFF\xFF\xFF\xFF\xFF", 6);
                 b[i].importe = i % 2 ? -9999.99 : 99999.99;  // the widest IMPORTE holds
             }
             return b;
         }},
    };
    int n = 0;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        Ledger l("batch" + std::to_string(n++), true);
        std::mt19937 rng(11);
        for (const Row& r : randomRows(l, rng, 6000)) l.append(r);
        l.verify("filled");
        for (int round = 1; round <= 2; ++round) {
            for (const Row& r : shape.make(l, rng)) l.append(r);
            l.verify("batch " + std::to_string(round));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(IndexSet, SeeksExactAndByPrefixOnPaddedKeys) {
    Ledger l("seek", false);
    struct {
        const char* codigo;
        double importe;
    } rows[] = {{"ABC", 3}, {"AB", 1}, {"ABD", -2.5}, {"B", 12.5}, {"AB", 1}, {"", 0}};
    for (const auto& r : rows) {
        Row row;
        row.codigo = pad(r.codigo, 6);
        row.nombre = pad("x", 5);
        row.importe = r.importe;
        row.fecha = "20150331";
        l.append(row);
    }
    Order* o = l.set_->tag("codigo");
    struct Case {
        const char* key;
        bool prefix;
        uint32_t found;
        uint32_t nearest;
    } cases[] = {
        {"AB", false, 2, 2},  {"AB", true, 2, 2},  {"ABD", true, 3, 3}, {"ABC", false, 1, 1},
        {"ABZ", false, 0, 4}, {"ABZ", true, 0, 4}, {"C", true, 0, 0},   {"", true, 6, 6},
        {"", false, 6, 6},    {"A", false, 0, 2},  {"A", true, 2, 2},   {"ABCDEFGH", false, 0, 3},
    };
    for (const auto& c : cases) {
        uint32_t nearest = 99;
        EXPECT_EQ(o->seek(Value(c.key), c.prefix, &nearest), c.found) << c.key << " " << c.prefix;
        EXPECT_EQ(nearest, c.nearest) << c.key << " " << c.prefix;
    }
    // Equal keys follow in record order after a seek.
    EXPECT_EQ(o->next(2), 5u);
    Order* imp = l.set_->tag("IMPORTE");
    EXPECT_EQ(imp->seek(Value(1.0), false), 2u);
    EXPECT_EQ(imp->seek(Value(-2.5), false), 3u);
    uint32_t nearest = 0;
    EXPECT_EQ(imp->seek(Value(2.0), false, &nearest), 0u);
    EXPECT_EQ(nearest, 1u);
    EXPECT_EQ(l.set_->tag("FECHA")->seek(Value(Date::fromYmd(2015, 3, 31)), false), 1u);
    EXPECT_THROW(imp->seek(Value("1"), false), Error);
}

// Tags are listed in the order they were created, a replaced one counting as new, through
// reindex and reopening; names are matched ignoring case.
TEST(IndexSet, TagsAreListedInCreationOrderAndDropped) {
    Ledger l("tags", true);
    std::mt19937 rng(5);
    for (int i = 0; i < 300; ++i) l.append(l.randomRow(rng));
    l.set_->createTag("alfa", "nombre+codigo");
    using Names = std::vector<std::string>;
    EXPECT_EQ(l.set_->tagNames(),
              (Names{"CODIGO", "CODNOM", "NOMUP", "IMPORTE", "FECHA", "CODFEC", "ALFA"}));
    EXPECT_NE(l.set_->tag("Alfa"), nullptr);
    EXPECT_EQ(l.set_->tag("alfa")->keyExpression(), "nombre+codigo");
    // Replacing a tag keeps the Order the caller holds.
    Order* held = l.set_->tag("ALFA");
    l.set_->createTag("ALFA", "codigo");
    EXPECT_EQ(l.set_->tag("alfa"), held);
    EXPECT_EQ(held->keyExpression(), "codigo");
    l.set_->deleteTag("CODFEC");
    EXPECT_THROW(l.set_->deleteTag("NADA"), Error);
    EXPECT_THROW(l.set_->createTag("MAL NOMBRE", "codigo"), Error);
    EXPECT_THROW(l.set_->createTag("NUEVO", "codigo+importe"), Error);
    EXPECT_EQ(l.set_->tag("NUEVO"), nullptr);
    l.set_->createTag("codnom", "CODIGO+NOMBRE");
    const Names order{"CODIGO", "NOMUP", "IMPORTE", "FECHA", "ALFA", "CODNOM"};
    EXPECT_EQ(l.set_->tagNames(), order);
    EXPECT_TRUE(l.set_->check().empty());
    l.set_->reindex();
    EXPECT_EQ(l.set_->tagNames(), order);
    l.reopen();
    EXPECT_EQ(l.set_->tagNames(), order);
    EXPECT_TRUE(l.set_->check().empty());
    // A structural file goes with its last tag.
    std::vector<bool> presence;
    l.set_->onFilePresence = [&](bool present) { presence.push_back(present); };
    for (const auto& name : l.set_->tagNames()) l.set_->deleteTag(name);
    EXPECT_FALSE(std::filesystem::exists(l.dir_ / "LEDGER.CDX"));
    EXPECT_EQ(presence, std::vector<bool>{false});
    l.set_->createTag("CODIGO", "codigo");
    EXPECT_TRUE(std::filesystem::exists(l.dir_ / "LEDGER.CDX"));
    EXPECT_EQ(presence, (std::vector<bool>{false, true}));
    EXPECT_TRUE(l.set_->check().empty());
}

TEST(IndexSet, SingleTagFileIsKeptCurrentAndReopened) {
    auto dir = indextest::tempDir("idx");
    auto make = [&](bool exclusive) {
        return std::make_unique<FileRows>(dir / "rows.dat", ledgerFields(), exclusive);
    };
    std::mt19937 rng(9);
    Ledger gen("idxgen", true);
    auto rows = make(true);
    FileRows* raw = rows.get();
    std::vector<Row> model;
    for (int i = 0; i < 500; ++i) {
        model.push_back(gen.randomRow(rng));
        raw->put(static_cast<uint32_t>(model.size()), model.back().raw());
    }
    auto idx = CompactIndex::createSingle(dir / "MES01.IDX", std::move(rows), "CODIGO+NOMBRE");
    for (int i = 0; i < 500; ++i) {
        model.push_back(gen.randomRow(rng));
        raw->put(static_cast<uint32_t>(model.size()), model.back().raw());
        idx->rowAppended(static_cast<uint32_t>(model.size()), model.back().raw().data());
    }
    EXPECT_EQ(idx->tagNames(), std::vector<std::string>{"MES01"});
    EXPECT_THROW(idx->createTag("OTRO", "codigo"), Error);
    idx.reset();
    idx = CompactIndex::openSingle(dir / "MES01.IDX", make(false));
    std::vector<uint32_t> want(model.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = static_cast<uint32_t>(i + 1);
    std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
        return model[a - 1].codigo + model[a - 1].nombre <
               model[b - 1].codigo + model[b - 1].nombre;
    });
    Order* o = idx->tag("mes01");
    ASSERT_NE(o, nullptr);
    std::vector<uint32_t> got;
    for (uint32_t r = o->first(); r; r = o->next(r)) got.push_back(r);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(idx->check().empty());
    // The header says what the file is: a compact, non-compound index of this key.
    char h[16];
    std::unique_ptr<File> f = File::open(dir / "MES01.IDX", File::Mode::ReadOnly);
    f->read(0, h, 16);
    EXPECT_EQ(getLe16(h + 12), 11);
    EXPECT_EQ(static_cast<uint8_t>(h[14]), kOptCompact);
    char pool[16] = {};
    f->read(512, pool, 13);
    EXPECT_STREQ(pool, "CODIGO+NOMBRE");
}

// One process appends and rewrites keys while another seeks and scans the same files.
TEST(IndexSet, AnotherProcessSeesEveryWriteAndNeverABrokenTree) {
    Ledger l("procs", false);
    std::mt19937 rng(21);
    for (int i = 0; i < 200; ++i) l.append(l.randomRow(rng));
    const int kWrites = 1500;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        try {
            Ledger& w = l;
            w.reopen();
            std::mt19937 crng(22);
            for (int i = 0; i < kWrites; ++i) {
                if (i % 3 == 2) {
                    uint32_t r = 1 + crng() % 100;
                    Row after = w.randomRow(crng);
                    w.change(r, after);
                } else {
                    w.append(w.randomRow(crng));
                }
            }
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    auto reader = std::make_unique<FileRows>(l.dir_ / "ledger.dat", ledgerFields(), false);
    FileRows* rows = reader.get();
    auto set = CompactIndex::openCompound(l.dir_ / "LEDGER.CDX", std::move(reader));
    Order* o = set->tag("CODNOM");
    Order* imp = set->tag("IMPORTE");
    int scans = 0;
    bool done = false;
    while (!done) {
        done = indextest::writerEnded(child);
        indextest::expectStableRowsInOrder(
            *o, [&](uint32_t r) { return rows->rawRecord(r).substr(1, 11); }, scans);
        if (HasFatalFailure()) return;
        uint32_t probe = 101 + static_cast<uint32_t>(scans * 37) % 100;
        std::string rec = rows->rawRecord(probe);
        uint32_t found = o->seek(Value(cp1252ToUtf8(rec.substr(1, 11))), false);
        EXPECT_NE(found, 0u);
        imp->seek(Value(1.0), false);
        ++scans;
    }
    EXPECT_GT(scans, 1);
    EXPECT_EQ(rows->recordCount(), 200u + 1000u);
    std::vector<uint32_t> all;
    for (uint32_t r = o->first(); r; r = o->next(r)) all.push_back(r);
    EXPECT_EQ(all.size(), 1200u);
    auto problems = set->check();
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
}
