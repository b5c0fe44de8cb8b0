/*
 * Turns 512-byte index pages into decoded nodes and back, and edits decoded leaves in between.
 * Decoding expands each leaf key in full and records its cut; inserting, erasing and splitting
 * then adjust those cuts, the packed byte total and the largest record number. The fit tests and
 * the fast encoder work from these running figures instead of comparing keys, so code that sets
 * keys or record numbers directly has to recount the leaf first. Inserting does not test for room:
 * an overfull leaf can exist in memory, and encoding it throws.
 */
#include "xbase/index/node.h"

#include <algorithm>
#include <bit>

#include "xbase/error.h"

namespace xbase::index {
namespace {

// Zero is handled apart because __builtin_clz is undefined for it. For example 10 needs 4 bits and
// 1000 needs 10.
int bitsFor(uint32_t v) {
    return v == 0 ? 0 : 32 - __builtin_clz(v);
}

// Both scan eight bytes at a time: every entry of every leaf written goes through them.
static_assert(std::endian::native == std::endian::little, "the word scans read little-endian");
// Compares words from the end of the key towards its start, then finishes the fewer than eight
// leading bytes singly. A key made up of pad bytes alone returns its full length.
int trailing(const char* key, const KeyShape& s) {
    int t = 0;
    // The multiplication repeats the pad in all eight bytes. The cast keeps a pad above 0x7F from
    // being sign-extended into the other bytes.
    const uint64_t pads = 0x0101010101010101ull * static_cast<uint8_t>(s.pad);
    for (; t + 8 <= s.length; t += 8) {
        uint64_t w;
        std::memcpy(&w, key + s.length - t - 8, 8);
        if (uint64_t x = w ^ pads) return t + __builtin_clzll(x) / 8;  // the top byte is the last
    }
    while (t < s.length && key[s.length - 1 - t] == s.pad) ++t;
    return t;
}

// The first byte of a key is the lowest of its word, so the lowest differing bit finds the first
// mismatch: bit 19 means 19 / 8 = 2 more equal bytes. Nothing at or past limit is read.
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

// The trailing count is taken first and bounds the shared lead, so the two never overlap and the
// stored length cannot go negative. With 10-byte blank-padded keys, SMITH after SMYTH gives trail
// 5, dup 2 and 3 stored bytes; SMITH after SMITH gives dup 5 and stores nothing.
Cut cutOf(const char* prev, const char* key, const KeyShape& s) {
    Cut c;
    c.trail = static_cast<uint16_t>(trailing(key, s));
    if (prev) c.dup = static_cast<uint16_t>(common(prev, key, s.length - c.trail));
    return c;
}

int storedBytes(Cut c, int keyLength) {
    return keyLength - c.dup - c.trail;
}

uint32_t maxRecnoOf(const Node& n) {
    uint32_t m = 0;
    for (uint32_t r : n.recnos) m = std::max(m, r);
    return m;
}

}  // namespace

int packedCost(const Node& n, int i, const KeyShape& s) {
    return storedBytes(cutOf(i == 0 ? nullptr : n.key(i - 1, s.length), n.key(i, s.length), s),
                       s.length);
}

// Takes the smallest entry of 3 to 8 bytes that leaves enough bits for the record number after two
// counts, each wide enough to hold keyLength itself. For 10-byte keys the counts take 4 bits each:
// records up to 1000 need 10 bits and get 16 in 3 bytes, while 70000 needs 17 and moves to 4 bytes
// with 24.
LeafLayout leafLayout(uint32_t maxRecno, int keyLength) {
    int cb = bitsFor(static_cast<uint32_t>(keyLength));
    int need = std::max(1, bitsFor(maxRecno));
    // The counts sit at the top of the entry, so that readers which take them from its last
    // two bytes and readers which shift past the record number agree; when the record number
    // needs no more than 32 bits of a wider entry, the counts take the spare bits.
    for (int d = 3; d <= 8; ++d) {
        int rb = d * 8 - 2 * cb;
        if (rb < need) continue;
        // With 100-byte keys and a 32-bit record number, 6 bytes leave 48 - 14 = 34 bits; capping
        // at 32 widens each count from 7 to 8 bits.
        rb = std::min(rb, 32);
        return LeafLayout{d, rb, (d * 8 - rb) / 2};
    }
    // Zero bytes per entry is the signal for no layout; the fit tests check for it before
    // multiplying, since otherwise the entries would seem to take no room.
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
    // The 8 bytes are the record number and the child offset. A 10-byte key gives 500 / 18 = 27
    // entries.
    return (kNodeSize - kInteriorHead) / (keyLength + 8);
}

// Position i may equal the count, which appends. The cuts are worked out before the vectors grow,
// while i still names the entry that will follow. The key must not point into n.keys, because a
// vector cannot insert a range of its own elements.
void leafInsert(Node& n, int i, const char* key, uint32_t recno, const KeyShape& s) {
    const int kl = s.length;
    Cut c = cutOf(i == 0 ? nullptr : n.key(i - 1, kl), key, s);
    n.packedBytes += storedBytes(c, kl);
    if (i < n.count()) {
        // The next entry now follows this key: only its shared lead can change.
        Cut& next = n.cuts[i];
        // The follower's trailing count depends on its own bytes alone, so it stays and still
        // bounds the comparison. If its shared lead grows from 2 to 5, the leaf needs 3 bytes
        // less.
        int dup = common(key, n.key(i, kl), kl - next.trail);
        n.packedBytes += next.dup - dup;
        next.dup = static_cast<uint16_t>(dup);
    }
    n.keys.insert(n.keys.begin() + static_cast<ptrdiff_t>(i) * kl, key, key + kl);
    n.recnos.insert(n.recnos.begin() + i, recno);
    n.cuts.insert(n.cuts.begin() + i, c);
    n.maxRecno = std::max(n.maxRecno, recno);
}

// The follower is measured against the entry before the erased one while all three are still in
// place; after the erase their positions would have shifted.
void leafErase(Node& n, int i, const KeyShape& s) {
    const int kl = s.length;
    n.packedBytes -= storedBytes(n.cuts[i], kl);
    if (i + 1 < n.count()) {
        Cut& next = n.cuts[i + 1];
        // When the first entry goes, its follower becomes first and must store its lead in full.
        int dup = i == 0 ? 0 : common(n.key(i - 1, kl), n.key(i + 1, kl), kl - next.trail);
        n.packedBytes += next.dup - dup;
        next.dup = static_cast<uint16_t>(dup);
    }
    uint32_t gone = n.recnos[i];
    auto at = n.keys.begin() + static_cast<ptrdiff_t>(i) * kl;
    n.keys.erase(at, at + kl);
    n.recnos.erase(n.recnos.begin() + i);
    n.cuts.erase(n.cuts.begin() + i);
    // Only losing the largest number calls for a new scan. Keeping the maximum exact lets the
    // entries become narrower again.
    if (gone == n.maxRecno) n.maxRecno = maxRecnoOf(n);
}

void recountLeaf(Node& n, const KeyShape& s) {
    const int kl = s.length;
    n.cuts.resize(n.recnos.size());
    n.packedBytes = 0;
    n.maxRecno = 0;
    for (int i = 0; i < n.count(); ++i) {
        n.cuts[i] = cutOf(i == 0 ? nullptr : n.key(i - 1, kl), n.key(i, kl), s);
        n.packedBytes += storedBytes(n.cuts[i], kl);
        n.maxRecno = std::max(n.maxRecno, n.recnos[i]);
    }
}

// Relies on current cuts and compares no keys. The record maximum is taken over the range alone,
// so a part may get narrower entries than the whole leaf. An empty range fits.
bool leafRangeFits(const Node& n, int from, int to, const KeyShape& s) {
    if (from >= to) return true;
    // An entry with dup 4 that stores 3 bytes here would store 7 at the head of a node, hence the
    // 4 added up front.
    int bytes = n.cuts[from].dup;  // the first entry of a node shares nothing
    uint32_t maxRec = 0;
    for (int i = from; i < to; ++i) {
        bytes += storedBytes(n.cuts[i], s.length);
        maxRec = std::max(maxRec, n.recnos[i]);
    }
    int eb = entryBytes(maxRec, s.length);
    return eb != 0 && (to - from) * eb + bytes <= kLeafRoom;
}

// The tail is copied to right before left is cut short, so the two must be different nodes.
// Attributes and sibling links are left for the caller to set.
void leafSplitAt(Node& left, int at, Node& right, const KeyShape& s) {
    const int kl = s.length;
    auto keyAt = left.keys.begin() + static_cast<ptrdiff_t>(at) * kl;
    right.keys.assign(keyAt, left.keys.end());
    right.recnos.assign(left.recnos.begin() + at, left.recnos.end());
    right.cuts.assign(left.cuts.begin() + at, left.cuts.end());
    right.children.clear();
    right.kids.clear();
    left.keys.erase(keyAt, left.keys.end());
    left.recnos.resize(at);
    left.cuts.resize(at);
    left.kids.clear();
    // Every other entry keeps its predecessor, so its cut carries over unchanged.
    if (!right.cuts.empty()) right.cuts.front().dup = 0;
    for (Node* n : {&left, &right}) {
        n->packedBytes = 0;
        n->maxRecno = 0;
        for (int i = 0; i < n->count(); ++i) {
            n->packedBytes += storedBytes(n->cuts[i], kl);
            n->maxRecno = std::max(n->maxRecno, n->recnos[i]);
        }
    }
}

// Reuses the vectors of out, so leftovers from an earlier node are cleared first. If this throws,
// out may be partly filled and must not be used as a node.
void decodeNode(const char* page, const KeyShape& s, Node& out) {
    const int kl = s.length;
    out.attr = getLe16(page);
    int count = getLe16(page + 2);
    out.left = getLe32(page + 4);
    out.right = getLe32(page + 8);
    out.keys.resize(static_cast<size_t>(count) * kl);
    out.recnos.resize(count);
    out.children.clear();
    out.kids.clear();
    out.cuts.clear();
    out.packedBytes = 0;
    out.maxRecno = 0;
    out.dirty = false;
    if (out.attr > 3) bad("unknown attributes");
    if (!out.leaf()) {
        // Checked before the entries are read, so the loop stays inside the page.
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
    // An empty leaf is accepted whatever its widths say. Otherwise these limits keep each entry
    // within a 64-bit word and the entry array within the page.
    if (count > 0 && (eb < 3 || eb > 8 || count * eb > kLeafRoom || recBits > 32 || dupBits > 8 ||
                      trailBits > 8 || recBits + dupBits + trailBits > eb * 8))
        bad("bad entry layout");
    out.cuts.resize(count);
    int keyEnd = kNodeSize;
    const char* entry = page + kLeafHead;
    for (int i = 0; i < count; ++i, entry += eb) {
        uint64_t v = 0;
        for (int b = eb - 1; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(entry[b]);
        out.recnos[i] = static_cast<uint32_t>(v & recMask);
        int dup = static_cast<int>((v >> recBits) & dupMask);
        int trail = static_cast<int>((v >> (recBits + dupBits)) & trailMask);
        int stored = kl - dup - trail;
        // The first entry has no key before it to copy a lead from.
        if (stored < 0 || (i == 0 && dup != 0)) bad("bad key counts");
        keyEnd -= stored;
        if (keyEnd < kLeafHead + count * eb) bad("keys overlap their entries");
        char* k = out.key(i, kl);
        // The lead comes from the key just expanded, which is why entries are decoded first to
        // last.
        if (dup) std::memcpy(k, k - kl, dup);
        std::memcpy(k + dup, page + keyEnd, stored);
        std::memset(k + dup + stored, s.pad, trail);
        // Another writer may have left out fewer bytes than this encoder would: the cut is
        // taken as stored only when both counts are the longest possible.
        Cut c{static_cast<uint16_t>(dup), static_cast<uint16_t>(trail)};
        // A cut is the longest when the byte before the trailing pads is not a pad and the byte
        // after the shared lead differs from the previous key's. The equality tests come first so
        // that no byte outside the key is read.
        bool longest = (trail == kl || k[kl - 1 - trail] != s.pad) &&
                       (i == 0 || dup == kl - trail || k[dup] != k[dup - kl]);
        if (!longest) c = cutOf(i == 0 ? nullptr : k - kl, k, s);
        out.cuts[i] = c;
        // Counts what this encoder would store, which can be less than the page held.
        out.packedBytes += kl - c.dup - c.trail;
        out.maxRecno = std::max(out.maxRecno, out.recnos[i]);
    }
}

namespace {

void encodeHead(const Node& n, char* page) {
    putLe16(page, n.attr);
    putLe16(page + 2, static_cast<uint16_t>(n.count()));
    putLe32(page + 4, n.left);
    putLe32(page + 8, n.right);
}

void encodeInterior(const Node& n, const KeyShape& s, char* page) {
    const int kl = s.length;
    if (n.count() > interiorCapacity(kl))
        throw Error(ErrorCode::Invalid, "index interior node overflow");
    encodeHead(n, page);
    char* p = page + kInteriorHead;
    for (int i = 0; i < n.count(); ++i, p += kl + 8) {
        std::memcpy(p, n.key(i, kl), kl);
        putBe32(p + kl, n.recnos[i]);
        putBe32(p + kl + 4, n.children[i]);
    }
    // The capacity test above keeps p within the page. With 10-byte keys a full node ends at 12 +
    // 27 * 18 = 498, leaving 14 bytes to clear.
    std::memset(p, 0, page + kNodeSize - p);
}

void encodeLeafHead(const Node& n, const LeafLayout& lay, int freeBytes, char* page) {
    encodeHead(n, page);
    // Shifting a 32-bit value by 32 is undefined, so the full mask is given separately.
    uint32_t recMask = lay.recnoBits >= 32 ? 0xFFFFFFFFu : (1u << lay.recnoBits) - 1;
    auto countMask = static_cast<uint8_t>((1u << lay.countBits) - 1);
    putLe16(page + 12, static_cast<uint16_t>(freeBytes));
    putLe32(page + 14, recMask);
    page[18] = static_cast<char>(countMask);
    page[19] = static_cast<char>(countMask);
    page[20] = static_cast<char>(lay.recnoBits);
    page[21] = static_cast<char>(lay.countBits);
    page[22] = static_cast<char>(lay.countBits);
    page[23] = static_cast<char>(lay.bytes);
}

}  // namespace

// Ignores the stored cuts, byte total and maximum, so it also works for a leaf whose figures were
// never counted.
void encodeNodePlain(const Node& n, const KeyShape& s, char* page) {
    const int kl = s.length;
    std::memset(page, 0, kNodeSize);
    if (!n.leaf()) return encodeInterior(n, s, page);
    LeafLayout lay = leafLayout(maxRecnoOf(n), kl);
    int eb = lay.bytes, cb = lay.countBits, recBits = lay.recnoBits;
    int keyEnd = kNodeSize;
    char* entry = page + kLeafHead;
    for (int i = 0; i < n.count(); ++i, entry += eb) {
        const char* k = n.key(i, kl);
        int trail = trailing(k, s);
        int dup = i == 0 ? 0 : common(n.key(i - 1, kl), k, kl - trail);
        int stored = kl - dup - trail;
        keyEnd -= stored;
        // Keys grow down while entries grow up; testing before each write keeps them from meeting.
        // A page may be partly written when this throws.
        if (keyEnd < kLeafHead + (i + 1) * eb)
            throw Error(ErrorCode::Invalid, "index leaf overflow");
        std::memcpy(page + keyEnd, k + dup, stored);
        // The casts matter because the counts can lie above bit 31. With 16 record bits and 4-bit
        // counts, record 5, dup 2 and trail 3 make 0x320005, stored as 05 00 32.
        uint64_t v = n.recnos[i] | uint64_t(dup) << recBits | uint64_t(trail) << (recBits + cb);
        for (int b = 0; b < eb; ++b, v >>= 8) entry[b] = static_cast<char>(v & 0xFF);
    }
    encodeLeafHead(n, lay, keyEnd - kLeafHead - n.count() * eb, page);
}

void encodeNode(const Node& n, const KeyShape& s, char* page) {
    if (!n.leaf()) return encodeInterior(n, s, page);
    const int kl = s.length, count = n.count();
    if (n.cuts.size() != n.recnos.size()) return encodeNodePlain(n, s, page);
    LeafLayout lay = leafLayout(n.maxRecno, kl);
    if (lay.bytes == 0) return encodeNodePlain(n, s, page);
    const int eb = lay.bytes, recBits = lay.recnoBits, trailShift = recBits + lay.countBits;
    const int headEnd = kLeafHead + count * eb;
    const int keysStart = kNodeSize - n.packedBytes;
    if (keysStart < headEnd) throw Error(ErrorCode::Invalid, "index leaf overflow");
    std::memset(page + headEnd, 0, keysStart - headEnd);
    // One pass from the last entry to the first. Each entry is written with one 64-bit store
    // that ends where the entry ends: what it writes below is the entry before's (written
    // next) or, for the first entries, the head (written last). The keys are packed from the
    // end backwards, the last entry's lowest: each short key is copied as 16 bytes whose
    // spill past it is the next key's place, written next.
    const Cut* cuts = n.cuts.data();
    const uint32_t* recnos = n.recnos.data();
    const char* keys = n.keys.data();
    const char* keysEnd = keys + n.keys.size();
    // Moves the entry into the last eb bytes of the word. At 3 bytes the shift is 40, and the five
    // zero bytes below fall on space that is written later.
    const int toTop = (8 - eb) * 8;
    char* entryEnd = page + headEnd;
    char* at = page + keysStart;
    char* const pageEnd = page + kNodeSize;
    for (int i = count - 1; i >= 0; --i, entryEnd -= eb) {
        const Cut c = cuts[i];
        uint64_t v = (recnos[i] | uint64_t(c.dup) << recBits | uint64_t(c.trail) << trailShift)
                     << toTop;
        std::memcpy(entryEnd - 8, &v, 8);
        const int st = storedBytes(c, kl);
        if (st == 0) continue;  // the whole key is the one before: common in short keys
        if (st < 0 || at + st > pageEnd) break;
        const char* from = keys + static_cast<size_t>(i) * kl + c.dup;
        // The fixed-size copy must neither read past the last key nor write past the page. A
        // 3-byte key at offset 500 would reach 516, so it is copied exactly.
        if (st <= 16 && from + 16 <= keysEnd && at + 16 <= pageEnd) {
            char chunk[16];
            std::memcpy(chunk, from, 16);
            std::memcpy(at, chunk, 16);
        } else {
            std::memcpy(at, from, st);
        }
        at += st;
    }
    // Has to follow the loop: a first entry of 3 bytes ends at offset 27, so its 8-byte store
    // begins at 19, inside the head.
    encodeLeafHead(n, lay, keysStart - headEnd, page);
    if (at != pageEnd) throw Error(ErrorCode::Invalid, "index leaf counts out of step");
}

}  // namespace xbase::index
