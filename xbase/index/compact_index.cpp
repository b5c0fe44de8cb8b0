#include "xbase/index/compact_index.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include <unistd.h>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace fs = std::filesystem;

namespace xbase::index {
namespace {

constexpr int kTagNameLength = 10;
constexpr uint64_t kIndexLock = 0x7FFFFFFE;  // the family's byte for index writes
constexpr int kCounterAt =
    8;  // the change counter in the file's header, big-endian as the family has it
constexpr int kBriefWaits = 2000;  // 1 ms each: a writer's lock is held briefly

// The file changed under a read that had not locked it yet: read again from the start.
struct IndexChanged {};
constexpr size_t kPendingKeys = 1 << 18;  // appended keys held back per tag in exclusive use
constexpr size_t kKeptSortRoom = 4096;    // keys whose sort buffers a thread keeps (about 1 MB)
constexpr size_t kSmallSort = 512;        // keys sorted by comparison rather than by digits

std::string directoryKey(const std::string& name) {
    std::string k = name;
    k.resize(kTagNameLength, ' ');
    return k;
}

std::string trimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

char padFor(char type) {
    return type == 'C' ? ' ' : '\0';
}

std::string checkedTagName(const std::string& name) {
    std::string up = upperCp1252(name);
    bool ok = !up.empty() && up.size() <= kTagNameLength &&
              (std::isalpha(static_cast<unsigned char>(up[0])) || up[0] == '_');
    for (char c : up) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!ok) throw Error(ErrorCode::Invalid, "invalid tag name \"" + name + "\"");
    return up;
}

TreeHeader tagHeader(const KeySpec& spec, const std::string& expr, bool compound) {
    TreeHeader h;
    h.keyLength = spec.length;
    h.options = kOptCompact | (compound ? kOptCompound : 0);
    h.keyExpression = expr;
    return h;
}

// Sorts the keys of one tag by key, then record number. Keys come in record order (a scan, or
// appends), so a stable sort by key alone keeps equal keys in record order: a sort on the eight
// bytes that follow the prefix every key shares (by digits, or by comparison for a small batch),
// then on the rest of the key where those eight bytes tie. The buffers stay with the thread for
// the next batch.
void sortKeys(std::vector<char>& keys, std::vector<uint32_t>& recnos, int kl) {
    size_t n = recnos.size();
    if (n < 2) return;
    const char* base = keys.data();
    int shared = kl;
    for (size_t i = 1; i < n && shared > 0; ++i) {
        const char* k = base + i * kl;
        int c = 0;
        while (c < shared && k[c] == base[c]) ++c;
        shared = c;
    }
    struct Item {
        uint64_t head;
        uint32_t at;
    };
    thread_local std::vector<Item> items, other;
    items.resize(n);
    // The head: the eight bytes after the shared prefix, the first the most significant, zeros
    // past the key's end. Read eight bytes at a time where the buffer has them.
    const int avail = std::min(8, kl - shared);
    const uint64_t mask = avail == 0 ? 0 : ~0ull << (8 * (8 - avail));
    const size_t total = keys.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t at = i * kl + shared;
        uint64_t h = 0;
        if (at + 8 <= total) {
            std::memcpy(&h, base + at, 8);
            h = __builtin_bswap64(h) & mask;
        } else {
            const auto* k = reinterpret_cast<const uint8_t*>(base + at);
            for (int b = 0; b < 8; ++b) h = h << 8 | (b < avail ? k[b] : 0);
        }
        items[i] = {h, static_cast<uint32_t>(i)};
    }
    if (n <= kSmallSort) {
        // A commit's batch: a comparison sort costs less than the passes over 256 buckets.
        std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
            return x.head != y.head ? x.head < y.head : x.at < y.at;
        });
    } else {
        // One pass counts every digit; a digit all keys share costs no pass.
        other.resize(n);
        std::vector<size_t> counts(8 * 256, 0);
        for (const Item& it : items)
            for (int d = 0; d < 8; ++d) ++counts[size_t(d) * 256 + ((it.head >> (8 * d)) & 0xFF)];
        for (int d = 0; d < 8; ++d) {
            const int shift = 8 * d;
            size_t* count = counts.data() + size_t(d) * 256;
            if (count[(items[0].head >> shift) & 0xFF] == n) continue;  // one digit for all
            size_t from = 0;
            for (int v = 0; v < 256; ++v) {
                size_t c = count[v];
                count[v] = from;
                from += c;
            }
            for (const Item& it : items) other[count[(it.head >> shift) & 0xFF]++] = it;
            items.swap(other);
        }
    }
    const int rest = std::max(0, kl - shared - 8);
    const bool inRecordOrder = std::is_sorted(recnos.begin(), recnos.end());
    if (rest > 0 || !inRecordOrder) {
        auto less = [&](const Item& x, const Item& y) {
            int c = std::memcmp(base + size_t(x.at) * kl + shared + 8,
                                base + size_t(y.at) * kl + shared + 8, rest);
            return c != 0 ? c < 0 : recnos[x.at] < recnos[y.at];
        };
        for (size_t a = 0; a < n;) {
            size_t b = a + 1;
            while (b < n && items[b].head == items[a].head) ++b;
            bool tied = inRecordOrder;  // equal tails too: already in order
            for (size_t i = a + 1; i < b && tied; ++i)
                tied = std::memcmp(base + size_t(items[i].at) * kl + shared + 8,
                                   base + size_t(items[a].at) * kl + shared + 8, rest) == 0;
            if (!tied) std::sort(items.begin() + a, items.begin() + b, less);
            a = b;
        }
    }
    thread_local std::vector<char> sk;
    thread_local std::vector<uint32_t> sr;
    sk.resize(keys.size());
    sr.resize(n);
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(sk.data() + i * kl, base + size_t(items[i].at) * kl, kl);
        sr[i] = recnos[items[i].at];
    }
    keys.swap(sk);
    recnos.swap(sr);
    if (n > kKeptSortRoom) {  // a large batch or a reindex: its room is not kept after it
        for (auto* v : {&items, &other}) std::vector<Item>().swap(*v);
        std::vector<char>().swap(sk);
        std::vector<uint32_t>().swap(sr);
    }
}

}  // namespace

