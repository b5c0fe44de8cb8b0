#include "xbase/index/node.h"

#include <algorithm>
#include <bit>

#include "xbase/error.h"

namespace xbase::index {
namespace {

int bitsFor(uint32_t v) {
    return v == 0 ? 0 : 32 - __builtin_clz(v);
}

// Both scan eight bytes at a time: every entry of every leaf written goes through them.
static_assert(std::endian::native == std::endian::little, "the word scans read little-endian");
int trailing(const char* key, const KeyShape& s) {
    int t = 0;
    const uint64_t pads = 0x0101010101010101ull * static_cast<uint8_t>(s.pad);
    for (; t + 8 <= s.length; t += 8) {
        uint64_t w;
        std::memcpy(&w, key + s.length - t - 8, 8);
        if (uint64_t x = w ^ pads) return t + __builtin_clzll(x) / 8;  // the top byte is the last
    }
    while (t < s.length && key[s.length - 1 - t] == s.pad) ++t;
    return t;
}

int common(const char* a, const char* b, int limit) {
    int d = 0;
    for (; d + 8 <= limit; d += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + d, 8);
        std::memcpy(&y, b + d, 8);
        if (x != y) return d + __builtin_ctzll(x ^ y) / 8;
    }
    while (d < limit && a[d] == b[d]) ++d;
    return d;
}

[[noreturn]] void bad(const char* why) {
    throw Error(ErrorCode::DamagedIndex, std::string("damaged index node: ") + why);
}

}  // namespace

int packedCost(const Node& n, int i, const KeyShape& s) {
    const char* k = n.key(i, s.length);
    int trail = trailing(k, s);
    int dup = i == 0 ? 0 : common(n.key(i - 1, s.length), k, s.length - trail);
    return s.length - dup - trail;
}

LeafLayout leafLayout(uint32_t maxRecno, int keyLength) {
    int cb = bitsFor(static_cast<uint32_t>(keyLength));
    int need = std::max(1, bitsFor(maxRecno));
    // The counts sit at the top of the entry, so that readers which take them from its last
    // two bytes and readers which shift past the record number agree; when the record number
    // needs no more than 32 bits of a wider entry, the counts take the spare bits.
    for (int d = 3; d <= 8; ++d) {
        int rb = d * 8 - 2 * cb;
        if (rb < need) continue;
        rb = std::min(rb, 32);
        return LeafLayout{d, rb, (d * 8 - rb) / 2};
    }
    return LeafLayout{};
}

int entryBytes(uint32_t maxRecno, int keyLength) {
    return leafLayout(maxRecno, keyLength).bytes;
}

bool leafFits(const Node& n, const KeyShape& s) {
    int eb = entryBytes(n.maxRecno, s.length);
    return eb != 0 && n.count() * eb + n.packedBytes <= kLeafRoom;
}

int interiorCapacity(int keyLength) {
    return (kNodeSize - kInteriorHead) / (keyLength + 8);
}

void leafInsert(Node& n, int i, const char* key, uint32_t recno, const KeyShape& s) {
    int oldNext = i < n.count() ? packedCost(n, i, s) : 0;
    n.keys.insert(n.keys.begin() + static_cast<ptrdiff_t>(i) * s.length, key, key + s.length);
    n.recnos.insert(n.recnos.begin() + i, recno);
    n.packedBytes += packedCost(n, i, s);
    if (i + 1 < n.count()) n.packedBytes += packedCost(n, i + 1, s) - oldNext;
    n.maxRecno = std::max(n.maxRecno, recno);
}

void leafErase(Node& n, int i, const KeyShape& s) {
    n.packedBytes -= packedCost(n, i, s);
    int oldNext = i + 1 < n.count() ? packedCost(n, i + 1, s) : 0;
    auto at = n.keys.begin() + static_cast<ptrdiff_t>(i) * s.length;
    n.keys.erase(at, at + s.length);
    n.recnos.erase(n.recnos.begin() + i);
    if (i < n.count()) n.packedBytes += packedCost(n, i, s) - oldNext;
}

void recountLeaf(Node& n, const KeyShape& s) {
    n.packedBytes = 0;
    n.maxRecno = 0;
    for (int i = 0; i < n.count(); ++i) {
        n.packedBytes += packedCost(n, i, s);
        n.maxRecno = std::max(n.maxRecno, n.recnos[i]);
    }
}

