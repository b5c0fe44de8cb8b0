#pragma once
// One 512-byte node of the family's compact index format, decoded.
// Interior node: attributes, key count, left and right siblings, then entries of the full key,
// the record number and the child's offset (both big-endian), each entry holding the last key
// of its child. Compact leaf: a 24-byte head (free space, masks and bit widths), then one
// bit-packed entry per key (record number in the low bits, duplicate count above it, trailing
// count at the top), the key bytes packed from the end of the node backwards with the leading
// bytes shared with the previous key and the trailing pad bytes left out.

#include <cstdint>
#include <cstring>
#include <vector>

namespace xbase::index {

constexpr int kNodeSize = 512;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint16_t kRootNode = 1;
constexpr uint16_t kLeafNode = 2;
constexpr int kLeafHead = 24;
constexpr int kLeafRoom = kNodeSize - kLeafHead;  // 488
constexpr int kInteriorHead = 12;

inline uint32_t getLe32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t getLe16(const char* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void putLe32(char* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void putLe16(char* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline uint32_t getBe32(const char* p) {
    const auto* u = reinterpret_cast<const uint8_t*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}
inline void putBe32(char* p, uint32_t v) {
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

// memcmp for the short keys of an index: eight bytes at a time, the bytes left over as one
// more word that overlaps bytes already found equal.
inline int compareKeys(const char* a, const char* b, int n) {
    auto order = [](auto x, auto y) { return x == y ? 0 : x < y ? -1 : 1; };
    if (n >= 8) {
        const char* const aEnd = a + n;
        const char* const bEnd = b + n;
        for (; n >= 8; a += 8, b += 8, n -= 8) {
            uint64_t x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y) return order(__builtin_bswap64(x), __builtin_bswap64(y));
        }
        if (n == 0) return 0;
        uint64_t x, y;
        std::memcpy(&x, aEnd - 8, 8);
        std::memcpy(&y, bEnd - 8, 8);
        return order(__builtin_bswap64(x), __builtin_bswap64(y));
    }
    if (n >= 4) {
        uint32_t x, y, u, v;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x != y) return order(__builtin_bswap32(x), __builtin_bswap32(y));
        std::memcpy(&u, a + n - 4, 4);
        std::memcpy(&v, b + n - 4, 4);
        return order(__builtin_bswap32(u), __builtin_bswap32(v));
    }
    if (n >= 2) {
        uint16_t x, y, u, v;
        std::memcpy(&x, a, 2);
        std::memcpy(&y, b, 2);
        if (x != y) return order(__builtin_bswap16(x), __builtin_bswap16(y));
        std::memcpy(&u, a + n - 2, 2);
        std::memcpy(&v, b + n - 2, 2);
        return order(__builtin_bswap16(u), __builtin_bswap16(v));
    }
    return n == 0 ? 0 : order(static_cast<uint8_t>(*a), static_cast<uint8_t>(*b));
}

// The shape of a tree's keys: length and the byte a leaf trims from the end (blank for
// character keys, zero for numbers and dates).
struct KeyShape {
    int length = 0;
    char pad = ' ';
};

// How a leaf packs one entry's key: the leading bytes it shares with the key before and the
// trailing pad bytes, both left out of the key area.
struct Cut {
    uint16_t dup = 0;
    uint16_t trail = 0;
};

struct Node {
    uint16_t attr = kLeafNode;
    uint32_t left = kNone;
    uint32_t right = kNone;
    std::vector<char> keys;          // count() * key length
    std::vector<uint32_t> recnos;    // record numbers (or, in a tag directory, header offsets)
    std::vector<uint32_t> children;  // interior nodes only
    std::vector<Node*> kids;         // the cached children by position; cleared on any change
    // Leaves: each entry's cut, the packed key bytes and the largest record number, kept
    // current by the editing functions below so that neither whether an insert fits nor the
    // encoding has to compare keys again.
    std::vector<Cut> cuts;
    int packedBytes = 0;
    uint32_t maxRecno = 0;
    bool dirty = false;
    uint64_t lastChange = 0;  // the tree's count of changes when this node last changed

    bool leaf() const { return attr & kLeafNode; }
    bool root() const { return attr & kRootNode; }
    int count() const { return static_cast<int>(recnos.size()); }
    const char* key(int i, int len) const { return keys.data() + static_cast<size_t>(i) * len; }
    char* key(int i, int len) { return keys.data() + static_cast<size_t>(i) * len; }
};

// Bytes the entry i of a leaf takes in the key area, given the entry before it, counted from the
// keys.
int packedCost(const Node& n, int i, const KeyShape& s);
// How a leaf packs its entry heads for record numbers up to maxRecno: bytes per entry, bits of
// the record number, bits of each count. All zero when no layout fits.
struct LeafLayout {
    int bytes = 0;
    int recnoBits = 0;
    int countBits = 0;
};
LeafLayout leafLayout(uint32_t maxRecno, int keyLength);
int entryBytes(uint32_t maxRecno, int keyLength);
// Whether the leaf fits one node.
bool leafFits(const Node& n, const KeyShape& s);
int interiorCapacity(int keyLength);

// Entry editing that keeps cuts and packedBytes current.
void leafInsert(Node& n, int i, const char* key, uint32_t recno, const KeyShape& s);
void leafErase(Node& n, int i, const KeyShape& s);
// Counts the cuts again from the keys (after keys and record numbers were set directly).
void recountLeaf(Node& n, const KeyShape& s);
// Whether the entries [from, to) of a leaf would fit one node on their own.
bool leafRangeFits(const Node& n, int from, int to, const KeyShape& s);
// Moves the entries from `at` on into `right` (emptied first), leaving `left` the first ones.
void leafSplitAt(Node& left, int at, Node& right, const KeyShape& s);

// Throws Error(BadFormat) when the bytes are not a node of this shape.
void decodeNode(const char* page, const KeyShape& s, Node& out);
// Writes all kNodeSize bytes of the page. A leaf is packed from its cuts when they are current
// (one per entry), otherwise as encodeNodePlain does.
void encodeNode(const Node& n, const KeyShape& s, char* page);
// The same bytes, counting every cut from the keys.
void encodeNodePlain(const Node& n, const KeyShape& s, char* page);

}  // namespace xbase::index