// ---- IndexTag ----

IndexTag::IndexTag(CompactIndex& set, std::string name, std::string expr, KeySpec spec)
    : set_(&set), name_(std::move(name)), expr_(std::move(expr)), spec_(std::move(spec)) {}

std::string IndexTag::keyOf(const char* record) const {
    std::string k(spec_.length, padFor(spec_.type));
    spec_.eval(record, k.data());
    return k;
}

bool IndexTag::begin() {
    if (!unusable_.empty()) throw Error(ErrorCode::Invalid, unusable_);
    if (!tree_) return false;
    set_->rows().settle();
    set_->applyPending();
    set_->prepare(false);
    if (!tree_) return false;
    tree_->begin();
    return true;
}

uint32_t IndexTag::remember(const Tree::Pos& p) {
    if (!p.valid()) {
        forget();
        return 0;
    }
    pos_ = p;
    posGeneration_ = tree_->generation();
    posRecno_ = tree_->recnoAt(p);
    posKey_.assign(tree_->keyAt(p), spec_.length);
    return posRecno_;
}

Tree::Pos IndexTag::locate(uint32_t recno, bool& exact) {
    exact = false;
    std::string key;
    if (posRecno_ == recno && !posKey_.empty()) {
        if (posGeneration_ == tree_->generation() && pos_.valid()) {
            exact = true;
            return pos_;
        }
        // The tree changed since: step from where the row stood when it was read, so that a
        // walk goes on in key order even when another user moved the row's key meanwhile.
        key = posKey_;
    } else {
        try {
            key = keyOf(set_->rows().rawRecord(recno).data());
        } catch (const Error&) {
            return Tree::Pos{};
        }
    }
    Tree::Pos p = tree_->lowerBound(key.data(), recno);
    exact = p.valid() && tree_->recnoAt(p) == recno &&
            std::memcmp(tree_->keyAt(p), key.data(), spec_.length) == 0;
    return p;
}

template <typename Fn>
uint32_t IndexTag::reading(Fn&& fn) {
    constexpr int kRetries = 20;
    const uint64_t gen = posGeneration_;
    const Tree::Pos pos = pos_;
    const uint32_t rec = posRecno_;
    const std::string key = posKey_;
    return set_->guarded([&]() -> uint32_t {
        for (int attempt = 0;; ++attempt) {
            posGeneration_ = gen;
            pos_ = pos;
            posRecno_ = rec;
            posKey_ = key;
            if (!begin()) return 0;
            uint32_t result = 0;
            try {
                result = fn();
            } catch (const Error& e) {
                // A node torn by a writer reads as damaged; only a settled tree is.
                if (e.code() != ErrorCode::DamagedIndex || attempt == kRetries || tree_->settled())
                    throw;
            }
            if (attempt == kRetries || tree_->settled()) return result;
        }
    });
}

// A key of a row past the record count belongs to an append not done yet (its writer puts the
// keys before the count) or one that died: the row does not exist for readers, and neither does
// the key. The count is read again only for a row past the one seen last.
Tree::Pos IndexTag::counted(Tree::Pos p, bool forward) {
    while (p.valid()) {
        uint32_t r = tree_->recnoAt(p);
        if (r <= countSeen_) break;
        countSeen_ = set_->rows().recordCount();
        if (r <= countSeen_) break;
        // Only the row an append is writing (or one that died) can be past the count.
        if (r > uint64_t(countSeen_) + 1)
            throw Error(ErrorCode::DamagedIndex, "damaged index " + set_->path().string() +
                                                     ": tag " + name_ + " lists record " +
                                                     std::to_string(r) + " of a table of " +
                                                     std::to_string(countSeen_) + " rows");
        if (forward)
            tree_->next(p);
        else
            tree_->prev(p);
    }
    return p;
}

uint32_t IndexTag::first() {
    return reading([&] { return remember(counted(tree_->first(), true)); });
}

uint32_t IndexTag::last() {
    return reading([&] { return remember(counted(tree_->last(), false)); });
}

uint32_t IndexTag::next(uint32_t recno) {
    return reading([&] {
        bool exact;
        Tree::Pos p = locate(recno, exact);
        if (exact) tree_->next(p);
        return remember(counted(p, true));
    });
}

size_t IndexTag::nextRows(uint32_t recno, uint32_t* out, size_t max) {
    size_t n = 0;
    reading([&] {
        n = 0;
        bool exact;
        Tree::Pos p = locate(recno, exact);
        if (exact) tree_->next(p);
        Tree::Pos last;
        while (p.valid() && n < max) {
            out[n++] = tree_->recnoAt(p);
            last = p;
            tree_->next(p);
        }
        return remember(last);  // the walk goes on from the last row given
    });
    return n;
}

uint32_t IndexTag::prev(uint32_t recno) {
    return reading([&] {
        bool exact;
        Tree::Pos p = locate(recno, exact);
        if (p.valid())
            tree_->prev(p);
        else if (!exact)
            p = tree_->last();
        return remember(counted(p, false));
    });
}

uint32_t IndexTag::seek(const Value& key, bool prefix, uint32_t* nearest) {
    if (nearest) *nearest = 0;
    auto k = seekKey(key, spec_.type, spec_.length, prefix);
    if (!k)
        throw Error(ErrorCode::TypeMismatch, "a " + std::string(1, key.typeLetter()) +
                                                 " value cannot be sought in tag " + name_);
    std::string probe = *k;
    probe.resize(spec_.length, '\0');
    bool match = false;
    uint32_t rec = reading([&] {
        Tree::Pos p = counted(tree_->lowerBound(probe.data(), 0), true);
        uint32_t r = remember(p);
        match = r && std::memcmp(tree_->keyAt(p), k->data(), k->size()) == 0;
        return r;
    });
    if (nearest) *nearest = rec;
    return match ? rec : 0;
}