void decodeNode(const char* page, const KeyShape& s, Node& out) {
    const int kl = s.length;
    out.attr = getLe16(page);
    int count = getLe16(page + 2);
    out.left = getLe32(page + 4);
    out.right = getLe32(page + 8);
    out.keys.resize(static_cast<size_t>(count) * kl);
    out.recnos.resize(count);
    out.children.clear();
    out.dirty = false;
    if (out.attr > 3) bad("unknown attributes");
    if (!out.leaf()) {
        if (count > interiorCapacity(kl)) bad("too many keys");
        out.children.resize(count);
        const char* p = page + kInteriorHead;
        for (int i = 0; i < count; ++i, p += kl + 8) {
            std::memcpy(out.key(i, kl), p, kl);
            out.recnos[i] = getBe32(p + kl);
            out.children[i] = getBe32(p + kl + 4);
        }
        return;
    }
    uint32_t recMask = getLe32(page + 14);
    auto dupMask = static_cast<uint8_t>(page[18]);
    auto trailMask = static_cast<uint8_t>(page[19]);
    int recBits = static_cast<uint8_t>(page[20]);
    int dupBits = static_cast<uint8_t>(page[21]);
    int trailBits = static_cast<uint8_t>(page[22]);
    int eb = static_cast<uint8_t>(page[23]);
    if (count > 0 && (eb < 3 || eb > 8 || count * eb > kLeafRoom || recBits > 32 || dupBits > 8 ||
                      trailBits > 8 || recBits + dupBits + trailBits > eb * 8))
        bad("bad entry layout");
    int keyEnd = kNodeSize;
    const char* entry = page + kLeafHead;
    for (int i = 0; i < count; ++i, entry += eb) {
        uint64_t v = 0;
        for (int b = eb - 1; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(entry[b]);
        out.recnos[i] = static_cast<uint32_t>(v & recMask);
        int dup = static_cast<int>((v >> recBits) & dupMask);
        int trail = static_cast<int>((v >> (recBits + dupBits)) & trailMask);
        int stored = kl - dup - trail;
        if (stored < 0 || (i == 0 && dup != 0)) bad("bad key counts");
        keyEnd -= stored;
        if (keyEnd < kLeafHead + count * eb) bad("keys overlap their entries");
        char* k = out.key(i, kl);
        if (dup) std::memcpy(k, k - kl, dup);
        std::memcpy(k + dup, page + keyEnd, stored);
        std::memset(k + dup + stored, s.pad, trail);
    }
    recountLeaf(out, s);
}

void encodeNode(const Node& n, const KeyShape& s, char* page) {
    const int kl = s.length;
    std::memset(page, 0, kNodeSize);
    putLe16(page, n.attr);
    putLe16(page + 2, static_cast<uint16_t>(n.count()));
    putLe32(page + 4, n.left);
    putLe32(page + 8, n.right);
    if (!n.leaf()) {
        char* p = page + kInteriorHead;
        for (int i = 0; i < n.count(); ++i, p += kl + 8) {
            std::memcpy(p, n.key(i, kl), kl);
            putBe32(p + kl, n.recnos[i]);
            putBe32(p + kl + 4, n.children[i]);
        }
        return;
    }
    uint32_t maxRec = 0;
    for (uint32_t r : n.recnos) maxRec = std::max(maxRec, r);
    LeafLayout lay = leafLayout(maxRec, kl);
    int eb = lay.bytes, cb = lay.countBits, recBits = lay.recnoBits;
    uint32_t recMask = recBits >= 32 ? 0xFFFFFFFFu : (1u << recBits) - 1;
    auto countMask = static_cast<uint8_t>((1u << cb) - 1);
    putLe32(page + 14, recMask);
    page[18] = static_cast<char>(countMask);
    page[19] = static_cast<char>(countMask);
    page[20] = static_cast<char>(recBits);
    page[21] = static_cast<char>(cb);
    page[22] = static_cast<char>(cb);
    page[23] = static_cast<char>(eb);
    int keyEnd = kNodeSize;
    char* entry = page + kLeafHead;
    for (int i = 0; i < n.count(); ++i, entry += eb) {
        const char* k = n.key(i, kl);
        int trail = trailing(k, s);
        int dup = i == 0 ? 0 : common(n.key(i - 1, kl), k, kl - trail);
        int stored = kl - dup - trail;
        keyEnd -= stored;
        if (keyEnd < kLeafHead + (i + 1) * eb)
            throw Error(ErrorCode::Invalid, "index leaf overflow");
        std::memcpy(page + keyEnd, k + dup, stored);
        uint64_t v = n.recnos[i] | uint64_t(dup) << recBits | uint64_t(trail) << (recBits + cb);
        for (int b = 0; b < eb; ++b, v >>= 8) entry[b] = static_cast<char>(v & 0xFF);
    }
    putLe16(page + 12, static_cast<uint16_t>(keyEnd - kLeafHead - n.count() * eb));
}

}  // namespace xbase::index
