#pragma once
// A B-tree of one tag (or of a compound file's tag directory) in the family's compact format:
// a 1024-byte header (root, free list, change counter, key length, options, signature, then the
// key and FOR expressions in the second half) and 512-byte nodes. Keys are fixed-length byte
// strings compared with memcmp; equal keys sort by record number.
//
// Sharing: every operation starts with begin(), which, unless the file is held in exclusive use,
// re-reads the header's change counter and drops the cached nodes when another writer changed
// the tree. A write ends with commit(), which makes the counter odd, writes the nodes it changed
// in an order that keeps the tree readable at every step (a new node before the sibling and
// parent that point to it) and then the header with the counter even again; a reader that saw
// the counter move while it read reads again. In exclusive use the changes stay in memory until
// flush().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "xbase/index/key.h"
#include "xbase/index/node.h"

namespace xbase {
class File;
}

namespace xbase::index {

constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptFor = 0x08;
constexpr uint8_t kOptCompact = 0x20;
constexpr uint8_t kOptCompound = 0x40;
constexpr uint8_t kOptCompoundHeader = 0x80;
constexpr int kHeaderSize = 1024;

// The pages of one index file: reads, writes and where the next new node goes.
class PageStore {
  public:
    explicit PageStore(File& file) : file_(&file) {}
    File& file() { return *file_; }
    void read(uint64_t off, char* buf, size_t n);
    void write(uint64_t off, const char* buf, size_t n);
    // Room for `pages` new 512-byte pages at the end of the file. The end is taken from the
    // file the first time and after forgetEnd(); the writes in between only raise it.
    uint32_t allocate(int pages);
    // Picks up the file's size after other writers grew it (call under the write lock).
    void refreshEnd();
    // The file was emptied: new pages start at `end`.
    void resetEnd(uint64_t end) {
        end_ = end;
        sized_ = true;
    }
    // What this store allocated may be gone (a transaction rolled back): the end is read from
    // the file again at the next allocation.
    void forgetEnd() {
        end_ = 0;
        sized_ = false;
    }

    // Exclusive use without a transaction: nodes are written at flush() only.
    bool writeBack = false;
    // Shared use under the family's lock on the index file: writers hold it exclusively, and
    // a reader takes it shared before its first read from the file (onRead). Trees then trust
    // their cached nodes while `trusted` says the file's change counter has not moved, and
    // neither wait for nor check their own counters.
    bool fileLocks = false;
    bool trusted = false;
    std::function<void()> onRead;

  private:
    File* file_;
    uint64_t end_ = 0;
    bool sized_ = false;  // end_ was taken from the file, not only raised by writes
};

struct TreeHeader {
    uint32_t root = kNone;
    uint32_t freeList = kNone;
    uint32_t version = 0;
    int keyLength = 0;
    uint8_t options = 0;
    uint8_t signature = 1;
    bool descending = false;
    std::string keyExpression;
    std::string forExpression;
};

TreeHeader readTreeHeader(PageStore& store, uint32_t offset);

// Decoded nodes by page number: a lookup is an index, not a hash.
class NodeCache {
  public:
    Node* find(uint32_t off) {
        size_t i = off / kNodeSize;
        return i < slots_.size() ? slots_[i].get() : nullptr;
    }
    Node& put(uint32_t off, Node n);
    void erase(uint32_t off);
    void clear();
    size_t size() const { return count_; }

  private:
    std::vector<std::unique_ptr<Node>> slots_;
    std::vector<size_t> loaded_;
    size_t count_ = 0;
};

class Tree {
  public:
    // Writes a new header at `offset` (kHeaderSize bytes, already allocated) and an empty root.
    static void create(PageStore& store, uint32_t offset, const TreeHeader& header);

    Tree(PageStore& store, uint32_t headerOffset, char pad);

    uint32_t headerOffset() const { return header_; }
    const KeyShape& shape() const { return shape_; }
    const TreeHeader& header() const { return info_; }
    // Changes whenever a position taken before may no longer hold.
    uint64_t generation() const { return generation_; }

