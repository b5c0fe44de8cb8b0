/*
 * Keeps one B-tree of fixed-length keys inside an index file: it finds, inserts, removes, walks,
 * bulk-builds and checks entries. PageStore moves raw pages and hands out room at the end of the
 * file, NodeCache holds the decoded nodes, and Tree works on those nodes through node(), recording
 * each change with touch(). An operation starts with begin(), which settles whether the cached
 * nodes may still be used. Changes then sit in order_ until commit() or flush() encodes them and
 * writes the header last. An interior entry holds the last key and record number of its child, so
 * inserts, splits and removals must carry a changed last entry upwards.
 */
#include "xbase/index/tree.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "xbase/error.h"
#include "xbase/file.h"

namespace xbase::index {
namespace {

// Counted in nodes of one page each, so 32768 nodes stand for 16 MB of file. Only begin() tests
// it, so a single operation may go past the limit but never loses a node it is using.
constexpr size_t kMaxCachedNodes = 1 << 15;
// With the 100 microsecond sleep in begin(), 2000 tries wait at least 0.2 seconds.
constexpr int kWriteWaitTries = 2000;

// Shared by the trees of the process. It is only a statistic and orders no other memory access, so
// relaxed operations are enough.
std::atomic<uint64_t> gMarkerWaits{0};

// Header fields past the first 16 bytes: sort order and the expression pool's layout.
constexpr int kHdrDescending = 502;
constexpr int kHdrForStart = 504;
constexpr int kHdrForLength = 506;
constexpr int kHdrKeyStart = 508;
constexpr int kHdrKeyLength = 510;

// Cuts one expression out of the 512-byte pool. A start outside the pool gives an empty string, a
// length of zero runs to the pool's end, and a zero byte ends the text earlier, so a terminator
// counted in the length is not returned.
std::string poolText(const char* pool, int start, int len) {
    if (start < 0 || start >= 512) return {};
    int end = start;
    int limit = len > 0 ? std::min(512, start + len) : 512;
    while (end < limit && pool[end] != 0) ++end;
    return std::string(pool + start, end - start);
}

}  // namespace

// Each node is allocated on its own, so growing slots_ moves only the pointers and a Node& or a
// kids entry stays good. Replacing a loaded page assigns into the same object for the same reason.
Node& NodeCache::put(uint32_t off, Node n) {
    size_t i = off / kNodeSize;
    // Grows an eighth beyond what is needed, so that pages added one after another do not resize
    // the table each time: page 80 gives 91 slots.
    if (i >= slots_.size()) slots_.resize(i + 1 + i / 8);
    if (!slots_[i]) {
        slots_[i] = std::make_unique<Node>(std::move(n));
        loaded_.push_back(i);
        ++count_;
    } else {
        *slots_[i] = std::move(n);
    }
    return *slots_[i];
}

// The page number stays in loaded_, and a later put() of the same page adds it again. clear()
// copes with both, since resetting an empty slot does nothing.
void NodeCache::erase(uint32_t off) {
    size_t i = off / kNodeSize;
    if (i < slots_.size() && slots_[i]) {
        slots_[i].reset();
        --count_;
    }
}

// Visits only the pages that were loaded, so dropping a few nodes of a large file does not cost a
// pass over the whole slot table.
void NodeCache::clear() {
    for (size_t i : loaded_)
        if (i < slots_.size()) slots_[i].reset();
    loaded_.clear();
    count_ = 0;
}

// onRead runs before the bytes are fetched, which lets a reader take its lock in time. A short
// read means that a pointer leads past the end of the file, and is reported as damage.
void PageStore::read(uint64_t off, char* buf, size_t n) {
    if (onRead) onRead();
    size_t got = file_->read(off, buf, n);
    if (got < n)
        throw Error(ErrorCode::DamagedIndex,
                    "index file " + file_->path().string() + " is cut short");
}

void PageStore::write(uint64_t off, const char* buf, size_t n) {
    file_->write(off, buf, n);
    end_ = std::max(end_, off + n);
}

// Rounds the end up to a whole page and reserves from there: with the end at 1000, two pages start
// at 1024 and the end becomes 2048. Nothing is written yet, so the caller must write the pages
// itself.
uint32_t PageStore::allocate(int pages) {
    if (!sized_) refreshEnd();
    uint64_t off = (end_ + kNodeSize - 1) / kNodeSize * kNodeSize;
    end_ = off + static_cast<uint64_t>(pages) * kNodeSize;
    // Offsets are kept in 32 bits and kNone marks a missing link, so no page may reach that value.
    if (end_ >= kNone)
        throw Error(ErrorCode::Invalid, "index file " + file_->path().string() + " is full");
    return static_cast<uint32_t>(off);
}

void PageStore::refreshEnd() {
    // The larger value wins because pages already allocated may not have been written, and the
    // file's size alone would hand them out twice.
    end_ = std::max(end_, file_->size());
    sized_ = true;
}

// Reads both halves of the header: the numbers from the first 512 bytes, the expressions from the
// pool in the second. The FOR text is taken only when its option bit is set.
TreeHeader readTreeHeader(PageStore& store, uint32_t offset) {
    char h[kHeaderSize];
    store.read(offset, h, kHeaderSize);
    TreeHeader t;
    t.root = getLe32(h);
    t.freeList = getLe32(h + 4);
    t.version = getBe32(h + 8);
    t.keyLength = getLe16(h + 12);
    t.options = static_cast<uint8_t>(h[14]);
    t.signature = static_cast<uint8_t>(h[15]);
    t.descending = getLe16(h + kHdrDescending) != 0;
    const char* pool = h + 512;
    t.keyExpression = poolText(pool, getLe16(h + kHdrKeyStart), getLe16(h + kHdrKeyLength));
    if (t.options & kOptFor)
        t.forExpression = poolText(pool, getLe16(h + kHdrForStart), getLe16(h + kHdrForLength));
    // These values are used without further tests to size keys and to find the root, so a header
    // that breaks them is refused here.
    if (t.keyLength < 1 || t.keyLength > kMaxKeyLength + 16 || !(t.options & kOptCompact) ||
        t.root == kNone || t.root % kNodeSize != 0)
        throw Error(ErrorCode::DamagedIndex,
                    "not a compact index header in " + store.file().path().string());
    return t;
}

// The pool gets the key text, a zero byte, the FOR text and another zero byte, and the stored
// lengths include the zero. A key text of 4 characters has start 0 and length 5, and the FOR text
// starts at 5.
void Tree::create(PageStore& store, uint32_t offset, const TreeHeader& t) {
    uint32_t root = store.allocate(1);
    char h[kHeaderSize + kNodeSize] = {};
    putLe32(h, root);
    putLe32(h + 4, kNone);
    putBe32(h + 8, t.version);
    putLe16(h + 12, static_cast<uint16_t>(t.keyLength));
    h[14] = static_cast<char>(t.options);
    h[15] = static_cast<char>(t.signature);
    putLe16(h + kHdrDescending, t.descending ? 1 : 0);
    // The limits keep both texts and their terminators within the pool: 400 + 1 + 100 + 1 is 502
    // of 512 bytes.
    size_t keyLen = std::min<size_t>(t.keyExpression.size(), 400);
    size_t forLen = std::min<size_t>(t.forExpression.size(), 100);
    std::memcpy(h + 512, t.keyExpression.data(), keyLen);
    putLe16(h + kHdrKeyStart, 0);
    putLe16(h + kHdrKeyLength, static_cast<uint16_t>(keyLen + 1));
    std::memcpy(h + 512 + keyLen + 1, t.forExpression.data(), forLen);
    putLe16(h + kHdrForStart, static_cast<uint16_t>(keyLen + 1));
    putLe16(h + kHdrForLength, static_cast<uint16_t>(forLen + 1));
    Node empty;
    // An empty tree is a single node that is root and leaf at once. removeChild() brings a tree
    // back to this form when its last entry goes.
    empty.attr = kRootNode | kLeafNode;
    KeyShape s{t.keyLength, ' '};
    char page[kNodeSize];
    encodeNode(empty, s, page);
    // The root first, then the header that points to it.
    store.write(root, page, kNodeSize);
    store.write(offset, h, kHeaderSize);
}

Tree::Tree(PageStore& store, uint32_t headerOffset, char pad)
    : store_(&store), header_(headerOffset) {
    info_ = readTreeHeader(store, headerOffset);
    // Kept apart from info_.root, which moves as soon as the root splits, while the header on disk
    // still points to the old one.
    diskRoot_ = info_.root;
    shape_ = KeyShape{info_.keyLength, pad};
}

// Must run before an operation takes any node reference or position, since it may drop the whole
// cache. The generation changes whenever it does, so that holders of a Pos can tell.
void Tree::begin() {
    if (cache_.size() > kMaxCachedNodes) {
        // Changed nodes live only in the cache, so they are written before it is emptied.
        flush();
        cache_.clear();
        ++generation_;
    }
    // settled() compares against this count to learn whether the operation read any node from the
    // file.
    readsAtBegin_ = diskReads_;
    if (store_->writeBack) return;
    // Changes still pending are written before the header is looked at, because the reload below
    // clears the cache and would lose them.
    if (!order_.empty()) commit();
    if (store_->fileLocks && store_->trusted && !stale_) return;
    char h[12];
    // An odd change counter marks a write under way: wait for it to end (a writer that died in
    // the middle leaves it odd, hence the bound). Under the file lock no write is under way.
    for (int tries = 0;; ++tries) {
        store_->read(header_, h, sizeof h);
        if (store_->fileLocks || (getBe32(h + 8) & 1) == 0 || tries == kWriteWaitTries) break;
        gMarkerWaits.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    uint32_t root = getLe32(h), version = getBe32(h + 8);
    // The root is compared as well as the counter, and a mismatch in either drops all nodes. Nodes
    // cached under one state must not be mixed with nodes read under another.
    if (stale_ || root != info_.root || version != info_.version) {
        stale_ = false;
        if (root == kNone || root % kNodeSize != 0)
            throw Error(ErrorCode::DamagedIndex,
                        "damaged index header in " + store_->file().path().string());
        info_.root = diskRoot_ = root;
        info_.freeList = getLe32(h + 4);
        info_.version = version;
        cache_.clear();
        ++generation_;
    }
}

uint64_t Tree::markerWaits() {
    return gMarkerWaits.load(std::memory_order_relaxed);
}

// Compares the counter on disk with the one begin() took. If begin() saw 8 and a writer has since
// made it 9 or 10, the answer is false; it is also false when begin() gave up waiting and went on
// with an odd counter.
bool Tree::settled() {
    // Served from nodes cached under the counter begin() saw, or read under the file lock:
    // nothing could tear.
    if (store_->writeBack || store_->fileLocks || diskReads_ == readsAtBegin_) return true;
    char h[12];
    store_->read(header_, h, sizeof h);
    return getBe32(h + 8) == info_.version && (info_.version & 1) == 0;
}

void Tree::writeNode(uint32_t off, const Node& n) {
    char page[kNodeSize];
    encodeNode(n, shape_, page);
    store_->write(off, page, kNodeSize);
}

// Writes just the first 12 bytes, so key length, options and expressions stay as they are on disk.
// From here on the disk's root is the tree's root.
void Tree::writeHeader() {
    char h[12];
    diskRoot_ = info_.root;
    putLe32(h, info_.root);
    putLe32(h + 4, info_.freeList);
    putBe32(h + 8, info_.version);
    store_->write(header_, h, sizeof h);
    headerDirty_ = false;
}

// Publishes the pending changes in three steps: odd counter, nodes in the order they were touched,
// then root and even counter together.
void Tree::commit() {
    if (order_.empty() && !headerDirty_) return;
    if (store_->writeBack) {
        // Nothing is written in exclusive use. The flag makes sure that the next flush() does not
        // return early.
        headerDirty_ = true;
        return;
    }
    // Readers see the odd counter and wait, or notice the change after they read; under the
    // file lock they wait for the lock instead.
    if (!store_->fileLocks) {
        char h[12];
        // The marker still carries the old root, because a new root's page has not been written at
        // this point.
        putLe32(h, diskRoot_);
        putLe32(h + 4, info_.freeList);
        putBe32(h + 8, (info_.version + 1) | 1);
        store_->write(header_, h, sizeof h);
    }
    for (const Change& c : order_) {
        Node* n = cache_.find(c.off);
        if (!n || n->lastChange != c.seq) continue;  // gone, or changed again later
        writeNode(c.off, *n);
        n->dirty = false;
    }
    order_.clear();
    // The result is even and differs from the old value whatever that was: 6 is marked as 7 and
    // ends as 8, while 7, left by a writer that stopped midway, is marked as 9 and ends as 10.
    info_.version = ((info_.version + 1) | 1) + 1;
    writeHeader();
}

// Writes changed nodes by file position instead of by order of change, joining neighbouring pages
// into one write. No odd marker is set and the order gives readers no protection, which suits a
// file held in exclusive use.
void Tree::flush() {
    if (order_.empty() && !headerDirty_) return;
    std::sort(order_.begin(), order_.end(),
              [](const Change& a, const Change& b) { return a.off < b.off; });
    std::vector<char> run;
    uint64_t runStart = 0;
    auto emit = [&] {
        if (!run.empty()) store_->write(runStart, run.data(), run.size());
        run.clear();
    };
    for (const Change& c : order_) {
        const uint32_t off = c.off;
        Node* n = cache_.find(off);
        if (!n || n->lastChange != c.seq) continue;
        // A gap ends the run: pages at 1024, 1536 and 4096 become one write of 1024 bytes and one
        // of 512.
        if (run.empty() || runStart + run.size() != off) {
            emit();
            runStart = off;
        }
        size_t at = run.size();
        run.resize(at + kNodeSize);
        encodeNode(*n, shape_, run.data() + at);
        n->dirty = false;
    }
    emit();
    order_.clear();
    // Moves to the next even value: both 6 and 7 become 8.
    info_.version = (info_.version + 2) & ~1u;
    writeHeader();
}

// Loads the node on first use. The reference stays good while other nodes are loaded, until this
// node is erased or the cache is cleared.
Node& Tree::node(uint32_t off) {
    if (Node* n = cache_.find(off)) return *n;
    if (off == kNone || off % kNodeSize != 0)
        throw Error(ErrorCode::DamagedIndex,
                    "damaged index pointer in " + store_->file().path().string());
    char page[kNodeSize];
    store_->read(off, page, kNodeSize);
    ++diskReads_;
    Node n;
    try {
        decodeNode(page, shape_, n);
    } catch (const Error& e) {
        throw Error(e.code(), std::string(e.what()) + " at " + std::to_string(off) + " in " +
                                  store_->file().path().string());
    }
    return cache_.put(off, std::move(n));
}

// Call this for every node that is altered, or the change never reaches the disk. It also moves
// the generation on, as entries may have shifted under a position.
void Tree::touch(uint32_t off) {
    Node& n = node(off);
    ++generation_;
    // A node changed again moves to the end of the order: its earlier place is left in the
    // list and skipped, its change number no longer being the node's.
    if (n.dirty && store_->writeBack) return;
    // In shared use a second touch must be recorded, since the node may now point to one created
    // after its first touch and has to be written after it. In exclusive use flush() sorts anyway,
    // so one entry is enough.
    n.dirty = true;
    n.lastChange = ++changes_;
    order_.push_back(Change{off, n.lastChange});
}

uint32_t Tree::newNode(Node n) {
    uint32_t off = store_->allocate(1);
    // A node that came in marked dirty would make touch() return early in exclusive use and never
    // be listed.
    n.dirty = false;
    cache_.put(off, std::move(n));
    touch(off);
    return off;
}

// The first entry not below the key names the child whose range holds it. A key above all entries
// goes to the last child, which is where an insert at the right edge belongs.
int Tree::childFor(const Node& n, const char* key, uint32_t recno) const {
    return std::min(leafLowerBound(n, key, recno), n.count() - 1);
}

// Index of the first entry not below the key and record number, or count() when there is none.
// With one key stored for records 3, 7 and 9, searching 7 gives 1, 8 gives 2 and 10 gives 3.
// Interior nodes are searched the same way.
int Tree::leafLowerBound(const Node& n, const char* key, uint32_t recno, int from) const {
    int lo = std::min(from, n.count()), hi = n.count();
    // A node not read lately is out of the processor's caches: its keys are fetched at once
    // rather than one miss after another as the search halves its range.
    const char* keys = n.keys.data();
    const size_t bytes = n.keys.size();
    for (size_t at = 0; at < bytes; at += 64) __builtin_prefetch(keys + at);
    const int kl = shape_.length;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = compareKeys(keys + size_t(mid) * kl, key, kl);
        if (c == 0) c = n.recnos[mid] < recno ? -1 : n.recnos[mid] > recno ? 1 : 0;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Returns the leaf for the entry and, if asked, the way there as pairs of node offset and child
// index, root first. The path holds only until a split or removal changes one of its nodes.
uint32_t Tree::descend(const char* key, uint32_t recno, Path* path) {
    uint32_t off = info_.root;
    Node* n = &node(off);
    for (int depth = 0;; ++depth) {
        if (n->leaf()) return off;
        // A sound tree comes nowhere near 64 levels, so this stops a loop among damaged child
        // pointers.
        if (n->count() == 0 || depth > 64)
            throw Error(ErrorCode::DamagedIndex,
                        "damaged index tree in " + store_->file().path().string());
        int i = childFor(*n, key, recno);
        if (path) path->emplace_back(off, i);
        // Children found once are kept by address: a descent then follows pointers.
        if (n->kids.size() != n->children.size()) n->kids.assign(n->children.size(), nullptr);
        // These are plain pointers into the cache, so code that changes a node's children must
        // clear kids, as split(), addToParent() and removeChild() do.
        Node*& kid = n->kids[i];
        off = n->children[i];
        if (!kid) kid = &node(off);
        n = kid;
    }
}

// Rewrites the entry for a child whose last key changed, from the lowest parent upwards.
void Tree::propagateLast(const Path& path, const char* key, uint32_t recno) {
    for (size_t k = path.size(); k-- > 0;) {
        auto [poff, i] = path[k];
        Node& p = node(poff);
        std::memcpy(p.key(i, shape_.length), key, shape_.length);
        p.recnos[i] = recno;
        touch(poff);
        // Where the child is not the last one, this node's own last entry is unchanged, and so is
        // everything above it.
        if (i != p.count() - 1) break;
    }
}

bool Tree::insert(const char* key, uint32_t recno) {
    Path& path = pathBuffer_;
    path.clear();
    bool split = false;
    return insertInto(descend(key, recno, &path), path, key, recno, split) >= 0;
}

// The entry goes in first and the node is split afterwards if it no longer fits, so the leaf is
// briefly larger than a page. After a split the path has been consumed and the returned index may
// no longer lie in this leaf.
int Tree::insertInto(uint32_t off, Path& path, const char* key, uint32_t recno, bool& didSplit,
                     int from) {
    Node& leaf = node(off);
    // Rows come mostly in key order for some tags (numbers, dates): try the end first.
    int p = leaf.count() > 0 && compare(leaf.key(leaf.count() - 1, shape_.length),
                                        leaf.recnos.back(), key, recno) < 0
                ? leaf.count()
                : leafLowerBound(leaf, key, recno, from);
    if (p < leaf.count() && compare(leaf.key(p, shape_.length), leaf.recnos[p], key, recno) == 0)
        return -1;
    leafInsert(leaf, p, key, recno, shape_);
    touch(off);
    // Done before the split, so that the parent's entry already holds the key that the right half
    // will end with; addToParent() relies on that.
    if (p == leaf.count() - 1) propagateLast(path, key, recno);
    didSplit = !leafFits(leaf, shape_);
    if (didSplit) split(off, path, p);
    return p;
}

// Tests only the upper bound, which is enough for insertSorted(), where a key is not below the one
// before it.
bool Tree::withinLeaf(const Path& path, const char* key, uint32_t recno) {
    if (path.empty()) return true;  // the root is the leaf
    auto [poff, i] = path.back();
    Node& p = node(poff);
    if (compare(key, recno, p.key(i, shape_.length), p.recnos[i]) <= 0) return true;
    // Past the leaf's last key: the leaf still takes it at the right edge of the tree.
    for (auto [off, j] : path)
        if (j != node(off).count() - 1) return false;
    return true;
}

// Reuses the leaf and path while keys stay within it and descends again when they leave it or a
// split happens. The keys must be sorted, because the search in the leaf starts after the last
// entry placed.
void Tree::insertSorted(const char* keys, const uint32_t* recnos, size_t count) {
    const int kl = shape_.length;
    Path& path = pathBuffer_;
    uint32_t leafOff = kNone;
    int from = 0;  // in the same leaf, the next key goes after the one before
    for (size_t i = 0; i < count; ++i) {
        const char* key = keys + i * kl;
        uint32_t recno = recnos[i];
        // Sorted keys come to the same leaf, or to the next: keep the leaf and its path while
        // the key stays below the leaf's bound in its parent.
        if (leafOff != kNone && !withinLeaf(path, key, recno)) leafOff = kNone;
        if (leafOff == kNone) {
            path.clear();
            leafOff = descend(key, recno, &path);
            from = 0;
        }
        bool didSplit = false;
        int at = insertInto(leafOff, path, key, recno, didSplit, from);
        if (at >= 0) from = at + 1;
        if (didSplit) leafOff = kNone;  // the split used up the path
    }
}

void Tree::split(uint32_t off, Path& path, int at) {
    const int kl = shape_.length;
    Node& l = node(off);
    Node r;
    r.attr = l.attr & kLeafNode;
    int n = l.count();
    // Rows appended in key order, or at the end of a run of equal keys, grow a node at one
    // place: split there, leaving the left node full rather than half full.
    int m = at >= n * 3 / 4 ? at : n / 2;
    if (l.leaf()) {
        // Split where both halves fit: the middle by count, moved towards the lighter side.
        for (int tries = 0; tries < n; ++tries) {
            bool lf = leafRangeFits(l, 0, m, shape_), rf = leafRangeFits(l, m, n, shape_);
            if (lf && rf) break;
            if (!lf && m > 1)
                --m;
            else if (!rf && m < n - 1)
                ++m;
            else
                throw Error(ErrorCode::Invalid, "index key too long for a node");
        }
        leafSplitAt(l, m, r, shape_);
    } else {
        r.keys.assign(l.keys.begin() + static_cast<ptrdiff_t>(m) * kl, l.keys.end());
        r.recnos.assign(l.recnos.begin() + m, l.recnos.end());
        r.children.assign(l.children.begin() + m, l.children.end());
        l.keys.resize(static_cast<size_t>(m) * kl);
        l.recnos.resize(m);
        l.children.resize(m);
        // The cached child pointers no longer match the shortened child list; descend() fills them
        // again on demand.
        l.kids.clear();
    }
    r.left = off;
    r.right = l.right;
    // The new node is touched first, then the right neighbour, the left half and the parent.
    // commit() writes in that order, so a pointer to the new page reaches the disk after the page
    // itself.
    uint32_t roff = newNode(std::move(r));
    Node& left = node(off);  // the cache may have grown: look the node up again
    if (left.right != kNone) {
        node(left.right).left = roff;
        touch(left.right);
    }
    left.right = roff;
    left.attr &= ~kRootNode;
    touch(off);
    addToParent(path, off, roff);
}

// Gives the two halves of a split their entries one level up, splitting that node in turn when it
// grows past its capacity.
void Tree::addToParent(Path& path, uint32_t leftOff, uint32_t rightOff) {
    const int kl = shape_.length;
    Node& l = node(leftOff);
    Node& r = node(rightOff);
    // An empty path means that the root itself was split. The tree grows by one level, and the
    // header must be written to point to the new root.
    if (path.empty()) {
        Node root;
        root.attr = kRootNode;
        root.keys.insert(root.keys.end(), l.key(l.count() - 1, kl), l.key(l.count() - 1, kl) + kl);
        root.keys.insert(root.keys.end(), r.key(r.count() - 1, kl), r.key(r.count() - 1, kl) + kl);
        root.recnos = {l.recnos.back(), r.recnos.back()};
        root.children = {leftOff, rightOff};
        info_.root = newNode(std::move(root));
        headerDirty_ = true;
        return;
    }
    auto [poff, i] = path.back();
    path.pop_back();
    Node& p = node(poff);
    // Entry i keeps its key (the right half's last) for the new node and gets the left's.
    p.keys.insert(p.keys.begin() + static_cast<ptrdiff_t>(i) * kl, l.key(l.count() - 1, kl),
                  l.key(l.count() - 1, kl) + kl);
    p.recnos.insert(p.recnos.begin() + i, l.recnos.back());
    p.children.insert(p.children.begin() + i, leftOff);
    // If entry i held 30 and the halves now end in 18 and 30, the entries become 18 for the left
    // half and 30 for the right.
    p.children[i + 1] = rightOff;
    p.kids.clear();
    touch(poff);
    if (p.count() > interiorCapacity(kl)) split(poff, path, i + 1);
}

// Sparse neighbours are not merged: a leaf stays in the tree until its last entry goes, and is
// then unlinked by removeChild(). A root leaf may stay empty.
bool Tree::remove(const char* key, uint32_t recno) {
    Path& path = pathBuffer_;
    path.clear();
    uint32_t off = descend(key, recno, &path);
    Node& leaf = node(off);
    int p = leafLowerBound(leaf, key, recno);
    if (p >= leaf.count() || compare(leaf.key(p, shape_.length), leaf.recnos[p], key, recno) != 0)
        return false;
    bool wasLast = p == leaf.count() - 1;
    leafErase(leaf, p, shape_);
    touch(off);
    if (leaf.count() == 0 && !path.empty()) {
        removeChild(path, off);
    } else if (wasLast && leaf.count() > 0) {
        propagateLast(path, leaf.key(leaf.count() - 1, shape_.length), leaf.recnos.back());
    }
    return true;
}

void Tree::removeChild(Path& path, uint32_t childOff) {
    const int kl = shape_.length;
    Node& c = node(childOff);
    // Unlink from the siblings first, so that no walk reaches the node once its parent drops it.
    if (c.left != kNone) {
        node(c.left).right = c.right;
        touch(c.left);
    }
    if (c.right != kNone) {
        node(c.right).left = c.left;
        touch(c.right);
    }
    // The index in the path names the entry to drop, so the path must come from the descent to
    // this very child.
    auto [poff, i] = path.back();
    path.pop_back();
    Node& p = node(poff);
    p.keys.erase(p.keys.begin() + static_cast<ptrdiff_t>(i) * kl,
                 p.keys.begin() + static_cast<ptrdiff_t>(i + 1) * kl);
    p.recnos.erase(p.recnos.begin() + i);
    p.children.erase(p.children.begin() + i);
    p.kids.clear();
    touch(poff);
    // The node's page is left unused: outside readers may not agree on a free list's layout,
    // and a reindex writes the file afresh.
    order_.erase(std::remove_if(order_.begin(), order_.end(),
                                [&](const Change& c) { return c.off == childOff; }),
                 order_.end());
    // The pending entries for the node went first, so a later node put under the same offset
    // cannot be confused with it. The reference c is dead after this.
    cache_.erase(childOff);
    if (p.count() == 0) {
        if (path.empty()) {
            p.attr = kRootNode | kLeafNode;
            p.keys.clear();
            p.recnos.clear();
            p.children.clear();
            recountLeaf(p, shape_);
        } else {
            // The parent lost its only child, so it is removed from its own parent in the same
            // way, up to the root if need be.
            removeChild(path, poff);
        }
    } else if (i == p.count()) {
        // The dropped child was the last one, so this node now ends with an earlier key and the
        // levels above must learn it.
        propagateLast(path, p.key(i - 1, kl), p.recnos[i - 1]);
    }
}

// Builds the tree bottom-up on newly allocated pages: full leaves first, then one interior level
// after another until a level has a single node. The header goes last, so until then it keeps its
// former root. Pending changes are thrown away, as the old contents are replaced.
void Tree::bulkLoad(const char* keys, const uint32_t* recnos, size_t count) {
    const int kl = shape_.length;
    order_.clear();
    cache_.clear();
    headerDirty_ = false;
    ++generation_;
    std::vector<Node> level;
    Node cur;
    cur.attr = kLeafNode;
    for (size_t i = 0; i < count; ++i) {
        leafInsert(cur, cur.count(), keys + i * kl, recnos[i], shape_);
        if (!leafFits(cur, shape_)) {
            // The entry that overflowed the leaf is taken out again and becomes the first of the
            // next leaf.
            leafErase(cur, cur.count() - 1, shape_);
            level.push_back(std::move(cur));
            cur = Node();
            cur.attr = kLeafNode;
            leafInsert(cur, 0, keys + i * kl, recnos[i], shape_);
        }
    }
    // With no entries this pushes one empty leaf, which becomes the root.
    level.push_back(std::move(cur));
    std::vector<char> buf;
    for (;;) {
        // A level lies in one block, so sibling links and child offsets follow from the position
        // alone: node i is at base + i * kNodeSize.
        uint32_t base = store_->allocate(static_cast<int>(level.size()));
        buf.assign(level.size() * kNodeSize, 0);
        for (size_t i = 0; i < level.size(); ++i) {
            level[i].left = i == 0 ? kNone : base + (i - 1) * kNodeSize;
            level[i].right = i + 1 == level.size() ? kNone : base + (i + 1) * kNodeSize;
            if (level.size() == 1) level[i].attr |= kRootNode;
            encodeNode(level[i], shape_, buf.data() + i * kNodeSize);
        }
        store_->write(base, buf.data(), buf.size());
        if (level.size() == 1) {
            info_.root = base;
            break;
        }
        int cap = interiorCapacity(kl);
        std::vector<Node> up;
        for (size_t i = 0; i < level.size(); ++i) {
            // With a capacity of 4, ten leaves give parents of 4, 4 and 2 children, and then one
            // root with 3.
            if (up.empty() || up.back().count() == cap) {
                up.emplace_back();
                up.back().attr = 0;
            }
            Node& p = up.back();
            const Node& c = level[i];
            p.keys.insert(p.keys.end(), c.key(c.count() - 1, kl), c.key(c.count() - 1, kl) + kl);
            p.recnos.push_back(c.recnos.back());
            p.children.push_back(base + static_cast<uint32_t>(i) * kNodeSize);
        }
        level = std::move(up);
    }
    info_.version = (info_.version + 2) & ~1u;
    writeHeader();
}

// Finds the first entry not below the key and record number, or an invalid Pos when there is none.
Tree::Pos Tree::lowerBound(const char* key, uint32_t recno) {
    Pos p{descend(key, recno, nullptr), 0};
    p.index = leafLowerBound(node(p.node), key, recno);
    if (p.index >= node(p.node).count()) {
        // Past this leaf's end: the entry, if any, starts the next non-empty leaf.
        p.index = node(p.node).count() - 1;
        // An empty leaf has no entry for next() to compare the following leaf with, so its right
        // neighbours are searched directly.
        if (p.index < 0) {
            p.index = 0;
            uint32_t r = node(p.node).right;
            if (r == p.node) cycle(r);
            r = nonEmptyFrom(r, false);
            return r == kNone ? Pos{} : Pos{r, 0};
        }
        if (!next(p)) return Pos{};
    }
    return p;
}

// Every walk is bounded: a damaged file may link a node to itself or to a node already passed.
[[noreturn]] void Tree::cycle(uint32_t off) {
    throw Error(ErrorCode::DamagedIndex, "damaged index " + store_->file().path().string() +
                                             ": a pointer cycle at node " + std::to_string(off));
}

// The file's page count plus one: a file of 4096 bytes gives 9.
uint64_t Tree::walkBound() {
    return store_->file().size() / kNodeSize + 1;
}

// A leaf along the siblings from `off` (itself included) that holds keys, or kNone; `back` walks
// to the left.
uint32_t Tree::nonEmptyFrom(uint32_t off, bool back) {
    uint64_t bound = walkBound();
    for (uint64_t steps = 0; off != kNone && node(off).count() == 0; ++steps) {
        if (steps > bound) cycle(off);
        uint32_t to = back ? node(off).left : node(off).right;
        if (to == off) cycle(off);
        off = to;
    }
    return off;
}

// The leaf a walk steps into must hold entries beyond (before, for `back`) the one it leaves.
void Tree::checkStep(const Pos& from, uint32_t to, bool back) {
    Node& a = node(from.node);
    Node& b = node(to);
    int ia = from.index, ib = back ? b.count() - 1 : 0;
    int c = compare(b.key(ib, shape_.length), b.recnos[ib], a.key(ia, shape_.length), a.recnos[ia]);
    if (back ? c >= 0 : c <= 0) cycle(to);
}

// Follows the leftmost children down and then skips empty leaves. An empty tree gives an invalid
// Pos.
Tree::Pos Tree::first() {
    uint32_t off = info_.root;
    for (int depth = 0; !node(off).leaf(); ++depth) {
        if (node(off).count() == 0) return Pos{};
        if (depth > 64 || node(off).children.front() == off) cycle(off);
        off = node(off).children.front();
    }
    off = nonEmptyFrom(off, false);
    return off == kNone ? Pos{} : Pos{off, 0};
}

Tree::Pos Tree::last() {
    uint32_t off = info_.root;
    for (int depth = 0; !node(off).leaf(); ++depth) {
        if (node(off).count() == 0) return Pos{};
        if (depth > 64 || node(off).children.back() == off) cycle(off);
        off = node(off).children.back();
    }
    off = nonEmptyFrom(off, true);
    return off == kNone ? Pos{} : Pos{off, node(off).count() - 1};
}

// Moves within the leaf or to the first entry of the next leaf that has any. At the end it returns
// false and p becomes invalid, so the old position is lost.
bool Tree::next(Pos& p) {
    if (!p.valid()) return false;
    if (p.index + 1 < node(p.node).count()) {
        ++p.index;
        return true;
    }
    uint32_t r = node(p.node).right;
    if (r == p.node) cycle(r);
    r = nonEmptyFrom(r, false);
    if (r == kNone) {
        p = Pos{};
        return false;
    }
    checkStep(p, r, false);
    p = Pos{r, 0};
    return true;
}

bool Tree::prev(Pos& p) {
    if (!p.valid()) return false;
    if (p.index > 0 && p.index - 1 < node(p.node).count()) {
        --p.index;
        return true;
    }
    uint32_t l = node(p.node).left;
    if (l == p.node) cycle(l);
    l = nonEmptyFrom(l, true);
    if (l == kNone) {
        p = Pos{};
        return false;
    }
    checkStep(p, l, true);
    p = Pos{l, node(l).count() - 1};
    return true;
}

// The pointer leads into the cached node, so copy the key before the tree is changed or begin() is
// called again. The position must be valid.
const char* Tree::keyAt(const Pos& p) {
    return node(p.node).key(p.index, shape_.length);
}
uint32_t Tree::recnoAt(const Pos& p) {
    return node(p.node).recnos[p.index];
}

// Goes through the subtree in key order. lastKey, lastRec and any carry the previous entry across
// leaves, so order is also tested where one leaf meets the next, and levels gathers the nodes of
// each depth from left to right for check().
void Tree::checkNode(uint32_t off, int depth, std::vector<std::vector<uint32_t>>& levels,
                     std::unordered_set<uint32_t>& seen, std::vector<std::string>& problems,
                     std::string& lastKey, uint32_t& lastRec, bool& any,
                     const std::function<void(const char*, uint32_t)>& visit) {
    const int kl = shape_.length;
    if (depth > 32) {
        problems.push_back("tree deeper than 32 levels");
        return;
    }
    // A node reached before is reported and not entered again, which keeps the walk finite in a
    // damaged file.
    if (!seen.insert(off).second) {
        problems.push_back("node " + std::to_string(off) + " is reached twice (a pointer cycle)");
        return;
    }
    if (levels.size() <= static_cast<size_t>(depth)) levels.resize(depth + 1);
    levels[depth].push_back(off);
    Node n = node(off);  // a copy: visiting children may evict nothing, but keep it plain
    bool isRoot = off == info_.root;
    if (n.root() != isRoot)
        problems.push_back("node " + std::to_string(off) + " has a wrong root mark");
    if (n.leaf()) {
        if (!leafFits(n, shape_)) problems.push_back("leaf " + std::to_string(off) + " overflows");
        for (int i = 0; i < n.count(); ++i) {
            const char* k = n.key(i, kl);
            if (any && compare(lastKey.data(), lastRec, k, n.recnos[i]) >= 0)
                problems.push_back("keys out of order in leaf " + std::to_string(off));
            lastKey.assign(k, kl);
            lastRec = n.recnos[i];
            any = true;
            if (visit) visit(k, n.recnos[i]);
        }
        return;
    }
    if (n.count() == 0) problems.push_back("empty interior node " + std::to_string(off));
    for (int i = 0; i < n.count(); ++i) {
        checkNode(n.children[i], depth + 1, levels, seen, problems, lastKey, lastRec, any, visit);
        const Node& c = node(n.children[i]);
        if (c.count() == 0) {
            problems.push_back("empty node " + std::to_string(n.children[i]) +
                               " under an interior node");
        } else if (std::memcmp(c.key(c.count() - 1, kl), n.key(i, kl), kl) != 0 ||
                   c.recnos.back() != n.recnos[i]) {
            problems.push_back("interior key of node " + std::to_string(off) +
                               " does not match its child's last key");
        }
    }
}

void Tree::check(std::vector<std::string>& problems,
                 const std::function<void(const char*, uint32_t)>& visit) {
    std::vector<std::vector<uint32_t>> levels;
    std::string lastKey;
    uint32_t lastRec = 0;
    bool any = false;
    // The caller's list may already hold problems of other files; only those added from here on
    // get this file's name.
    size_t before = problems.size();
    std::unordered_set<uint32_t> seen;
    checkNode(info_.root, 0, levels, seen, problems, lastKey, lastRec, any, visit);
    bool leafDepth = true;
    for (size_t d = 0; d < levels.size(); ++d) {
        const auto& lv = levels[d];
        for (size_t i = 0; i < lv.size(); ++i) {
            const Node& n = node(lv[i]);
            // Leaves must fill the deepest level and appear nowhere else.
            if (n.leaf() != (d + 1 == levels.size())) leafDepth = false;
            // The walk's order within a level says what the links must be: the nodes before and
            // after, and kNone at both ends.
            uint32_t left = i == 0 ? kNone : lv[i - 1];
            uint32_t right = i + 1 == lv.size() ? kNone : lv[i + 1];
            if (n.left != left || n.right != right)
                problems.push_back("sibling links of node " + std::to_string(lv[i]) + " are wrong");
        }
    }
    if (!leafDepth) problems.push_back("leaves at different depths");
    for (size_t i = before; i < problems.size(); ++i)
        problems[i] = store_->file().path().filename().string() + ": " + problems[i];
}

}  // namespace xbase::index