// ---- CompactIndex ----

CompactIndex::CompactIndex(fs::path path, std::unique_ptr<RowSource> rows, bool compound)
    : path_(std::move(path)), rows_(std::move(rows)), compound_(compound) {}

CompactIndex::~CompactIndex() {
    try {
        flush();
    } catch (...) {
        // A failed write at close leaves a stale index the next reindex repairs.
    }
}

std::unique_ptr<CompactIndex> CompactIndex::openCompound(const fs::path& path,
                                                         std::unique_ptr<RowSource> rows) {
    std::unique_ptr<CompactIndex> set(new CompactIndex(path, std::move(rows), true));
    set->openFile(false);
    set->openTags();
    return set;
}

std::unique_ptr<CompactIndex> CompactIndex::createCompound(const fs::path& path,
                                                           std::unique_ptr<RowSource> rows) {
    std::unique_ptr<CompactIndex> set(new CompactIndex(path, std::move(rows), true));
    set->openFile(true);
    return set;
}

std::unique_ptr<CompactIndex> CompactIndex::openSingle(const fs::path& path,
                                                       std::unique_ptr<RowSource> rows) {
    std::unique_ptr<CompactIndex> set(new CompactIndex(path, std::move(rows), false));
    set->openFile(false);
    set->openTags();
    return set;
}

std::unique_ptr<CompactIndex> CompactIndex::createSingle(const fs::path& path,
                                                         std::unique_ptr<RowSource> rows,
                                                         const std::string& keyExpression) {
    std::unique_ptr<CompactIndex> set(new CompactIndex(path, std::move(rows), false));
    KeySpec spec = compileKey(set->rows_->table(), set->rows_->fields(), keyExpression);
    set->file_ = File::open(path, File::Mode::Create);
    set->file_->mapForReads();
    set->store_ = std::make_unique<PageStore>(*set->file_);
    set->store_->writeBack = set->rows_->exclusive();
    CompactIndex* raw = set.get();
    set->store_->onRead = [raw] { raw->readLock(); };
    set->rewrite({{upperCp1252(path.stem().string()), keyExpression}});
    return set;
}

// The family's mark of an open on the index file, as on the table's: an exclusive open fails
// while another program has the file open, a shared one while another has it exclusively.
void CompactIndex::markOpen(File& f) {
    if (f.mark(rows_->exclusive())) return;
    const Table* table = rows_->table();
    throw Error(ErrorCode::InUse,
                "table in use by another user: " +
                    (table ? table->path().filename().string() : path_.filename().string()));
}

void CompactIndex::openFile(bool create) {
    File::Mode mode = create              ? File::Mode::Create
                      : rows_->readOnly() ? File::Mode::ReadOnly
                                          : File::Mode::ReadWrite;
    file_ = File::open(path_, mode);
    markOpen(*file_);
    file_->mapForReads();
    store_ = std::make_unique<PageStore>(*file_);
    store_->writeBack = rows_->exclusive() && !create;
    store_->onRead = [this] { readLock(); };
    if (!compound_) return;
    if (create) {
        TreeHeader h;
        h.keyLength = kTagNameLength;
        h.options = kOptCompact | kOptCompound | kOptCompoundHeader;
        uint32_t at = store_->allocate(2);
        Tree::create(*store_, at, h);
        store_->writeBack = rows_->exclusive();
    }
    dir_ = std::make_unique<Tree>(*store_, 0, ' ');
    if (dir_->header().keyLength != kTagNameLength || !(dir_->header().options & kOptCompound))
        throw Error(ErrorCode::DamagedIndex, "damaged tag directory in " + path_.string() +
                                                 ": a key length of " +
                                                 std::to_string(dir_->header().keyLength));
}

std::unique_ptr<IndexTag> CompactIndex::makeTag(const std::string& name, const std::string& expr) {
    KeySpec spec = compileKey(rows_->table(), rows_->fields(), expr);
    return std::make_unique<IndexTag>(*this, name, expr, std::move(spec));
}

// Shared, the tags are read at open as every later read is: under the family's read lock, which
// a writer holds while a tree is torn. (Read without it, the compound file's change counter, which
// shares its place with the directory's own and moves by one a write, would make the read wait
// for a write marker no writer leaves any longer.)
void CompactIndex::openTags() {
    store_->fileLocks = !store_->writeBack;
    guarded([this] { loadTags(); });
}

IndexTag* CompactIndex::findTag(const std::string& name) const {
    for (const auto& t : tags_)
        if (sameName(t->name_, name)) return t.get();
    return nullptr;
}