    void begin();
    // How many times a begin() of this process slept for a write marker (an odd counter) to go.
    static uint64_t markerWaits();
    // Drops every cached node and reads the header again at the next begin(): another program
    // changed the file.
    void invalidate() { stale_ = true; }
    // After a read: whether no writer changed the tree since begin(); when false, what was
    // read may mix two states and the read is done again.
    bool settled();
    void commit();
    void flush();

    // False when the entry is already there (insert) or missing (remove).
    bool insert(const char* key, uint32_t recno);
    bool remove(const char* key, uint32_t recno);
    // Inserts entries sorted by key and record number, each leaf visited once for its run.
    void insertSorted(const char* keys, const uint32_t* recnos, size_t count);
    // Empties the tree, or fills it from entries sorted by key and record number.
    void bulkLoad(const char* keys, const uint32_t* recnos, size_t count);

    struct Pos {
        uint32_t node = kNone;
        int index = 0;
        bool valid() const { return node != kNone; }
    };
    Pos lowerBound(const char* key, uint32_t recno);
    Pos first();
    Pos last();
    bool next(Pos& p);
    bool prev(Pos& p);
    const char* keyAt(const Pos& p);
    uint32_t recnoAt(const Pos& p);

    // Walks the whole tree: node shapes, key order, interior keys against their children,
    // sibling links. Calls `visit` for every entry in order; appends problems found.
    void check(std::vector<std::string>& problems,
               const std::function<void(const char* key, uint32_t recno)>& visit);

  private:
    using Path = std::vector<std::pair<uint32_t, int>>;
    Node& node(uint32_t off);
    void touch(uint32_t off);
    uint32_t newNode(Node n);
    int compare(const char* k1, uint32_t r1, const char* k2, uint32_t r2) const {
        int c = compareKeys(k1, k2, shape_.length);
        if (c) return c;
        return r1 < r2 ? -1 : r1 > r2 ? 1 : 0;
    }
    int childFor(const Node& n, const char* key, uint32_t recno) const;
    int leafLowerBound(const Node& n, const char* key, uint32_t recno, int from = 0) const;
    uint32_t descend(const char* key, uint32_t recno, Path* path);
    void propagateLast(const Path& path, const char* key, uint32_t recno);
    bool withinLeaf(const Path& path, const char* key, uint32_t recno);
    // Puts the entry into the leaf at `off` that `path` leads to, at or after `from`; returns
    // where, or -1 when it is there already.
    int insertInto(uint32_t off, Path& path, const char* key, uint32_t recno, bool& didSplit,
                   int from = 0);
    // Splits an overfull node; `at` is where the entry that overfilled it went.
    void split(uint32_t off, Path& path, int at);
    void addToParent(Path& path, uint32_t leftOff, uint32_t rightOff);
    void removeChild(Path& path, uint32_t childOff);
    [[noreturn]] void cycle(uint32_t off);
    uint64_t walkBound();
    uint32_t nonEmptyFrom(uint32_t off, bool back);
    void checkStep(const Pos& from, uint32_t to, bool back);
    void writeNode(uint32_t off, const Node& n);
    void writeHeader();
    void checkNode(uint32_t off, int depth, std::vector<std::vector<uint32_t>>& levels,
                   std::unordered_set<uint32_t>& seen, std::vector<std::string>& problems,
                   std::string& lastKey, uint32_t& lastRec, bool& any,
                   const std::function<void(const char*, uint32_t)>& visit);

    PageStore* store_;
    uint32_t header_;
    KeyShape shape_;
    TreeHeader info_;
    uint32_t diskRoot_ = kNone;  // the root the header on disk points to
    uint64_t generation_ = 0;
    uint64_t diskReads_ = 0;  // nodes read from the file, to know whether a read may have torn
    uint64_t readsAtBegin_ = 0;
    bool headerDirty_ = false;
    bool stale_ = false;
    NodeCache cache_;
    // Changed nodes, in the order they must reach the disk; a node's entry is the one holding
    // its lastChange.
    struct Change {
        uint32_t off;
        uint64_t seq;
    };
    std::vector<Change> order_;
    uint64_t changes_ = 0;
    Path pathBuffer_;  // reused by insert and remove, which do not nest
};

}  // namespace xbase::index
