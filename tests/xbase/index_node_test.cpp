// The node and tree layer of the compact index format, over plain files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/index/key.h"
#include "xbase/index/node.h"
#include "xbase/index/tree.h"

using namespace xbase;
using namespace xbase::index;
namespace fs = std::filesystem;

namespace {

fs::path tempDir(const std::string& name) {
    fs::path p =
        fs::temp_directory_path() / ("ip_index_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

}  // namespace

TEST(IndexKey, NumbersSortAsTheirBytes) {
    std::vector<double> values = {-1e300, -12345.5, -1, -0.5, -1e-300, 0,    1e-300,
                                  0.25,   1,        2,  10,   1e15,    1e300};
    std::vector<std::string> keys;
    for (double v : values) {
        std::string k(8, '\0');
        encodeNumber(v, k.data());
        EXPECT_EQ(decodeNumber(k.data()), v);
        keys.push_back(k);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()))
        << "byte order differs from numeric order";
    std::string zero(8, '\0'), negZero(8, '\0');
    encodeNumber(0.0, zero.data());
    encodeNumber(-0.0, negZero.data());
    EXPECT_EQ(zero, negZero);
    // 1.0 is 3FF0000000000000: the sign bit set for a positive number.
    std::string one(8, '\0');
    encodeNumber(1.0, one.data());
    EXPECT_EQ(one, std::string("\xBF\xF0\0\0\0\0\0\0", 8));
}

TEST(IndexKey, BuiltinExpressions) {
    FieldList f = {{"CODIGO", 'C', 6, 0, 0, 1},
                   {"NOMBRE", 'C', 4, 0, 0, 7},
                   {"IMPORTE", 'N', 8, 2, 0, 11},
                   {"FECHA", 'D', 8, 0, 0, 19}};
    const std::string pena = utf8ToCp1252("peña"), upperPena = utf8ToCp1252("PEÑA");
    std::string rec = " AB12  " + pena + "  -12.50" + "20150331";
    struct Case {
        const char* expr;
        char type;
        int length;
        std::string key;
    } cases[] = {
        {"codigo", 'C', 6, "AB12  "},
        {"CODIGO+NOMBRE", 'C', 10, "AB12  " + pena},
        {"upper(nombre) + codigo", 'C', 10, upperPena + "AB12  "},
        {"DTOS(fecha)", 'C', 8, "20150331"},
        {"STR(importe, 7, 1)", 'C', 7, "  -12.5"},
        {"codigo+DTOS(fecha)", 'C', 14, "AB12  20150331"},
    };
    for (const auto& c : cases) {
        KeySpec s = compileBuiltinKey(f, c.expr);
        EXPECT_EQ(s.type, c.type) << c.expr;
        ASSERT_EQ(s.length, c.length) << c.expr;
        std::string out(s.length, '?');
        s.eval(rec.data(), out.data());
        EXPECT_EQ(out, c.key) << c.expr;
    }
    KeySpec n = compileBuiltinKey(f, "importe");
    std::string out(8, '\0');
    n.eval(rec.data(), out.data());
    EXPECT_EQ(n.type, 'N');
    EXPECT_EQ(decodeNumber(out.data()), -12.5);
    KeySpec d = compileBuiltinKey(f, "fecha");
    d.eval(rec.data(), out.data());
    EXPECT_EQ(d.type, 'D');
    EXPECT_EQ(decodeNumber(out.data()), Date::fromYmd(2015, 3, 31).jdn);
    for (const char* bad : {"importe+codigo", "nada", "LEFT(codigo,2)", "codigo+", "codigo nombre"})
        EXPECT_THROW(compileBuiltinKey(f, bad), Error) << bad;
}

TEST(IndexKey, StrRoundsAsTheExpressionLanguageDoes) {
    FieldList f = {{"IMPORTE", 'N', 8, 3, 0, 1}};
    struct Case {
        const char* stored;
        const char* expr;
        const char* key;
    } cases[] = {
        {"   2.250", "STR(importe, 6, 1)", "   2.3"},  // exact in binary, still away from zero
        {"  -2.250", "STR(importe, 6, 1)", "  -2.3"}, {"   2.675", "STR(importe, 6, 2)", "  2.68"},
        {"1234.567", "STR(importe, 6, 2)", "1234.6"},  // decimals give way first
        {"9999.999", "STR(importe, 4)", "****"},
    };
    for (const auto& c : cases) {
        std::string rec = std::string(" ") + c.stored;
        KeySpec s = compileBuiltinKey(f, c.expr);
        std::string out(static_cast<size_t>(s.length), '?');
        s.eval(rec.data(), out.data());
        EXPECT_EQ(out, c.key) << c.stored << " " << c.expr;
    }
}

// Keys compare as unsigned bytes, whatever their length and wherever they first differ.
TEST(IndexNode, KeysCompareAsMemcmpDoes) {
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    const std::pair<char, char> pairs[] = {
        {'A', 'B'}, {'\0', '\x01'}, {'\x7F', '\x80'}, {'\xFE', '\xFF'}, {' ', '\xF1'}};
    for (int len = 1; len <= 40; ++len) {
        std::string a(len, 'K'), b(len, 'K');
        EXPECT_EQ(compareKeys(a.data(), b.data(), len), 0) << len;
        for (int at = 0; at < len; ++at) {
            for (auto [lo, hi] : pairs) {
                a.assign(len, 'K');
                b.assign(len, 'K');
                a[at] = lo;
                b[at] = hi;
                if (at + 1 < len) a[len - 1] = '\xFF';  // a later byte must not decide
                ASSERT_EQ(compareKeys(a.data(), b.data(), len), -1) << len << " at " << at;
                ASSERT_EQ(compareKeys(b.data(), a.data(), len), 1) << len << " at " << at;
            }
        }
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        int len = 1 + rng() % 24;
        std::string a(len, 'A'), b(len, 'A');
        for (int c = 0; c < len; ++c) {
            a[c] = "AB\x80\xFF"[rng() % 4];
            b[c] = "AB\x80\xFF"[rng() % 4];
        }
        ASSERT_EQ(compareKeys(a.data(), b.data(), len), sign(std::memcmp(a.data(), b.data(), len)))
            << len;
    }
}

TEST(IndexNode, LeafLayoutMatchesTheFormat) {
    KeyShape s{4, ' '};
    Node n;
    leafInsert(n, 0, "AB  ", 1, s);
    leafInsert(n, 1, "ABC ", 2, s);
    char page[kNodeSize];
    encodeNode(n, s, page);
    EXPECT_EQ(getLe16(page), kLeafNode);
    EXPECT_EQ(getLe16(page + 2), 2);
    EXPECT_EQ(getLe32(page + 4), kNone);
    EXPECT_EQ(getLe32(page + 8), kNone);
    EXPECT_EQ(getLe16(page + 12), 488 - 6 - 3);  // free space
    EXPECT_EQ(getLe32(page + 14), 0x3FFFFu);     // record number mask: 18 bits
    EXPECT_EQ(page[18], 7);                      // duplicate count mask: 3 bits hold 4
    EXPECT_EQ(page[19], 7);
    EXPECT_EQ(page[20], 18);
    EXPECT_EQ(page[21], 3);
    EXPECT_EQ(page[22], 3);
    EXPECT_EQ(page[23], 3);  // bytes per entry
    // Entry 0: record 1, no duplicate bytes, two trailing blanks.
    EXPECT_EQ(std::string(page + 24, 3), std::string("\x01\x00\x40", 3));
    // Entry 1: record 2, "AB" shared, one trailing blank.
    EXPECT_EQ(std::string(page + 27, 3), std::string("\x02\x00\x28", 3));
    EXPECT_EQ(std::string(page + 509, 3), "CAB");  // keys packed from the end
    Node back;
    decodeNode(page, s, back);
    EXPECT_EQ(back.keys, n.keys);
    EXPECT_EQ(back.recnos, n.recnos);
}

TEST(IndexNode, LeafRoundTripsRandomEntries) {
    std::mt19937 rng(7);
    for (int keyLen : {1, 8, 10, 37, 240}) {
        KeyShape s{keyLen, keyLen == 8 ? '\0' : ' '};
        for (uint32_t maxRec : {5u, 70000u, 20000000u, 0xFFFFFFF0u}) {
            std::set<std::pair<std::string, uint32_t>> entries;
            Node n;
            for (int tries = 0; tries < 400; ++tries) {
                std::string k(keyLen, s.pad);
                int used = std::uniform_int_distribution<int>(0, keyLen)(rng);
                for (int i = 0; i < used; ++i) k[i] = "AAB"[rng() % 3];
                uint32_t r = 1 + rng() % maxRec;
                if (!entries.insert({k, r}).second) continue;
                Node m;
                for (const auto& [key, rec] : entries) leafInsert(m, m.count(), key.data(), rec, s);
                if (!leafFits(m, s)) {
                    entries.erase({k, r});
                    break;
                }
                n = m;
            }
            char page[kNodeSize];
            encodeNode(n, s, page);
            Node back;
            decodeNode(page, s, back);
            EXPECT_EQ(back.keys, n.keys) << keyLen << " " << maxRec;
            EXPECT_EQ(back.recnos, n.recnos) << keyLen << " " << maxRec;
            EXPECT_GE(n.count(), keyLen == 240 ? 2 : 10);
        }
    }
}

// What a leaf stores of each key: the bytes after those it shares with the key before and
// before its trailing pad bytes, counted here byte by byte. Pads inside a key are kept.
TEST(IndexNode, PackedBytesLeaveOutSharedLeadsAndTrailingPadsOnly) {
    std::mt19937 rng(11);
    for (int keyLen : {1, 7, 8, 9, 16, 17, 20, 37}) {
        for (char pad : {' ', '\0'}) {
            KeyShape s{keyLen, pad};
            const char letters[] = {'A', 'B', pad};
            std::set<std::string> keys;
            for (int i = 0; i < 60; ++i) {
                std::string k(keyLen, pad);
                int used = std::uniform_int_distribution<int>(0, keyLen)(rng);
                for (int c = 0; c < used; ++c) k[c] = letters[rng() % 3];
                keys.insert(k);
            }
            Node n;
            for (const auto& k : keys) leafInsert(n, n.count(), k.data(), n.count() + 1, s);
            std::string prev;
            int i = 0;
            for (const auto& k : keys) {
                int trail = 0;
                while (trail < keyLen && k[keyLen - 1 - trail] == pad) ++trail;
                int dup = 0;
                while (i > 0 && dup < keyLen - trail && k[dup] == prev[dup]) ++dup;
                EXPECT_EQ(packedCost(n, i, s), keyLen - dup - trail)
                    << keyLen << " pad " << int(pad) << " key " << i;
                prev = k;
                ++i;
            }
        }
    }
}

namespace {

// Encodes with both encoders into pages filled with a marker first, so that a byte either one
// leaves unwritten shows too.
std::string encodedBy(void (*encode)(const Node&, const KeyShape&, char*), const Node& n,
                      const KeyShape& s) {
    std::string page(kNodeSize, '\xA5');
    encode(n, s, page.data());
    return page;
}

void expectPlainBytes(const Node& n, const KeyShape& s, const std::string& what) {
    ASSERT_EQ(n.cuts.size(), n.recnos.size()) << what;
    EXPECT_EQ(encodedBy(encodeNode, n, s), encodedBy(encodeNodePlain, n, s)) << what;
    Node recounted = n;
    recountLeaf(recounted, s);
    EXPECT_EQ(n.packedBytes, recounted.packedBytes) << what;
    EXPECT_EQ(n.maxRecno, recounted.maxRecno) << what;
    for (int i = 0; i < n.count(); ++i)
        ASSERT_TRUE(n.cuts[i].dup == recounted.cuts[i].dup &&
                    n.cuts[i].trail == recounted.cuts[i].trail)
            << what << " entry " << i;
}

}  // namespace

// The encoder packs a leaf from the counts kept with its entries; the bytes must be those the
// plain encoder, which counts everything from the keys, writes: for leaves filled by inserts
// at random places, emptied in part by erases, split, and read back from their pages.
TEST(IndexNode, FastEncodingWritesThePlainBytes) {
    struct Case {
        int keyLen;
        char pad;
        const char* letters;  // what a key's used bytes are drawn from (may hold the pad)
        uint32_t maxRec;
        int fill;  // percent of the entries of a leaf filled until 20 inserts would not fit
    } cases[] = {
        {1, ' ', "AB", 200, 100},
        {2, ' ', "AB ", 70000, 100},
        {2, '\0', "A\0", 5, 60},
        {5, ' ', "0123456789", 100000, 100},
        {7, ' ', "AB ", 3000, 95},
        {8, '\0', "\x01\x80\0", 20000000, 100},
        {9, ' ', "AAB", 0xFFFFFFF0u, 100},
        {10, ' ', "0123456789 ", 100000, 97},
        {16, ' ', "AB", 1000, 100},
        {17, '\0', "AB\0", 1 << 24, 100},
        {20, ' ', "0123456789", 300000, 100},
        {37, ' ', "AB ", 70000, 50},
        {100, ' ', "AB", 100, 100},
        {240, ' ', "AB ", 70000, 100},
    };
    std::mt19937 rng(23);
    for (const auto& c : cases) {
        KeyShape s{c.keyLen, c.pad};
        const std::string letters(c.letters, std::max<size_t>(1, std::strlen(c.letters)) +
                                                 (c.pad == '\0' && c.letters[0] != '\0' ? 1 : 0));
        auto randomKey = [&] {
            std::string k(c.keyLen, c.pad);
            int used = std::uniform_int_distribution<int>(0, c.keyLen)(rng);
            for (int i = 0; i < used; ++i) k[i] = letters[rng() % letters.size()];
            return k;
        };
        const std::string what = "key length " + std::to_string(c.keyLen) + " pad " +
                                 std::to_string(int(c.pad)) + " up to record " +
                                 std::to_string(c.maxRec);
        std::set<std::pair<std::string, uint32_t>> model;
        Node n;
        auto insertOne = [&] {
            std::string k = randomKey();
            uint32_t r = 1 + rng() % c.maxRec;
            if (!model.insert({k, r}).second) return true;
            int at = static_cast<int>(std::distance(model.begin(), model.find({k, r})));
            leafInsert(n, at, k.data(), r, s);
            if (leafFits(n, s)) return true;
            leafErase(n, at, s);
            model.erase({k, r});
            return false;
        };
        for (int misses = 0, tries = 0; misses < 20 && tries < 5000; ++tries)
            misses += insertOne() ? 0 : 1;
        const int keep = std::max(2, n.count() * c.fill / 100);
        while (n.count() > keep) {
            leafErase(n, n.count() - 1, s);
            model.erase(std::prev(model.end()));
        }
        ASSERT_GE(n.count(), 2) << what;
        expectPlainBytes(n, s, what + ", filled");
        // Erases at the ends and inside, then inserts into the room they left.
        for (int round = 0; round < 12 && n.count() > 2; ++round) {
            int at = round % 3 == 0 ? 0 : round % 3 == 1 ? n.count() - 1 : int(rng() % n.count());
            auto it = model.begin();
            std::advance(it, at);
            model.erase(it);
            leafErase(n, at, s);
            expectPlainBytes(n, s, what + ", erased " + std::to_string(at));
        }
        for (int round = 0; round < 8; ++round) insertOne();
        expectPlainBytes(n, s, what + ", refilled");
        // Read back from its page, the leaf packs the same again.
        std::string page = encodedBy(encodeNode, n, s);
        Node back;
        decodeNode(page.data(), s, back);
        expectPlainBytes(back, s, what + ", decoded");
        EXPECT_EQ(encodedBy(encodeNode, back, s), page) << what;
        // Split anywhere, both halves pack as plain ones.
        for (int at : {1, n.count() / 2, n.count() - 1}) {
            Node left = n, right;
            leafSplitAt(left, at, right, s);
            expectPlainBytes(left, s, what + ", left of " + std::to_string(at));
            expectPlainBytes(right, s, what + ", right of " + std::to_string(at));
            EXPECT_EQ(leafRangeFits(n, 0, at, s), leafFits(left, s)) << what;
            EXPECT_EQ(leafRangeFits(n, at, n.count(), s), leafFits(right, s)) << what;
        }
    }
}

// Another program may pack a leaf with fewer shared or trailing bytes left out than this engine
// would: read, it holds the same keys, and written back it is packed as this engine packs it.
TEST(IndexNode, LeafPackedByAnotherWriterIsWrittenBackAsThePlainEncoderPacksIt) {
    KeyShape s{4, ' '};
    char page[kNodeSize] = {};
    putLe16(page, kLeafNode);
    putLe16(page + 2, 2);
    putLe32(page + 4, kNone);
    putLe32(page + 8, kNone);
    putLe32(page + 14, 0x3FFFF);
    page[18] = page[19] = 7;
    page[20] = 18;
    page[21] = page[22] = 3;
    page[23] = 3;
    // Entry 0: "AB  " with its pads stored; entry 1: "ABC " with nothing shared, no pad left out.
    const uint32_t e0 = 1, e1 = 2;
    std::memcpy(page + 24, &e0, 3);
    std::memcpy(page + 27, &e1, 3);
    std::memcpy(page + 508, "AB  ", 4);
    std::memcpy(page + 504, "ABC ", 4);
    putLe16(page + 12, 488 - 6 - 8);
    Node n;
    decodeNode(page, s, n);
    ASSERT_EQ(n.count(), 2);
    EXPECT_EQ(std::string(n.keys.data(), 8), "AB  ABC ");
    expectPlainBytes(n, s, "repacked");
    std::string ours = encodedBy(encodeNode, n, s);
    EXPECT_EQ(std::string(ours.data() + 509, 3), "CAB");
}

namespace {

struct TreeFixture {
    explicit TreeFixture(const std::string& name, int keyLen, bool writeBack) {
        path = tempDir(name) / "t.idx";
        file = File::open(path, File::Mode::Create);
        store = std::make_unique<PageStore>(*file);
        TreeHeader h;
        h.keyLength = keyLen;
        h.options = kOptCompact;
        h.keyExpression = "CODIGO";
        Tree::create(*store, store->allocate(2), h);
        store->writeBack = writeBack;
        tree = std::make_unique<Tree>(*store, 0, ' ');
    }
    std::vector<std::pair<std::string, uint32_t>> walk(Tree& t) {
        std::vector<std::pair<std::string, uint32_t>> out;
        t.begin();
        for (Tree::Pos p = t.first(); p.valid(); t.next(p))
            out.emplace_back(std::string(t.keyAt(p), t.shape().length), t.recnoAt(p));
        return out;
    }
    fs::path path;
    std::unique_ptr<File> file;
    std::unique_ptr<PageStore> store;
    std::unique_ptr<Tree> tree;
};

}  // namespace

// Random inserts and removes against an ordered set, in both write modes; the file, reopened
// through a second handle, holds the same tree.
TEST(IndexTree, RandomEditsMatchAnOrderedSet) {
    for (bool writeBack : {false, true}) {
        const int kl = 6;
        TreeFixture fx("tree" + std::to_string(writeBack), kl, writeBack);
        Tree& t = *fx.tree;
        std::set<std::pair<std::string, uint32_t>> model;
        std::mt19937 rng(writeBack ? 11 : 12);
        auto randomKey = [&] {
            std::string k(kl, ' ');
            int len = 1 + rng() % kl;
            for (int i = 0; i < len; ++i) k[i] = static_cast<char>('A' + rng() % 4);
            return k;
        };
        for (int step = 0; step < 20000; ++step) {
            t.begin();
            if (model.empty() || rng() % 3 != 0) {
                std::string k = randomKey();
                uint32_t r = 1 + rng() % 100000;
                EXPECT_EQ(t.insert(k.data(), r), model.insert({k, r}).second);
            } else {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                EXPECT_TRUE(t.remove(it->first.data(), it->second));
                model.erase(it);
            }
            t.commit();
            if (step % 2000 == 1999 || step == 5) {
                std::vector<std::string> problems;
                t.check(problems, nullptr);
                ASSERT_TRUE(problems.empty()) << problems.front();
                auto got = fx.walk(t);
                ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin(), model.end()));
            }
        }
        // Walking backwards gives the reverse order.
        std::vector<std::pair<std::string, uint32_t>> back;
        t.begin();
        for (Tree::Pos p = t.last(); p.valid(); t.prev(p))
            back.emplace_back(std::string(t.keyAt(p), kl), t.recnoAt(p));
        ASSERT_TRUE(std::equal(back.begin(), back.end(), model.rbegin(), model.rend()));
        // Lower bound of every fifth entry, and of keys between entries.
        for (auto it = model.begin(); it != model.end();
             std::advance(it, std::min<size_t>(5, std::distance(it, model.end())))) {
            Tree::Pos p = t.lowerBound(it->first.data(), it->second);
            ASSERT_TRUE(p.valid());
            EXPECT_EQ(t.recnoAt(p), it->second);
        }
        std::string past(kl, '\xFF');
        EXPECT_FALSE(t.lowerBound(past.data(), 0).valid());
        t.flush();
        auto other = File::open(fx.path, File::Mode::ReadOnly);
        PageStore otherStore(*other);
        Tree reopened(otherStore, 0, ' ');
        auto got = fx.walk(reopened);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin(), model.end()));
        std::vector<std::string> problems;
        reopened.check(problems, nullptr);
        EXPECT_TRUE(problems.empty());
        // Every node the tree wrote is packed as the plain encoder packs what it holds.
        const KeyShape shape{kl, ' '};
        char page[kNodeSize];
        for (uint64_t off = kHeaderSize; off + kNodeSize <= other->size(); off += kNodeSize) {
            other->read(off, page, kNodeSize);
            Node n;
            decodeNode(page, shape, n);
            ASSERT_EQ(encodedBy(encodeNodePlain, n, shape), std::string(page, kNodeSize))
                << "node " << off;
        }
    }
}