void CompactIndex::loadTags() {
    readLock();  // taken before anything changes: a read cannot stop halfway
    std::vector<std::pair<std::string, uint32_t>> found;
    if (compound_) {
        dir_->begin();
        for (Tree::Pos p = dir_->first(); p.valid(); dir_->next(p))
            found.emplace_back(trimRight(std::string(dir_->keyAt(p), kTagNameLength)),
                               dir_->recnoAt(p));
    } else {
        found.emplace_back(upperCp1252(path_.stem().string()), 0);
    }
    std::vector<std::unique_ptr<IndexTag>> next;
    for (const auto& [name, off] : found) {
        TreeHeader h = readTreeHeader(*store_, off);
        std::unique_ptr<IndexTag> tag;
        for (auto& t : tags_)
            if (t && t->name_ == name) tag = std::move(t);
        // What this engine cannot keep current: a table open for writing refuses it, one open
        // read-only lists the tag, whose use then fails.
        std::string why;
        if (h.options & kOptUnique)
            why = "a UNIQUE tag";
        else if (!h.forExpression.empty())
            why = "a FOR condition";
        else if (h.descending)
            why = "a descending order";
        std::unique_ptr<IndexTag> fresh;
        if (why.empty() && (!tag || tag->expr_ != h.keyExpression)) {
            try {
                fresh = makeTag(name, h.keyExpression);
            } catch (const Error& e) {
                why = e.what();
            }
        }
        if (fresh && fresh->spec_.length != h.keyLength)
            why = "a key length its expression does not give";
        if (!why.empty()) {
            std::string what = "tag " + name + " of " + path_.filename().string() +
                               " cannot be kept current: " + why;
            if (!rows_->readOnly()) throw Error(ErrorCode::BadFormat, what);
            tag = std::make_unique<IndexTag>(*this, name, h.keyExpression, KeySpec{});
            tag->unusable_ = what;
            tag->headerOffset_ = off;
            next.push_back(std::move(tag));
            continue;
        }
        if (fresh && tag) {
            tag->expr_ = fresh->expr_;
            tag->spec_ = fresh->spec_;
        } else if (fresh) {
            tag = std::move(fresh);
        }
        tag->unusable_.clear();
        tag->tree_ = std::make_unique<Tree>(*store_, off, padFor(tag->spec_.type));
        tag->headerOffset_ = off;
        tag->forget();
        next.push_back(std::move(tag));
    }
    for (auto& t : tags_) {
        if (!t) continue;
        t->tree_.reset();
        gone_.push_back(std::move(t));
    }
    // Tags go in the order they were created, which is their headers' order in the file.
    std::stable_sort(next.begin(), next.end(), [](const auto& a, const auto& b) {
        return a->headerOffset_ < b->headerOffset_;
    });
    tags_ = std::move(next);
}

void CompactIndex::prepare(bool forWrite) {
    if (!file_) return;
    if (file_->transaction() != lastTxn_) {
        // A transaction ended (its writes applied or dropped): what is cached may not be on
        // the disk, so read everything again.
        bool ended = lastTxn_ != nullptr;
        lastTxn_ = file_->transaction();
        if (ended) {
            counterKnown_ = false;
            readLock();  // before anything changes: a read cannot stop halfway
            for (auto& t : tags_) t->tree_.reset();
            store_->forgetEnd();
            if (compound_) dir_ = std::make_unique<Tree>(*store_, 0, ' ');
            loadTags();
        }
    }
    bool writeBack = rows_->exclusive() && !file_->transaction();
    if (store_->writeBack && !writeBack) flush();
    store_->writeBack = writeBack;
    store_->fileLocks = !writeBack;
    if (writeBack) return;
    // A write checks the counter under its lock.
    if (!forWrite) checkCounter();
}

uint32_t CompactIndex::readCounter() {
    char b[4] = {};
    if (file_->read(kCounterAt, b, 4) != 4)
        throw Error(ErrorCode::DamagedIndex, "index file " + path_.string() + " is cut short");
    return getBe32(b);
}

// Another program wrote since this handle last looked: every cached node is dropped, and the
// tags are read again when the directory changed.
void CompactIndex::checkCounter() {
    takeCounter(readCounter());
}

void CompactIndex::takeCounter(uint32_t c) {
    store_->trusted = true;
    if (counterKnown_ && c == seenCounter_) return;
    seenCounter_ = c;
    counterKnown_ = true;
    invalidateAll();
}

void CompactIndex::invalidateAll() {
    for (auto& t : tags_)
        if (t->tree_) t->tree_->invalidate();
    if (!compound_ || !dir_) return;
    dir_->invalidate();
    dir_->begin();
    std::vector<std::pair<std::string, uint32_t>> listed, mine;
    for (Tree::Pos p = dir_->first(); p.valid(); dir_->next(p))
        listed.emplace_back(trimRight(std::string(dir_->keyAt(p), kTagNameLength)),
                            dir_->recnoAt(p));
    for (const auto& t : tags_) mine.emplace_back(t->name_, t->headerOffset_);
    std::sort(listed.begin(), listed.end());
    std::sort(mine.begin(), mine.end());
    if (listed != mine) loadTags();
}

void CompactIndex::waitLock(bool exclusive) {
    const Table* table = rows_->table();
    const LockPolicy* policy = table ? &table->lockPolicy() : nullptr;
    for (int tries = 0;; ++tries) {
        if (file_->tryLock(kIndexLock, 1, exclusive)) return;
        // Writers hold the byte for a moment; past a brief wait the table's policy decides.
        int beyond = tries - kBriefWaits;
        if (beyond >= 0 && policy && policy->retries >= 0 && beyond >= policy->retries)
            throw Error(ErrorCode::Locked,
                        "index file " + path_.filename().string() + " is locked by another user");
        if (beyond >= 0 && policy && policy->interrupt && policy->interrupt())
            throw Error(ErrorCode::Locked, "lock wait interrupted on " + path_.filename().string());
        if (beyond < 0 || !policy)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        else
            std::this_thread::sleep_for(policy->interval);
    }
}

void CompactIndex::lockForWrite() {
    if (writeLocked_) return;  // held for the transaction
    waitLock(true);
    writeLocked_ = true;
    readLocked_ = false;  // the shared lock, if any, became the exclusive one
    store_->refreshEnd();
    checkCounter();
}

// Inside a transaction the writes stay in the transaction until its commit, and this engine's
// other writers of the file wait on the table's header lock, which the transaction holds: the
// file's byte is taken only for the commit, so that readers are not held up by a long
// transaction. The counter on disk at the transaction's first index write tells the commit
// whether another program wrote the file meanwhile.
void CompactIndex::beginTransactionWrite() {
    if (txnBaseKnown_) return;
    txnBase_ = diskCounter();
    txnBaseKnown_ = true;
    takeCounter(txnBase_);
    store_->refreshEnd();  // new pages go past what other handles wrote
}

uint32_t CompactIndex::diskCounter() {
    char b[4] = {};
    // Past the transaction's own writes: what other programs see.
    if (::pread(file_->fd(), b, 4, kCounterAt) != 4)
        throw Error(ErrorCode::DamagedIndex, "index file " + path_.string() + " is cut short");
    return getBe32(b);
}

void CompactIndex::prepareCommit() {
    if (file_ && file_->transaction() && store_->fileLocks && txnBaseKnown_) {
        waitLock(true);  // held until the table leaves the transaction
        writeLocked_ = true;
        readLocked_ = false;
        if (diskCounter() != txnBase_)
            throw Error(ErrorCode::Conflict, "index file " + path_.filename().string() +
                                                 " was changed by another program during the "
                                                 "transaction");
    }
    flush();  // the keys held back enter their trees
}

void CompactIndex::unlockWrite() {
    if (!writeLocked_) return;
    file_->unlock(kIndexLock, 1);
    writeLocked_ = false;
}

void CompactIndex::readLock() {
    if (!store_->fileLocks || writeLocked_ || readLocked_ || sessionDepth_ == 0) return;
    waitLock(false);
    readLocked_ = true;
    if (counterKnown_ && readCounter() != seenCounter_) throw IndexChanged{};
}

void CompactIndex::endRead() {
    if (!readLocked_) return;
    file_->unlock(kIndexLock, 1);
    readLocked_ = false;
}

void CompactIndex::transactionLeft() {
    // Keys held back for rows of a transaction that was rolled back (a commit took them in).
    for (auto& t : tags_) {
        t->pendKeys_.clear();
        t->pendRecnos_.clear();
    }
    unlockWrite();
    txnBaseKnown_ = false;
}

// Other handles see a change by the counter in the file's header, and drop what they cached;
// a single-tag file's own header counter moves with its tree.
void CompactIndex::bumpCounter() {
    if (!compound_) return;
    char b[4];
    putBe32(b, ++seenCounter_);
    file_->write(kCounterAt, b, 4);
}

// Runs a read; when the file changed between the check of its counter and the first read
// from it, the cache is dropped and the read done again, now under the lock.
template <typename Fn>
auto CompactIndex::guarded(Fn&& fn) -> decltype(fn()) {
    if (sessionDepth_ > 0) return fn();
    for (int attempt = 0;; ++attempt) {
        struct Session {
            CompactIndex* set;
            explicit Session(CompactIndex* s) : set(s) { ++set->sessionDepth_; }
            ~Session() {
                --set->sessionDepth_;
                set->endRead();
            }
        } session(this);
        try {
            return fn();
        } catch (const IndexChanged&) {
            if (attempt == 100)
                throw Error(ErrorCode::Locked,
                            "index file " + path_.filename().string() + " keeps changing");
            seenCounter_ = readCounter();  // stable: the read lock is held
            invalidateAll();
        }
    }
}

void CompactIndex::applyPending() {
    bool applied = false;
    for (auto& t : tags_) {
        if (t->pendRecnos_.empty()) continue;
        applied = true;
        std::vector<char> keys;
        std::vector<uint32_t> recnos;
        keys.swap(t->pendKeys_);
        recnos.swap(t->pendRecnos_);
        if (!t->tree_) continue;
        const int kl = t->spec_.length;
        keys.resize(recnos.size() * static_cast<size_t>(kl));  // the room past the last key
        bool sorted = true;
        for (size_t i = 1; i < recnos.size() && sorted; ++i)
            sorted = compareKeys(keys.data() + (i - 1) * kl, keys.data() + i * kl, kl) <= 0;
        if (!sorted) sortKeys(keys, recnos, kl);
        t->tree_->begin();
        t->tree_->insertSorted(keys.data(), recnos.data(), recnos.size());
        t->tree_->commit();
        // The buffers keep their room for the next batch.
        keys.clear();
        recnos.clear();
        t->pendKeys_.swap(keys);
        t->pendRecnos_.swap(recnos);
    }
    // Inside a transaction the keys enter at the commit, under the file's lock.
    if (applied && file_ && file_->transaction() && store_->fileLocks) bumpCounter();
}

void CompactIndex::writing(const std::function<void()>& fn, bool appending) {
    if (!file_) return;
    applyPending();
    if (rows_->readOnly() || !file_->writable())
        throw Error(ErrorCode::ReadOnly, "index " + path_.string() + " is open read-only");
    auto write = [&] {
        prepare(true);
        bool shared = store_->fileLocks;
        if (shared && file_->transaction())
            beginTransactionWrite();
        else if (shared)
            lockForWrite();
        try {
            fn();
            for (auto& t : tags_)
                if (t->tree_) t->tree_->commit();
            if (dir_) dir_->commit();
            if (shared) bumpCounter();
        } catch (...) {
            if (!file_->transaction()) unlockWrite();
            throw;
        }
        if (!file_->transaction()) unlockWrite();
    };
    if (rows_->exclusive())
        write();
    else
        rows_->underHeaderLock(appending, write);
}

std::vector<std::string> CompactIndex::tagNames() const {
    auto* self = const_cast<CompactIndex*>(this);
    self->guarded([self] { self->prepare(false); });
    std::vector<std::string> names;
    for (const auto& t : tags_) names.push_back(t->name_);
    return names;
}

Order* CompactIndex::tag(const std::string& name) {
    guarded([this] { prepare(false); });
    return findTag(name);
}