TEST(IndexTree, InteriorEntriesAreBigEndianAndHoldTheChildsLastKey) {
    TreeFixture fx("interior", 4, false);
    Tree& t = *fx.tree;
    for (uint32_t r = 1; r <= 3000; ++r) {
        char k[5];
        std::snprintf(k, sizeof k, "%04u", r % 997);
        t.begin();
        t.insert(k, r);
        t.commit();
    }
    char h[16], root[kNodeSize];
    fx.file->read(0, h, 16);
    fx.file->read(getLe32(h), root, kNodeSize);
    ASSERT_EQ(getLe16(root), kRootNode);  // an interior root
    int n = getLe16(root + 2);
    ASSERT_GE(n, 2);
    const char* e = root + 12;
    uint32_t child = getBe32(e + 4 + 4);
    char leaf[kNodeSize];
    fx.file->read(child, leaf, kNodeSize);
    Node c;
    decodeNode(leaf, KeyShape{4, ' '}, c);
    if (!c.leaf()) GTEST_SKIP() << "three levels";
    EXPECT_EQ(std::string(e, 4), std::string(c.key(c.count() - 1, 4), 4));
    EXPECT_EQ(getBe32(e + 4), c.recnos.back());
}

TEST(IndexTree, BulkLoadBuildsTheSameOrder) {
    TreeFixture fx("bulk", 8, false);
    std::vector<char> keys;
    std::vector<uint32_t> recs;
    for (uint32_t i = 0; i < 50000; ++i) {
        char k[8];
        encodeNumber(static_cast<double>(i / 3), k);
        keys.insert(keys.end(), k, k + 8);
        recs.push_back(i + 1);
    }
    fx.tree->bulkLoad(keys.data(), recs.data(), recs.size());
    std::vector<std::string> problems;
    fx.tree->begin();
    size_t n = 0;
    fx.tree->check(problems, [&](const char*, uint32_t r) { EXPECT_EQ(r, ++n); });
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(n, recs.size());
    // Edits after a bulk build keep the tree sound.
    for (uint32_t i = 0; i < 2000; ++i) {
        fx.tree->begin();
        ASSERT_TRUE(fx.tree->remove(keys.data() + size_t(i * 7) * 8, i * 7 + 1));
        fx.tree->insert(keys.data() + size_t(i * 7) * 8, 60000 + i);
        fx.tree->commit();
    }
    problems.clear();
    fx.tree->check(problems, nullptr);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
}