void CompactIndex::buildKeys(const std::vector<IndexTag*>& tags,
                             std::vector<std::vector<char>>& keys,
                             std::vector<std::vector<uint32_t>>& recnos) {
    uint32_t expected = rows_->recordCount();
    keys.assign(tags.size(), {});
    recnos.assign(tags.size(), {});
    for (size_t i = 0; i < tags.size(); ++i) {
        keys[i].reserve(size_t(expected) * tags[i]->spec_.length);
        recnos[i].reserve(expected);
    }
    rows_->scan([&](uint32_t recno, const char* rec) {
        for (size_t i = 0; i < tags.size(); ++i) {
            const KeySpec& s = tags[i]->spec_;
            size_t at = keys[i].size();
            keys[i].resize(at + s.length, padFor(s.type));
            s.eval(rec, keys[i].data() + at);
            recnos[i].push_back(recno);
        }
        return true;
    });
    for (size_t i = 0; i < tags.size(); ++i) sortKeys(keys[i], recnos[i], tags[i]->spec_.length);
}

void CompactIndex::rewrite(const std::vector<std::pair<std::string, std::string>>& list) {
    // Compile everything before the file is touched, so that a bad expression changes nothing.
    std::vector<std::unique_ptr<IndexTag>> built;
    for (const auto& [name, expr] : list) built.push_back(makeTag(name, expr));
    std::vector<IndexTag*> raw;
    for (auto& t : built) raw.push_back(t.get());
    std::vector<std::vector<char>> keys;
    std::vector<std::vector<uint32_t>> recnos;
    buildKeys(raw, keys, recnos);

    // Counters go on from the old file's, so that other handles see every tag change.
    uint32_t version = dir_ ? dir_->header().version : 0;
    for (auto& t : tags_)
        if (t->tree_) version = std::max(version, t->tree_->header().version);
    version = (version + 2) & ~1u;
    for (auto& t : tags_) t->tree_.reset();
    dir_.reset();
    file_->truncate(0);
    store_->resetEnd(0);
    if (compound_) {
        TreeHeader h;
        h.keyLength = kTagNameLength;
        h.options = kOptCompact | kOptCompound | kOptCompoundHeader;
        h.version = version;
        Tree::create(*store_, store_->allocate(2), h);
        dir_ = std::make_unique<Tree>(*store_, 0, ' ');
    }
    std::vector<std::unique_ptr<IndexTag>> next;
    for (size_t i = 0; i < built.size(); ++i) {
        IndexTag& b = *built[i];
        TreeHeader h = tagHeader(b.spec_, b.expr_, compound_);
        h.version = version;
        uint32_t off = store_->allocate(2);
        Tree::create(*store_, off, h);
        auto tree = std::make_unique<Tree>(*store_, off, padFor(b.spec_.type));
        tree->bulkLoad(keys[i].data(), recnos[i].data(), recnos[i].size());
        std::vector<char>().swap(keys[i]);
        std::vector<uint32_t>().swap(recnos[i]);
        if (dir_) {
            std::string dk = directoryKey(b.name_);
            dir_->insert(dk.data(), off);
        }
        std::unique_ptr<IndexTag> tag;
        for (auto& t : tags_)
            if (t && t->name_ == b.name_) tag = std::move(t);
        if (!tag)
            tag = std::move(built[i]);
        else {
            tag->expr_ = b.expr_;
            tag->spec_ = b.spec_;
        }
        tag->tree_ = std::move(tree);
        tag->headerOffset_ = off;
        tag->unusable_.clear();
        tag->forget();
        next.push_back(std::move(tag));
    }
    for (auto& t : tags_)
        if (t) gone_.push_back(std::move(t));
    tags_ = std::move(next);
    if (dir_) dir_->commit();
}

void CompactIndex::createTag(const std::string& name, const std::string& keyExpression) {
    if (!compound_) throw Error(ErrorCode::Invalid, path_.string() + " holds a single tag");
    std::string up = checkedTagName(name);
    auto fresh = makeTag(up, keyExpression);  // a bad expression fails before any change
    if (!file_) {
        openFile(true);
        if (onFilePresence) onFilePresence(true);
    }
    writing([&] {
        std::vector<IndexTag*> one{fresh.get()};
        std::vector<std::vector<char>> keys;
        std::vector<std::vector<uint32_t>> recnos;
        buildKeys(one, keys, recnos);
        uint32_t off = store_->allocate(2);
        Tree::create(*store_, off, tagHeader(fresh->spec_, keyExpression, true));
        auto tree = std::make_unique<Tree>(*store_, off, padFor(fresh->spec_.type));
        tree->bulkLoad(keys[0].data(), recnos[0].data(), recnos[0].size());
        // The new tag is complete on disk before the directory points to it.
        std::string dk = directoryKey(up);
        dir_->begin();
        if (IndexTag* old = findTag(up)) {
            dir_->remove(dk.data(), old->headerOffset_);
            old->expr_ = fresh->expr_;
            old->spec_ = fresh->spec_;
            old->tree_ = std::move(tree);
            old->headerOffset_ = off;
            old->forget();
            // A replaced tag is the newest: it goes last, as its header does.
            auto it = std::find_if(tags_.begin(), tags_.end(),
                                   [&](const auto& p) { return p.get() == old; });
            std::rotate(it, it + 1, tags_.end());
        } else {
            fresh->tree_ = std::move(tree);
            fresh->headerOffset_ = off;
            tags_.push_back(std::move(fresh));
        }
        dir_->insert(dk.data(), off);
    });
}

void CompactIndex::deleteTag(const std::string& name) {
    if (!compound_) throw Error(ErrorCode::Invalid, path_.string() + " holds a single tag");
    guarded([this] { prepare(false); });
    IndexTag* t = findTag(name);
    if (!t) throw Error(ErrorCode::NotFound, "no tag " + name + " in " + path_.string());
    writing([&] {
        std::string dk = directoryKey(t->name_);
        dir_->begin();
        dir_->remove(dk.data(), t->headerOffset_);
        t->tree_.reset();
        auto it =
            std::find_if(tags_.begin(), tags_.end(), [&](const auto& p) { return p.get() == t; });
        gone_.push_back(std::move(*it));
        tags_.erase(it);
    });
    if (tags_.empty() && onFilePresence) {
        // A table without tags has no compound file.
        dir_.reset();
        store_.reset();
        file_.reset();
        std::error_code ec;
        fs::remove(path_, ec);
        onFilePresence(false);
    }
}

// A rebuild pending beside the file marks it with this byte, so that recovery tells a live one
// from one a crash left behind.
constexpr uint64_t kRebuildMark = 0x7FFFFFFF;

std::vector<std::pair<File*, fs::path>> CompactIndex::rebuildBeside() {
    if (!file_ || oldFile_) return {};
    for (auto& t : tags_) {  // the rebuild reads every key from the rows
        t->pendKeys_.clear();
        t->pendRecnos_.clear();
    }
    fs::path beside = path_;
    beside += ".rebuild";
    std::error_code ec;
    fs::remove(beside, ec);
    auto f = File::open(beside, File::Mode::Create);
    if (!f->tryLock(kRebuildMark, 1, true))
        throw Error(ErrorCode::InUse, "cannot rebuild " + path_.string());
    markOpen(*f);
    oldFile_ = std::move(file_);
    oldStore_ = std::move(store_);
    file_ = std::move(f);
    store_ = std::make_unique<PageStore>(*file_);
    store_->writeBack = rows_->exclusive();
    try {
        std::vector<std::pair<std::string, std::string>> list;
        for (const auto& t : tags_) list.emplace_back(t->name_, t->expr_);
        rewrite(list);
        flush();
        file_->sync();
    } catch (...) {
        besideDone(false);
        throw;
    }
    return {{file_.get(), path_}};
}

void CompactIndex::reopenTags() {
    for (auto& t : tags_) t->tree_.reset();
    dir_.reset();
    if (compound_) dir_ = std::make_unique<Tree>(*store_, 0, ' ');
    loadTags();
}

void CompactIndex::besideDone(bool kept) {
    if (!oldFile_) return;
    if (kept) {
        oldStore_.reset();
        oldFile_.reset();
        return;
    }
    std::error_code ec;
    if (file_->path() != path_) fs::remove(file_->path(), ec);
    file_ = std::move(oldFile_);
    store_ = std::move(oldStore_);
    reopenTags();
}

void CompactIndex::reindex() {
    for (auto& t : tags_) {  // the rebuild reads every key from the rows
        t->pendKeys_.clear();
        t->pendRecnos_.clear();
    }
    // In exclusive use the tags are written anew beside the file and renamed over it, so that a
    // crash leaves the old file or the new one, never one cut short; a file other handles have
    // open is rewritten in place, where they see the change counters move.
    if (file_ && rows_->exclusive() && !file_->transaction() && !rows_->readOnly()) {
        auto beside = rebuildBeside();
        try {
            Transaction::reachRebuild(Transaction::Step::RebuildWritten, 0);
            for (auto& [f, to] : beside) f->rename(to);
            Transaction::reachRebuild(Transaction::Step::RebuildRenamed, 1);
        } catch (...) {
            besideDone(false);
            throw;
        }
        besideDone(true);
        return;
    }
    writing([&] {
        std::vector<std::pair<std::string, std::string>> list;
        for (const auto& t : tags_) list.emplace_back(t->name_, t->expr_);
        rewrite(list);
    });
}

void CompactIndex::rowAppended(uint32_t recno, const char* after) {
    bool inTxn = file_ && file_->transaction();
    if (inTxn) {
        if (rows_->readOnly() || !file_->writable())
            throw Error(ErrorCode::ReadOnly, "index " + path_.string() + " is open read-only");
        prepare(true);
        if (store_->fileLocks) beginTransactionWrite();
    }
    if (file_ && (inTxn || (store_->writeBack && rows_->exclusive()))) {
        // Exclusive use, or a transaction: keys wait, and enter their trees sorted, each leaf
        // visited once for many keys, before anything reads or changes the tags or the
        // transaction commits.
        for (auto& t : tags_) {
            if (!t->tree_ || !t->unusable_.empty()) continue;
            // The room past the keys held grows in steps, zeroed once for many keys.
            const size_t kl = static_cast<size_t>(t->spec_.length);
            const size_t at = t->pendRecnos_.size() * kl;
            if (t->pendKeys_.size() < at + kl)
                t->pendKeys_.resize(std::max(at + kl, std::max(2 * t->pendKeys_.size(), 64 * kl)));
            t->spec_.eval(after, t->pendKeys_.data() + at);
            t->pendRecnos_.push_back(recno);
        }
        if (!tags_.empty() && tags_.front()->pendRecnos_.size() >= kPendingKeys) applyPending();
        return;
    }
    writing(
        [&] {
            for (auto& t : tags_) {
                if (!t->tree_ || !t->unusable_.empty()) continue;
                t->keyBuffer_.resize(t->spec_.length);
                t->spec_.eval(after, t->keyBuffer_.data());
                t->tree_->begin();
                t->tree_->insert(t->keyBuffer_.data(), recno);
            }
        },
        true);
}

void CompactIndex::rowChanged(uint32_t recno, const char* before, const char* after) {
    // A tag whose fields the change left alone keeps its key: most changes move none.
    bool maybe = false;
    for (const auto& t : tags_) {
        const auto& reads = t->spec().reads;
        if (!reads) maybe = true;
        for (size_t r = 0; !maybe && reads && r < reads->size(); ++r) {
            auto [off, len] = (*reads)[r];
            maybe = std::memcmp(before + off, after + off, len) != 0;
        }
        if (maybe) break;
    }
    if (!maybe) return;
    // The keys that move, before and after.
    std::vector<std::pair<std::string, std::string>> moved(tags_.size());
    std::vector<const IndexTag*> seen(tags_.size());
    bool any = false;
    for (size_t i = 0; i < tags_.size(); ++i) {
        const IndexTag& t = *tags_[i];
        seen[i] = &t;
        if (const auto& reads = t.spec().reads) {
            bool same = true;
            for (auto [off, len] : *reads)
                same = same && std::memcmp(before + off, after + off, len) == 0;
            if (same) continue;
        }
        std::string kb = t.keyOf(before), ka = t.keyOf(after);
        if (kb == ka) continue;
        moved[i] = {std::move(kb), std::move(ka)};
        any = true;
    }
    if (!any) return;
    std::vector<std::string> lost;
    writing([&] {
        for (size_t i = 0; i < tags_.size(); ++i) {
            auto& t = tags_[i];
            if (!t->tree_ || !t->unusable_.empty()) continue;
            // The tags read again meanwhile (another program changed the file): keys anew.
            if (i >= seen.size() || seen[i] != t.get()) {
                moved.resize(std::max(moved.size(), i + 1));
                moved[i] = {t->keyOf(before), t->keyOf(after)};
            }
            const std::string& kb = moved[i].first;
            const std::string& ka = moved[i].second;
            if (kb == ka) continue;
            t->tree_->begin();
            if (!t->tree_->remove(kb.data(), recno)) {
                // The row's key is not where this engine would have put it (an index built by
                // another program, another collation): a second key would be a silent
                // duplicate, so the tag waits for the reindex pass instead.
                t->unusable_ = "tag " + t->name_ + " of " + path_.filename().string() +
                               " did not hold the key of record " + std::to_string(recno) +
                               ": the tag must be rebuilt (Reindexar)";
                lost.push_back(t->unusable_);
                continue;
            }
            t->tree_->insert(ka.data(), recno);
            // A row this handle moved is walked on from its new place, as the family does.
            if (t->posRecno_ == recno) t->posKey_ = ka;
        }
    });
    if (!lost.empty()) throw Error(ErrorCode::DamagedIndex, lost.front());
}

void CompactIndex::rowAbandoned(uint32_t recno, const char* record) {
    writing(
        [&] {
            for (auto& t : tags_) {
                if (!t->tree_ || !t->unusable_.empty()) continue;
                std::string k = t->keyOf(record);
                t->tree_->begin();
                t->tree_->remove(k.data(), recno);  // absent when the append died before it
            }
        },
        true);
}

void CompactIndex::tableZapped() {
    reindex();
}

std::vector<File*> CompactIndex::files() {
    flush();  // takes in the keys held back too
    if (!file_) return {};
    return {file_.get()};
}

void CompactIndex::flush() {
    if (!file_ || !store_) return;
    applyPending();
    for (auto& t : tags_)
        if (t->tree_) t->tree_->flush();
    if (dir_) dir_->flush();
}

std::vector<std::string> CompactIndex::check() {
    if (!file_) return {};
    applyPending();
    return guarded([this] { return checkNow(); });
}

std::vector<std::string> CompactIndex::checkNow() {
    std::vector<std::string> problems;
    prepare(false);
    if (dir_) {
        dir_->begin();
        std::vector<std::pair<std::string, uint32_t>> listed, mine;
        dir_->check(problems, [&](const char* k, uint32_t off) {
            listed.emplace_back(trimRight(std::string(k, kTagNameLength)), off);
        });
        for (const auto& t : tags_) mine.emplace_back(t->name_, t->headerOffset_);
        std::sort(mine.begin(), mine.end());
        if (listed != mine)
            problems.push_back(path_.filename().string() +
                               ": tag directory differs from the tags open");
    }
    uint32_t count = rows_->recordCount();
    std::vector<std::vector<int64_t>> where(tags_.size());  // recno -> entry index
    std::vector<std::vector<char>> keys(tags_.size());
    for (size_t i = 0; i < tags_.size(); ++i) {
        IndexTag& t = *tags_[i];
        if (!t.tree_) continue;
        t.tree_->begin();
        where[i].assign(size_t(count) + 1, -1);
        int64_t n = 0;
        size_t stray = 0, twice = 0;
        t.tree_->check(problems, [&](const char* k, uint32_t r) {
            if (r == 0 || r > count)
                ++stray;
            else if (where[i][r] >= 0)
                ++twice;
            else
                where[i][r] = n;
            keys[i].insert(keys[i].end(), k, k + t.spec_.length);
            ++n;
        });
        if (stray)
            problems.push_back("tag " + t.name_ + ": " + std::to_string(stray) +
                               " keys of rows that do not exist");
        if (twice)
            problems.push_back("tag " + t.name_ + ": " + std::to_string(twice) +
                               " rows keyed twice");
        if (n != count)
            problems.push_back("tag " + t.name_ + " holds " + std::to_string(n) + " keys for " +
                               std::to_string(count) + " rows");
    }
    uint32_t deleted = 0;
    std::vector<size_t> missing(tags_.size()), wrong(tags_.size());
    rows_->scan([&](uint32_t recno, const char* rec) {
        if (rec[0] == '*') ++deleted;
        for (size_t i = 0; i < tags_.size(); ++i) {
            IndexTag& t = *tags_[i];
            if (!t.tree_ || recno > count) continue;
            int64_t at = where[i][recno];
            if (at < 0) {
                ++missing[i];
                continue;
            }
            std::string k = t.keyOf(rec);
            if (std::memcmp(k.data(), keys[i].data() + size_t(at) * t.spec_.length, k.size()) != 0)
                ++wrong[i];
        }
        return true;
    });
    for (size_t i = 0; i < tags_.size(); ++i) {
        std::string rows = " (" + std::to_string(count - deleted) + " visible, " +
                           std::to_string(deleted) + " deleted)";
        if (missing[i])
            problems.push_back("tag " + tags_[i]->name_ + ": " + std::to_string(missing[i]) +
                               " rows have no key" + rows);
        if (wrong[i])
            problems.push_back("tag " + tags_[i]->name_ + ": " + std::to_string(wrong[i]) +
                               " keys differ from their rows");
    }
    return problems;
}

}  // namespace xbase::index
