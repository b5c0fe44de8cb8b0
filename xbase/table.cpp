#include "xbase/table.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "xbase/codepage.h"
#include "xbase/dbf_codec.h"
#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/index/structural.h"
#include "xbase/memo.h"
#include "xbase/transaction.h"

namespace fs = std::filesystem;

namespace xbase {
namespace {

// Lock bytes, beyond any data, in the family's two schemes, chosen by whether the table has a
// structural compound index (header flag 0x01):
//   with it:    the header at 0x7FFFFFFE, record n at 0x7FFFFFFE - n, the table lock over the
//               0x07FFFFFF bytes from 0x77FFFFFF;
//   without it: the header at 0x40000000, record n at 0x40000000 + header length +
//               (n - 1) * record length, the table lock over the 0x3FFFFFFD bytes from 0x40000001.
// A table lock here also takes the header byte, so that no handle of this engine appends under
// another's table lock. Every open handle holds a shared lock on the open marker at 0x7FFFFFFF,
// outside both ranges; exclusive use holds it exclusively, so an exclusive open fails while any
// other handle, in any process, has the table open.
constexpr uint64_t kCdxHeaderByte = 0x7FFFFFFE;
constexpr uint64_t kCdxTableFrom = 0x77FFFFFF;
constexpr uint64_t kCdxTableLength = 0x07FFFFFF;
constexpr uint64_t kPlainHeaderByte = 0x40000000;
constexpr uint64_t kPlainTableFrom = 0x40000001;
constexpr uint64_t kPlainTableLength = 0x3FFFFFFD;
constexpr uint64_t kOpenMarker = 0x7FFFFFFF;
constexpr uint64_t kMemoLock = 0;  // new memo blocks: byte 0, as the family locks it

constexpr size_t kScanBlock = 1 << 20;
constexpr uint64_t kReleaseAfterScan = uint64_t{64} << 20;  // bytes of rows
constexpr size_t kAppendBuffer = 1 << 20;
constexpr int kBacklink = 263;
constexpr uint8_t kFlagCdx = 0x01;
constexpr uint8_t kFlagMemo = 0x02;

bool isFoxVersion(uint8_t v) {
    return v == 0x30 || v == 0x31 || v == 0x32;
}

bool isMemoType(const FieldDef& f, uint8_t version) {
    return f.type == 'M' || f.type == 'G' || f.type == 'P' ||
           (f.type == 'B' && !isFoxVersion(version));
}

// Binary fields are zeros when blank; text-like fields are blanks.
bool blankIsZero(const FieldDef& f) {
    switch (f.type) {
        case 'I':
        case 'Y':
        case 'T':
        case 'B':
            return f.width == 8 || f.width == 4;
        case 'M':
        case 'G':
        case 'P':
            return f.width == 4;
        case '0':
            return true;  // the null flags of a 0x30 table: no field is null
        default:
            return false;
    }
}

void blankField(const FieldDef& f, char* rec) {
    std::memset(rec + f.offset, blankIsZero(f) ? 0 : ' ', static_cast<size_t>(f.width));
}

// A memo pointer: a 4-byte integer in 0x30 tables, 10 ASCII digits (blank for none) in others.
uint32_t memoBlock(const FieldDef& f, const char* rec, const fs::path& table) {
    const char* p = rec + f.offset;
    if (f.width == 4) return getLe32(p);
    double block = parseNumber(p, size_t(f.width));
    if (!(block >= 0 && block <= 4294967295.0))
        throw Error(ErrorCode::BadFormat, "damaged table " + table.string() +
                                              ": memo pointer of field " + f.name + " is " +
                                              std::string(p, size_t(f.width)));
    return static_cast<uint32_t>(block);
}

void setMemoBlock(const FieldDef& f, char* rec, uint32_t block) {
    char* p = rec + f.offset;
    if (f.width == 4)
        putLe32(p, block);
    else if (block == 0)
        std::memset(p, ' ', static_cast<size_t>(f.width));
    else
        formatNumber(block, f.width, 0, p);
}

bool allBytes(const char* p, int n, char c) {
    for (int i = 0; i < n; ++i)
        if (p[i] != c) return false;
    return true;
}

std::string tooWide(const FieldDef& f) {
    return "value too wide for field " + f.name + " (" + std::string(1, f.type) + "(" +
           std::to_string(f.width) + (f.decimals ? "," + std::to_string(f.decimals) : "") + "))";
}

// Eight bytes at a time: text fields are scanned on every read and write.
bool isAscii(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    uint64_t high = 0;
    if (n >= 8) {
        uint64_t w;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&w, p + i, 8);
            high |= w;
        }
        std::memcpy(&w, p + n - 8, 8);  // the tail, overlapping the last word
        high |= w;
    } else {
        for (size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    }
    return (high & 0x8080808080808080ull) == 0;
}

void placeText(const FieldDef& f, std::string_view disk, char* p) {
    auto w = static_cast<size_t>(f.width);
    if (disk.size() > w) {
        if (disk.find_first_not_of(' ', w) != std::string_view::npos)
            throw Error(ErrorCode::ValueTooWide, tooWide(f));
        disk = disk.substr(0, w);
    }
    std::memcpy(p, disk.data(), disk.size());
    std::memset(p + disk.size(), ' ', w - disk.size());
}

// Text into a C field: converted to cp1252, padded with blanks; trailing blanks past the width
// are padding, anything else past it is an error, never cut off.
void encodeText(const FieldDef& f, const std::string& s, char* p) {
    if (isAscii(s))
        placeText(f, s, p);
    else
        placeText(f, utf8ToCp1252(s), p);
}

// Companion files sit beside the table with its stem, their extension ignoring case.
fs::path companion(const fs::path& table, const char* ext) {
    return resolvePath(table.parent_path(), table.stem().string() + ext);
}

// Puts renames in a folder on the disk, so that a power cut after a rebuild keeps it.
void syncFolder(const fs::path& file) {
    try {
        fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
        File::open(dir, File::Mode::ReadOnly)->sync();
    } catch (const Error&) {
        // Some file systems refuse to sync a folder; the renames stand all the same.
    }
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// Whether the folder holds a journal (a file named ~IPTX...). The names are read with readdir and
// compared where they lie: a data folder holds hundreds of files, and this runs at every lock
// after any commit in the folder.
bool holdsJournal(const fs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const struct dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, "~IPTX", 5) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Runs recovery over the table's folder when it may hold a commit whose process died: a folder
// is scanned again only when its entries changed since the last look, or when that look found
// a journal still running. A time stamp less than 100 ms older than the last look is looked at
// again, since one tick of the folder's clock may hide a second change. True when recovery ran.
bool recoverFolder(const fs::path& folder) {
    struct Seen {
        struct timespec mtime {};
        struct timespec scanned {};
        bool journals = false;
    };
    static std::mutex mutex;
    static std::map<std::string, Seen, std::less<>> seen;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> guard(mutex);
    auto at = seen.find(folder.native());
    if (at == seen.end()) at = seen.emplace(folder.native(), Seen{}).first;
    Seen& s = at->second;
    auto ns = [](const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    bool uncertain = ns(st.st_mtim) + 100000000 > ns(s.scanned);
    if (!s.journals && !uncertain && ns(s.mtime) == ns(st.st_mtim)) return false;
    ::clock_gettime(CLOCK_REALTIME, &s.scanned);
    bool journals = holdsJournal(folder);
    if (journals) recoverJournals(folder);
    s.mtime = st.st_mtim;
    s.journals = journals;
    return journals;
}

}  // namespace

namespace {

// Whether a field read from a header has a width its type can have; the decoder relies on it.
bool widthFits(const FieldDef& f, uint8_t version) {
    switch (f.type) {
        case 'L':
            return f.width == 1;
        case 'D':
            return f.width == 8;
        case 'I':
            return f.width == 4;
        case 'Y':
        case 'T':
            return f.width == 8;
        case 'B':
            return isFoxVersion(version) ? f.width == 8 : f.width == 10 || f.width == 4;
        case 'M':
        case 'G':
        case 'P':
            return f.width == 4 || f.width == 10;
        case 'N':
        case 'F':
            return f.width >= 1 && f.width <= 254 && f.decimals < std::max(f.width, 2);
        default:
            return f.width >= 1;
    }
}

}  // namespace

struct Table::Impl {
    fs::path path;
    OpenMode mode = OpenMode::Shared;
    LockPolicy policy;
    std::unique_ptr<File> dbf;
    std::unique_ptr<MemoFile> memo;
    std::unique_ptr<IndexSet> indexes;
    Transaction* txn = nullptr;

    uint8_t version = 0x30;
    uint8_t tableFlags = 0;
    uint8_t codePage = 0x03;
    uint32_t count = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 1;
    FieldList fields;         // every field on disk
    FieldList shownFields;    // the table's own: every field but the system ones at the end
    std::vector<char> blank;  // a blank record

    std::set<uint32_t> lockedRows;
    bool tableLocked = false;
    bool cdxLocks = true;  // which of the family's lock schemes the table's locks follow
    int writeLocks = 0;    // automatic write locks alive
    bool dated = false;    // the last-update date was written by this handle

    // Exclusive use: appended rows wait here, and the header with them, until flush.
    std::string pending;
    uint32_t pendingFirst = 0;
    bool unsynced = false;

    bool exclusive() const { return mode == OpenMode::Exclusive; }

    // The change stamp shared by every handle of this file in the process (Table::changeStamp).
    std::shared_ptr<std::atomic<uint64_t>> stamp = std::make_shared<std::atomic<uint64_t>>(0);
    void touch() { stamp->fetch_add(1, std::memory_order_relaxed); }

    // -- lock bytes ---------------------------------------------------------------------------

    uint64_t headerByte() const { return cdxLocks ? kCdxHeaderByte : kPlainHeaderByte; }
    uint64_t tableFrom() const { return cdxLocks ? kCdxTableFrom : kPlainTableFrom; }
    uint64_t tableLength() const { return cdxLocks ? kCdxTableLength : kPlainTableLength; }
    uint64_t rowByte(uint32_t recno) const {
        return cdxLocks ? kCdxHeaderByte - recno
                        : kPlainHeaderByte + headerLength + uint64_t(recno - 1) * recordLength;
    }
    bool rowLockable(uint32_t recno) const {
        uint64_t at = rowByte(recno);
        return recno > 0 && at >= tableFrom() && at < tableFrom() + tableLength();
    }
    // The scheme follows the header flag, which another user may change (a first tag made):
    // taken up whenever this handle holds no lock.
    void pickScheme() {
        if (lockedRows.empty() && !tableLocked && !txnTableLocked && txnHeld.empty() &&
            headerDepth == 0 && writeLocks == 0)
            cdxLocks = (tableFlags & kFlagCdx) != 0;
    }
    uint64_t recordOffset(uint32_t recno) const {
        return headerLength + uint64_t(recno - 1) * recordLength;
    }

    // -- header ------------------------------------------------------------------------------

    void parseHeader() {
        unsigned char h[32];
        if (dbf->read(0, h, 32) != 32)
            throw Error(ErrorCode::BadFormat, "not a table: " + path.string());
        version = h[0];
        count = getLe32(h + 4);
        headerLength = getLe16(h + 8);
        recordLength = getLe16(h + 10);
        tableFlags = h[28];
        codePage = h[29];
        if (headerLength < 33 || recordLength < 1)
            throw Error(ErrorCode::BadFormat, "not a table: " + path.string());
        std::vector<char> desc(headerLength - 32u);
        if (dbf->read(32, desc.data(), desc.size()) != desc.size())
            throw Error(ErrorCode::BadFormat, "short header: " + path.string());
        fields.clear();
        uint32_t offset = 1;
        for (size_t at = 0; at + 32 <= desc.size() && desc[at] != 0x0D; at += 32) {
            const char* d = desc.data() + at;
            FieldDef f;
            size_t n = 0;
            while (n < 11 && d[n] != 0) ++n;
            while (n > 0 && d[n - 1] == ' ') --n;
            f.name = cp1252ToUtf8(std::string_view(d, n));
            f.type = d[11];
            f.width = static_cast<unsigned char>(d[16]);
            f.decimals = static_cast<unsigned char>(d[17]);
            // Character fields wider than 255 keep the high byte of the width in the decimals.
            if (f.type == 'C' && !isFoxVersion(version) && f.decimals) {
                f.width += f.decimals * 256;
                f.decimals = 0;
            }
            f.flags = isFoxVersion(version) ? static_cast<uint8_t>(d[18]) : 0;
            f.offset = offset;
            offset += static_cast<uint32_t>(f.width);
            fields.push_back(f);
        }
        // Some writers pad the record past its fields; fields past its end are a broken file.
        if (offset > recordLength)
            throw Error(ErrorCode::BadFormat,
                        "record length does not match the fields: " + path.string());
        if (fields.empty())
            throw Error(ErrorCode::BadFormat, "table has no fields: " + path.string());
        for (const FieldDef& f : fields)
            if (!widthFits(f, version))
                throw Error(ErrorCode::BadFormat, "field " + f.name + " has a width of " +
                                                      std::to_string(f.width) + " its type " +
                                                      std::string(1, f.type) +
                                                      " cannot have: " + path.string());
        makeBlank();
    }

    // The rows the file holds after its header (the end-of-file byte may be missing).
    uint64_t rowsInFile() {
        uint64_t size = dbf->size();
        return size <= headerLength ? 0 : (size - headerLength) / recordLength;
    }

    // A count the file cannot hold is a damaged header (or a file cut short): every read past
    // the rows there would invent blank rows, and an append would write past them.
    void checkCountFits() {
        uint64_t held = rowsInFile();
        if (count > held)
            throw Error(ErrorCode::BadFormat, "damaged table " + path.string() +
                                                  ": its header counts " + std::to_string(count) +
                                                  " rows, the file holds " + std::to_string(held) +
                                                  "; it needs repair in exclusive use");
    }

    void makeBlank() {
        blank.assign(recordLength, ' ');
        for (const auto& f : fields) blankField(f, blank.data());
        // The system fields at the end (the null flags of a 0x30 table) are not the table's
        // own: they keep their bytes but are not listed.
        size_t shown = fields.size();
        while (shown > 0 && fields[shown - 1].type == '0') --shown;
        shownFields.assign(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(shown));
    }

    std::vector<char> buildHeader() const {
        bool fox = isFoxVersion(version);
        size_t len = 32 + 32 * fields.size() + 1 + (fox ? kBacklink : 0);
        std::vector<char> h(len, 0);
        h[0] = static_cast<char>(version);
        stampDate(reinterpret_cast<unsigned char*>(h.data()));
        putLe32(h.data() + 4, count);
        putLe16(h.data() + 8, static_cast<uint16_t>(len));
        putLe16(h.data() + 10, recordLength);
        h[28] = static_cast<char>(tableFlags);
        h[29] = static_cast<char>(codePage);
        for (size_t i = 0; i < fields.size(); ++i) {
            const FieldDef& f = fields[i];
            char* d = h.data() + 32 + 32 * i;
            std::string name = utf8ToCp1252(f.name);
            std::memcpy(d, name.data(), std::min<size_t>(name.size(), 10));
            d[11] = f.type;
            if (fox) putLe32(d + 12, f.offset);
            d[16] = static_cast<char>(f.width & 0xFF);
            d[17] = static_cast<char>(f.type == 'C' && f.width > 255 ? f.width >> 8 : f.decimals);
            if (fox) d[18] = static_cast<char>(f.flags);
        }
        h[32 + 32 * fields.size()] = 0x0D;
        return h;
    }

    // Today's date into header bytes 1..3; the calendar is asked once a second, not per write.
    static void stampDate(unsigned char* h) {
        thread_local std::time_t last = -1;
        thread_local unsigned char ymd[3];
        std::time_t now = std::time(nullptr);
        if (now != last) {
            std::tm tm{};
            localtime_r(&now, &tm);
            ymd[0] = static_cast<unsigned char>(tm.tm_year % 100);
            ymd[1] = static_cast<unsigned char>(tm.tm_mon + 1);
            ymd[2] = static_cast<unsigned char>(tm.tm_mday);
            last = now;
        }
        std::memcpy(h + 1, ymd, 3);
    }

    // The record count (and, on this handle's first change, the last-update date).
    void writeCount() {
        unsigned char h[8];
        h[0] = version;
        stampDate(h);
        putLe32(h + 4, count);
        dbf->write(0, h, 8);
        dated = true;
    }

    void touchDate() {
        if (dated) return;
        unsigned char h[4];
        stampDate(h);
        dbf->write(1, h + 1, 3);
        dated = true;
    }

    void readCount() {
        if (!pending.empty() || openRecno) return;
        unsigned char h[29];
        if (dbf->read(0, h, sizeof h) != sizeof h) return;
        count = getLe32(h + 4);
        tableFlags = h[28];
        pickScheme();
    }

    // In shared use another handle may have appended: the count on disk is the truth.
    uint32_t currentCount() {
        if (!exclusive()) readCount();
        return count;
    }

    void checkRecno(uint32_t recno) {
        if (recno == 0 || recno > count) {
            if (recno != 0 && !exclusive()) readCount();
            if (recno == 0 || recno > count)
                throw Error(ErrorCode::Invalid, "record " + std::to_string(recno) +
                                                    " out of range in " + path.filename().string());
        }
    }

    void checkWritable() const {
        if (mode == OpenMode::ReadOnly)
            throw Error(ErrorCode::ReadOnly, "table opened read-only: " + path.filename().string());
    }

    void checkExclusive(const char* what) const {
        if (!exclusive())
            throw Error(ErrorCode::NeedsExclusive,
                        std::string(what) + " needs exclusive use of " + path.filename().string());
    }

    // -- pending appends and flushing -------------------------------------------------------

    void flushPending() {
        if (pending.empty()) return;
        pending.push_back(0x1A);
        dbf->write(recordOffset(pendingFirst), pending.data(), pending.size());
        pending.clear();
        writeCount();
        unsynced = true;
    }

    // The end of a write operation: shared use puts it on the disk now; exclusive use (nobody
    // else can read the table) defers the sync to flush() or close, which keeps bulk appends fast.
    // In shared use the data and memo files are synced at each write; the index files, which
    // the reindex pass can always build again from the rows, are written at once (others read
    // them then) and synced at flush, close or a transaction's commit: one sync a write.
    void finishWrite() {
        touch();
        if (exclusive()) {
            unsynced = true;
            return;
        }
        if (txn) return;  // the commit syncs
        flushPending();
        dbf->sync();
        if (memo && memoDirty) memo->file().sync();
        memoDirty = false;
        unsynced = indexes != nullptr;
    }
    bool memoDirty = false;

    void syncAll() {
        flushPending();
        dbf->sync();
        if (memo) memo->file().sync();
        if (indexes)  // what exclusive use held back of the tags, with the rows
            for (File* f : indexes->files()) f->sync();
        unsynced = false;
    }

    // -- locks ------------------------------------------------------------------------------

    // The table's folder, where recovery looks for journals at every lock.
    fs::path folderPath;
    const fs::path& folder() {
        if (folderPath.empty())
            folderPath = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        return folderPath;
    }

    bool acquire(File& f, uint64_t off, uint64_t len) {
        int tries = 0;
        for (;;) {
            if (f.tryLock(off, len, true)) {
                touch();  // what readers of this process hold may be older than the lock
                // What a dead commit of another process left is undone before anything is read
                // under the lock, also for a table that was open before it died.
                if (recoverFolder(folder())) readCount();
                return true;
            }
            if (policy.retries >= 0 && tries >= policy.retries) return false;
            ++tries;
            if (policy.interrupt && policy.interrupt())
                throw Error(ErrorCode::Locked,
                            "lock wait interrupted on " + f.path().filename().string());
            std::this_thread::sleep_for(policy.interval);
        }
    }

    // Gives back a table lock: the range around the rows still locked one by one (so that no
    // other user can take one of them in between) and the header byte, unless an append of a
    // transaction or one under way still needs it.
    void releaseTableRange(bool header = true) {
        // A transaction that took the range for its rows keeps it until it ends.
        if (!txnTableLocked) {
            // The rows' bytes in file order (with tags they run downwards as the numbers grow),
            // the rows a transaction appended among them.
            std::vector<std::pair<uint64_t, uint64_t>> kept;  // first byte, one past the last
            for (uint32_t r : lockedRows) kept.push_back({rowByte(r), rowByte(r) + 1});
            for (const Held& h : txnHeld)
                if (h.file == dbf.get() && h.what > 0) kept.push_back({h.off, h.off + 1});
            if (appendRun) kept.push_back({appendRun->firstByte, appendRun->lastByte + 1});
            unlockRangeKeeping(std::move(kept));
        }
        if (!header || headerDepth > 0) return;
        if (txn) {
            if (!heldForTxn(dbf.get(), headerByte())) holdForTxn(dbf.get(), headerByte(), 0);
            return;
        }
        dbf->unlock(headerByte(), 1);
    }

    // Unlocks the table range but for the byte ranges `kept` (first byte, one past the last).
    void unlockRangeKeeping(std::vector<std::pair<uint64_t, uint64_t>> kept) {
        uint64_t from = tableFrom(), end = tableFrom() + tableLength();
        std::sort(kept.begin(), kept.end());
        for (auto [at, past] : kept) {
            if (past <= from || at >= end) continue;
            if (at > from) dbf->unlock(from, at - from);
            from = std::max(from, past);
        }
        if (end > from) dbf->unlock(from, end - from);
    }

    bool holds(uint32_t recno) const { return tableLocked || lockedRows.count(recno) != 0; }
    // Whether the byte of a row this handle locked itself may be let go now: not while the
    // transaction guards the row (it wrote it, or holds the whole range).
    bool rowByteFree(uint32_t recno) const {
        return !txnTableLocked && !heldForTxn(dbf.get(), rowByte(recno));
    }

    // A lock a write takes for itself (a row, the header for appends, the memo header for new
    // blocks) when the caller holds none. It is released when the write is done; inside a
    // transaction it is held until the table leaves it, so that no other user writes over what
    // the journal still holds (a row, or the record count and next free block of an append).
    struct WriteLock {
        Impl* d = nullptr;
        File* file = nullptr;
        uint64_t off = 0;
        WriteLock(const WriteLock&) = delete;
        WriteLock(Impl* impl, File* f, uint64_t at, int64_t what, const std::string& name)
            : d(impl) {
            ++d->writeLocks;
            if (!f || d->exclusive()) return;
            if (d->txn && d->heldForTxn(f, at)) return;
            if (!d->acquire(*f, at, 1)) {
                --d->writeLocks;
                d = nullptr;
                throw Error(ErrorCode::Locked,
                            name + " of " + impl->path.filename().string() + " is locked");
            }
            if (d->txn) {
                d->holdForTxn(f, at, what);
                if (what > 0 && f == d->dbf.get()) d->escalate();
            } else {
                file = f, off = at;
            }
        }
        ~WriteLock() {
            if (file) file->unlock(off, 1);
            if (d) --d->writeLocks;
        }
    };
    // A lock a transaction holds: the file, the byte, and what it guards (a row number, 0 for
    // the header, -1 for another file's byte).
    struct Held {
        File* file;
        uint64_t off;
        int64_t what;
    };
    std::vector<Held> txnHeld;
    // The same locks by file and byte, so that a transaction of many rows asks in constant time.
    struct HeldKeyHash {
        size_t operator()(const std::pair<const File*, uint64_t>& k) const {
            return std::hash<const void*>()(k.first) ^
                   std::hash<uint64_t>()(k.second * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_set<std::pair<const File*, uint64_t>, HeldKeyHash> txnHeldKeys;

    // Rows a transaction appended one after the other, held as one range of their lock bytes.
    struct AppendRun {
        uint32_t first, last;
        uint64_t firstByte, lastByte;
    };
    std::optional<AppendRun> appendRun;

    bool heldForTxn(const File* f, uint64_t at) const { return txnHeldKeys.count({f, at}) != 0; }
    void holdForTxn(File* f, uint64_t at, int64_t what) {
        txnHeld.push_back({f, at, what});
        txnHeldKeys.insert({f, at});
    }

    // Escalation. Each lock a row adds to what the system keeps for the file, and every new one
    // walks that list, so a transaction changing many rows one lock a row slows down with the
    // square of its rows. Past kEscalateAfter rows it takes the table's range instead, as a
    // table lock would (the family's programs and this engine's handles find every row locked
    // until the transaction ends), and holds no lock a row from then on. The range is tried
    // once, never waited for: while another user holds a row of the table the transaction goes
    // on a lock a row and tries again when it has twice as many.
    static constexpr size_t kEscalateAfter = 1024;
    bool txnTableLocked = false;
    size_t txnRowLocks = 0;
    size_t nextEscalation = kEscalateAfter;

    void escalate() {
        if (++txnRowLocks < nextEscalation || txnTableLocked || tableLocked || exclusive()) return;
        nextEscalation = txnRowLocks * 2;
        if (!dbf->tryLock(tableFrom(), tableLength(), true)) return;
        txnTableLocked = true;
        // The rows' locks are part of the range now.
        txnHeld.erase(
            std::remove_if(txnHeld.begin(), txnHeld.end(),
                           [&](const Held& h) { return h.file == dbf.get() && h.what > 0; }),
            txnHeld.end());
        std::erase_if(txnHeldKeys, [&](const auto& k) {
            return k.first == dbf.get() && k.second != headerByte();
        });
        appendRun.reset();
    }

    void releaseTxnLocks() {
        if (txnTableLocked && !tableLocked) {
            // The range, less the bytes of rows the caller locked itself meanwhile.
            std::vector<std::pair<uint64_t, uint64_t>> kept;
            for (uint32_t r : lockedRows) kept.push_back({rowByte(r), rowByte(r) + 1});
            unlockRangeKeeping(std::move(kept));
        }
        for (const Held& h : txnHeld) {
            bool ownLock = h.file == dbf.get() &&
                           (tableLocked || (h.what > 0 && lockedRows.count(uint32_t(h.what))));
            if (!ownLock) h.file->unlock(h.off, 1);
        }
        if (appendRun && !tableLocked) {
            // The range, less the bytes of rows the caller locked itself meanwhile.
            uint64_t from = appendRun->firstByte;
            for (auto it = lockedRows.lower_bound(appendRun->first);
                 it != lockedRows.end() && *it <= appendRun->last; ++it) {
                uint64_t kept = rowByte(*it);
                if (kept > from) dbf->unlock(from, kept - from);
                from = kept + 1;
            }
            if (appendRun->lastByte >= from) dbf->unlock(from, appendRun->lastByte - from + 1);
        }
        appendRun.reset();
        txnHeld.clear();
        txnHeldKeys.clear();
        txnTableLocked = false;
        txnRowLocks = 0;
        nextEscalation = kEscalateAfter;
        if (memo) memo->keepEnd(false);
        pickScheme();
    }

    WriteLock rowLock(uint32_t recno) {
        if (!holds(recno) && !exclusive() && !rowLockable(recno))
            throw Error(ErrorCode::Invalid, "record number beyond the lock range");
        const bool held = holds(recno) || (txn && txnTableLocked);
        return WriteLock(this, held ? nullptr : dbf.get(), rowByte(recno), recno,
                         "record " + std::to_string(recno));
    }
    // The header lock nests: a write that holds it (a key change, an append) may call the
    // index, which asks for it again; only the outermost holder takes and releases the byte.
    struct HeaderLock {
        Impl* d;
        WriteLock lock;
        explicit HeaderLock(Impl* impl)
            : d(impl),
              lock(impl, (impl->tableLocked || impl->headerDepth > 0) ? nullptr : impl->dbf.get(),
                   impl->headerByte(), 0, "the header") {
            ++d->headerDepth;
        }
        HeaderLock(const HeaderLock&) = delete;
        ~HeaderLock() { --d->headerDepth; }
    };
    int headerDepth = 0;
    HeaderLock headerLock() { return HeaderLock(this); }
    WriteLock memoLock() {
        return WriteLock(this, memo ? &memo->file() : nullptr, kMemoLock, -1, "the memo file");
    }

    // -- records ----------------------------------------------------------------------------

    [[noreturn]] void cutShort(uint32_t recno) const {
        throw Error(ErrorCode::BadFormat, "damaged table " + path.string() + ": record " +
                                              std::to_string(recno) +
                                              " is past the end of the file");
    }

    void readRecord(uint32_t recno, char* out) {
        if (openRecno && recno == openRecno) {
            std::memcpy(out, openRow.data(), recordLength);
            return;
        }
        if (!pending.empty() && recno >= pendingFirst) {
            std::memcpy(out, pending.data() + size_t(recno - pendingFirst) * recordLength,
                        recordLength);
            return;
        }
        if (dbf->read(recordOffset(recno), out, recordLength) != recordLength) cutShort(recno);
    }

    void writeRecordBytes(uint32_t recno, size_t from, const char* bytes, size_t n) {
        if (!pending.empty() && recno >= pendingFirst) {
            std::memcpy(pending.data() + size_t(recno - pendingFirst) * recordLength + from, bytes,
                        n);
            return;
        }
        dbf->write(recordOffset(recno) + from, bytes, n);
    }

    // A write to an existing row: its lock (automatic when the caller holds none), the row as
    // it was, the change, the bytes [from, from + n) written, the orders told, the flush.
    template <class Change>
    void changeRow(uint32_t recno, size_t from, size_t n, Change change) {
        // The row appended blank is changed in memory: it was checked writable and numbered
        // when it was opened.
        if (openRecno && recno == openRecno) {
            change(openRow.data());
            touch();
            return;
        }
        checkWritable();
        checkRecno(recno);
        settleOpen();
        WriteLock lock = rowLock(recno);
        // The row as it was and as it becomes, in buffers kept for the next change (a change
        // made while one is under way has buffers of its own).
        std::string ownBefore, ownAfter;
        const bool reuse = !changing;
        std::string& before = reuse ? rowBefore : ownBefore;
        std::string& after = reuse ? rowAfter : ownAfter;
        changing = true;
        struct Done {
            bool& flag;
            bool reuse;
            ~Done() {
                if (reuse) flag = false;
            }
        } done{changing, reuse};
        before.resize(recordLength);
        readRecord(recno, before.data());
        after = before;
        change(after.data());
        if (after != before) {
            // With tags, the header lock is taken before the row is written, so a lock that
            // cannot be had leaves row and keys as they were instead of the keys stale.
            std::optional<HeaderLock> keys;
            if (indexes) keys.emplace(this);
            writeRecordBytes(recno, from, after.data() + from, n);
            touchDate();
            if (indexes) indexes->rowChanged(recno, before.data(), after.data());
        }
        finishWrite();  // a memo may have been written in place
    }

    std::string rowBefore, rowAfter;
    bool changing = false;

    // A row appended blank inside a transaction waits here while its fields are filled, so that
    // it reaches the files as one record write with its keys. The header lock, held for the
    // transaction from the append on, keeps its number; every other write, read of the orders
    // or scan writes it first, and the commit does.
    std::vector<char> openRow;
    uint32_t openRecno = 0;

    uint32_t openAppend() {
        checkWritable();
        settleOpen();
        bool held = txn && heldForTxn(dbf.get(), headerByte());
        HeaderLock lock = headerLock();
        uint32_t recno = nextRecno(held);
        openRow = blank;
        openRecno = recno;
        count = recno;
        touch();
        return recno;
    }

    void settleOpen() {
        if (!openRecno) return;
        uint32_t recno = openRecno;
        openRecno = 0;
        writeAppended(recno, openRow.data());
    }

    // The number the next append gets, under the header lock: the count read again (unless the
    // lock was held since the last look, so that only this handle appended), and no other
    // user's table lock over the row about to be written. A program of the family that holds
    // its table lock takes the header byte for its own appends: an append that took the byte
    // just now lets it go while it waits and takes it again, the count with it, before each new
    // try, so that neither waits on the other. Inside a transaction the new row's lock is held
    // until the transaction ends, so that no table lock is taken between its appends.
    uint32_t nextRecno(bool countCurrent) {
        const bool yields = !exclusive() && !tableLocked && !countCurrent && headerDepth == 1;
        auto giveUp = [&](const std::string& why) {
            if (yields && txn) {  // the transaction holds no header byte for this append
                dbf->unlock(headerByte(), 1);
                dropTxnLock(dbf.get(), headerByte());
            }
            throw Error(ErrorCode::Locked, why);
        };
        for (int tries = 0;; ++tries) {
            if (!countCurrent) readCount();
            checkRoom(count);
            uint32_t recno = count + 1;
            if (exclusive() || tableLocked || rowFree(recno)) return recno;
            if (policy.retries >= 0 && tries >= policy.retries)
                giveUp("the table " + path.filename().string() + " is locked");
            if (policy.interrupt && policy.interrupt())
                giveUp("lock wait interrupted on " + path.filename().string());
            if (yields) dbf->unlock(headerByte(), 1);
            std::this_thread::sleep_for(policy.interval);
            if (!yields) continue;
            bool taken = false;
            try {
                taken = acquire(*dbf, headerByte(), 1);
            } catch (const Error& e) {
                giveUp(e.what());
            }
            if (!taken) giveUp("the header of " + path.filename().string() + " is locked");
        }
    }

    // Whether the row an append is about to write lies under no other user's lock; inside a
    // transaction its lock is taken and held. Rows appended one after the other whose lock bytes
    // ascend (tables without tags) are held as one range grown with each row: the system keeps
    // one lock where it would keep one a row, and a transaction of many appends stays linear.
    bool rowFree(uint32_t recno) {
        const uint64_t at = rowByte(recno);
        if (!txn) return !dbf->lockedByOther(at, 1, true);
        // This handle's table lock covers every row: a lock a row would pile onto the others
        // (the system walks a file's locks at every new one, so a long transfer would slow down
        // with the square of its rows).
        if (tableLocked || txnTableLocked || lockedRows.count(recno) || heldForTxn(dbf.get(), at))
            return true;
        if (appendRun && appendRun->last + 1 == recno && at > appendRun->lastByte) {
            if (!dbf->tryLock(appendRun->firstByte, at - appendRun->firstByte + 1, true))
                return false;
            appendRun->last = recno;
            appendRun->lastByte = at;
            txnHeldKeys.insert({dbf.get(), at});
            return true;
        }
        if (!dbf->tryLock(at, 1, true)) return false;
        if (appendRun) {
            holdForTxn(dbf.get(), at, recno);
        } else {
            appendRun = AppendRun{recno, recno, at, at};
            txnHeldKeys.insert({dbf.get(), at});
        }
        return true;
    }

    void dropTxnLock(File* f, uint64_t at) {
        txnHeld.erase(std::remove_if(txnHeld.begin(), txnHeld.end(),
                                     [&](const Held& h) { return h.file == f && h.off == at; }),
                      txnHeld.end());
        txnHeldKeys.erase({f, at});
    }

    // The row with the end marker after it, its keys, then the new count: a row the count takes
    // in always has its keys, and a crash or a full disk before the count leaves a row nobody
    // reads (tag walks skip keys past the count). The keys of a row a dead writer left past the
    // count are taken out first. A failed append leaves nothing behind: the count as it was, no
    // keys, no row. Inside a transaction the journal makes the commit one step.
    void writeAppended(uint32_t recno, const char* rec) {
        const uint64_t at = recordOffset(recno);
        std::vector<char>& buf = appendBuffer;  // the row and the end marker, one write
        buf.resize(size_t(recordLength) + 1);
        std::memcpy(buf.data(), rec, recordLength);
        buf[recordLength] = 0x1A;
        if (txn) {
            dbf->write(at, buf.data(), buf.size());
            count = std::max(count, recno);
            writeCount();
            if (indexes) indexes->rowAppended(recno, rec);
            finishWrite();
            return;
        }
        if (indexes && dbf->size() >= at + recordLength) {
            std::string stale(recordLength, ' ');
            if (dbf->read(at, stale.data(), stale.size()) == stale.size())
                indexes->rowAbandoned(recno, stale.data());
        }
        bool counted = false;
        try {
            dbf->write(at, buf.data(), buf.size());
            Transaction::reachRebuild(Transaction::Step::AppendRowWritten, recno);
            if (indexes) indexes->rowAppended(recno, rec);
            Transaction::reachRebuild(Transaction::Step::AppendKeysWritten, recno);
            count = std::max(count, recno);
            writeCount();
            counted = true;
            finishWrite();
        } catch (...) {
            try {
                count = recno - 1;
                if (counted) writeCount();
                if (indexes) indexes->rowAbandoned(recno, rec);
                dbf->truncate(at);
                char eof = 0x1A;
                dbf->write(at, &eof, 1);
                dbf->sync();
            } catch (...) {
            }
            count = recno - 1;
            throw;
        }
    }

    std::vector<char> appendBuffer;

    // Appends a built record: the header lock, the count re-read, the row and the new count.
    uint32_t appendRecord(const char* rec) {
        checkWritable();
        settleOpen();
        if (exclusive() && !txn) {
            checkRoom(count);
            if (pending.empty()) pendingFirst = count + 1;
            pending.append(rec, recordLength);
            uint32_t recno = ++count;
            if (indexes) indexes->rowAppended(recno, rec);
            if (pending.size() >= kAppendBuffer) flushPending();
            return recno;
        }
        bool held = txn && heldForTxn(dbf.get(), headerByte());
        HeaderLock lock = headerLock();
        uint32_t recno = nextRecno(held);
        writeAppended(recno, rec);
        return recno;
    }

    // An append that died between its row and its count left the row past the count and maybe
    // some of its keys: taken out by the first writable open that finds them, unless a live
    // appender holds the header.
    void mendDeadAppend() {
        // One row past the count is what a dead append leaves; more is not an append's (a count
        // damaged downwards, bytes another program left) and is left alone.
        if (txn || rowsInFile() != uint64_t(count) + 1) return;
        if (!exclusive() && !dbf->tryLock(headerByte(), 1, true)) return;
        try {
            readCount();
            uint64_t at = recordOffset(count + 1);
            std::string stale(recordLength, ' ');
            if (rowsInFile() == uint64_t(count) + 1 &&
                dbf->read(at, stale.data(), stale.size()) == stale.size()) {
                indexes->rowAbandoned(count + 1, stale.data());
                dbf->truncate(at);
                char eof = 0x1A;
                dbf->write(at, &eof, 1);
                syncAll();
            }
        } catch (...) {
            if (!exclusive()) dbf->unlock(headerByte(), 1);
            throw;
        }
        if (!exclusive()) dbf->unlock(headerByte(), 1);
    }

    // A row past the last lock byte could not be locked, a row reaching into the lock bytes
    // would lie where the family's programs lock (and, on some systems, cannot read), and the
    // count must never wrap: the append is refused before anything is written.
    void checkRoom(uint32_t rows) const {
        uint64_t end = recordOffset(rows + 2) + 1;  // the new row and the end marker after it
        if (rows >= 0xFFFFFFFEu || !rowLockable(rows + 1) || end > tableFrom() - (cdxLocks ? 0 : 1))
            throw Error(ErrorCode::Invalid, "La tabla " + upperText(path.stem().string()) +
                                                " llegó al tamaño máximo que admite su formato (" +
                                                std::to_string(rows) +
                                                " registros): no se agregó el registro");
    }

    // -- whole-file rewrites (exclusive use) -------------------------------------------------

    void writeHeaderAndEnd() {
        std::vector<char> h = buildHeader();
        headerLength = static_cast<uint16_t>(h.size());
        dbf->write(0, h.data(), h.size());
        char eof = 0x1A;
        uint64_t end = recordOffset(count + 1);
        dbf->write(end, &eof, 1);
        dbf->truncate(end + 1);
        dated = true;
    }

    // Writes the table anew with `newFields` (offsets assigned), each old row converted by
    // `convert(old, new)`, which returns false to leave the row out; with `compactMemo` the
    // memos of the rows kept are copied into a new memo file too, leaving the dead blocks
    // behind. The new data file, memo file and index files are written beside the old ones
    // ("<name>.rebuild"), synced, and renamed over them together (renameTogether): a crash
    // leaves the old table with its old index or the new one with its new index, never a mix.
    // Not inside a transaction: a rename cannot be rolled back.
    // True when the orders were rebuilt with the table; false when they are to be reindexed.
    bool rebuild(const FieldList& newFields, const std::function<bool(const char*, char*)>& convert,
                 bool compactMemo = false, uint16_t newLength = 0) {
        checkWritable();
        if (txn)
            throw Error(ErrorCode::Invalid,
                        "a structure change or pack cannot be part of a transaction: " +
                            path.filename().string());
        flushPending();
        fs::path tmp = path;
        tmp += ".rebuild";
        std::error_code ec;
        fs::remove(tmp, ec);
        auto out = File::open(tmp, File::Mode::Create);
        const FieldList oldFields = fields;
        const uint16_t oldHeader = headerLength, oldLen = recordLength;
        const uint32_t oldCount = count;
        const uint8_t oldVersion = version, oldFlags = tableFlags;
        std::unique_ptr<File> oldDbf;
        std::unique_ptr<MemoFile> newMemo;
        fs::path memoTmp;
        bool beside = false, committed = false, rebuiltOrders = false;
        try {
            // The mark of a live rebuild: recovery removes files beside a table only when no
            // process holds it.
            // The family's mark too: the new file is in exclusive use from its first byte.
            if (!out->tryLock(kOpenMarker, 1, true) || !out->mark(true))
                throw Error(ErrorCode::InUse, "cannot rebuild " + path.filename().string());
            if (compactMemo && memo && !memo->lengthPrefixed()) {
                memoTmp = memo->path();
                memoTmp += ".rebuild";
                fs::remove(memoTmp, ec);
                newMemo = MemoFile::create(memoTmp, memo->kind(),
                                           static_cast<uint16_t>(memo->blockSize()));
                if (!newMemo->file().tryLock(kOpenMarker, 1, true))
                    throw Error(ErrorCode::InUse, "cannot rebuild " + memoTmp.string());
            }
            fields = newFields;
            recordLength = newLength
                               ? newLength
                               : static_cast<uint16_t>(fields.back().offset + fields.back().width);
            count = 0;
            uint64_t at = buildHeader().size();
            size_t perBlock = std::max<size_t>(1, kScanBlock / std::max(oldLen, recordLength));
            std::vector<char> in(perBlock * oldLen), rows, rec(recordLength);
            rows.reserve(perBlock * recordLength);
            for (uint32_t first = 0; first < oldCount;) {
                size_t want = std::min<size_t>(perBlock, oldCount - first);
                size_t got =
                    dbf->read(oldHeader + uint64_t(first) * oldLen, in.data(), want * oldLen) /
                    oldLen;
                rows.clear();
                for (size_t i = 0; i < got; ++i) {
                    if (!convert(in.data() + i * oldLen, rec.data())) continue;
                    if (newMemo) copyMemos(rec.data(), *newMemo);
                    rows.insert(rows.end(), rec.begin(), rec.end());
                    ++count;
                }
                if (!rows.empty()) out->write(at, rows.data(), rows.size());
                at += rows.size();
                if (got < want) cutShort(first + static_cast<uint32_t>(got) + 1);
                first += static_cast<uint32_t>(got);
            }
            char eof = 0x1A;
            out->write(at, &eof, 1);
            std::vector<char> header = buildHeader();
            out->write(0, header.data(), header.size());
            out->sync();
            if (newMemo) newMemo->file().sync();
            fs::permissions(tmp, fs::status(path, ec).permissions(), ec);

            // The tags are built from the new rows: the new data file stands in for the old
            // one while they are read.
            std::vector<std::pair<File*, fs::path>> renames{{out.get(), path}};
            if (newMemo) renames.emplace_back(&newMemo->file(), memo->path());
            if (indexes) {
                headerLength = static_cast<uint16_t>(header.size());
                oldDbf = std::move(dbf);
                dbf = std::move(out);
                beside = true;
                auto built = indexes->rebuildBeside();
                rebuiltOrders = !built.empty();
                out = std::move(dbf);
                dbf = std::move(oldDbf);
                headerLength = oldHeader;
                renames.insert(renames.end(), built.begin(), built.end());
            }
            renameTogether(renames, committed);
        } catch (...) {
            if (oldDbf) {
                out = std::move(dbf);
                dbf = std::move(oldDbf);
            }
            fields = oldFields;
            headerLength = oldHeader;
            recordLength = oldLen;
            count = oldCount;
            version = oldVersion;
            tableFlags = oldFlags;
            // Past the commit point the files stay for recovery to finish the renames.
            if (!committed) {
                fs::remove(tmp, ec);
                if (beside) indexes->besideDone(false);
                newMemo.reset();
                if (!memoTmp.empty()) fs::remove(memoTmp, ec);
            } else if (beside) {
                indexes->besideDone(true);
            }
            throw;
        }
        syncFolder(path);
        if (newMemo) memo = std::move(newMemo);
        headerLength = static_cast<uint16_t>(buildHeader().size());
        dbf = std::move(out);
        touch();
        if (beside) indexes->besideDone(true);
        dated = true;
        unsynced = false;
        makeBlank();
        return rebuiltOrders;
    }

    void restructure(const Table& t, const std::vector<std::string>& names, const FieldList& added);

    // The memos of a row being rebuilt, copied into `to`, its pointers set to the copies.
    void copyMemos(char* rec, MemoFile& to) {
        for (const FieldDef& f : fields) {
            if (!isMemoType(f, version)) continue;
            uint32_t block = memoBlock(f, rec, path);
            if (block) setMemoBlock(f, rec, to.write(0, memo->read(block)));
        }
    }

    void assignOffsets(FieldList& list) {
        uint32_t off = 1;
        for (auto& f : list) {
            f.offset = off;
            off += static_cast<uint32_t>(f.width);
        }
        if (off > 65535) throw Error(ErrorCode::Invalid, "record longer than 65535 bytes");
    }
};

// -- handles in exclusive use ----------------------------------------------------------------

namespace {

// Handles in exclusive use of this process, whose appended rows may still wait in memory: a copy
// of their table must see those rows.
std::mutex gExclusiveMutex;
std::vector<Table::Impl*> gExclusive;

void registerExclusive(Table::Impl* d) {
    std::lock_guard<std::mutex> g(gExclusiveMutex);
    gExclusive.push_back(d);
}

void unregisterExclusive(Table::Impl* d) {
    std::lock_guard<std::mutex> g(gExclusiveMutex);
    gExclusive.erase(std::remove(gExclusive.begin(), gExclusive.end(), d), gExclusive.end());
}

void flushExclusive(const fs::path& table) {
    std::lock_guard<std::mutex> g(gExclusiveMutex);
    std::error_code ec;
    for (Table::Impl* d : gExclusive)
        if (fs::equivalent(d->path, table, ec)) d->flushPending();
}

}  // namespace

// -- change stamps ---------------------------------------------------------------------------

namespace {

// One change stamp per file for every handle of this process, found by the open file's
// identity.
std::shared_ptr<std::atomic<uint64_t>> stampFor(File& f) {
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<std::atomic<uint64_t>>> stamps;
    struct stat st {};
    if (::fstat(f.fd(), &st) != 0) return std::make_shared<std::atomic<uint64_t>>(0);
    std::lock_guard<std::mutex> guard(mutex);
    auto& slot = stamps[{st.st_dev, st.st_ino}];
    auto shared = slot.lock();
    if (!shared) {
        shared = std::make_shared<std::atomic<uint64_t>>(0);
        slot = shared;
    }
    return shared;
}

}  // namespace

// -- field validation -----------------------------------------------------------------------

namespace {

void normaliseFields(FieldList& fields, uint8_t version) {
    bool fox = isFoxVersion(version);
    if (fields.size() > 255) throw Error(ErrorCode::Invalid, "a table has at most 255 fields");
    for (auto& f : fields) {
        f.name = upperText(f.name);
        std::string disk = utf8ToCp1252(f.name);
        if (disk.empty() || disk.size() > 10)
            throw Error(ErrorCode::Invalid, "field name must have 1 to 10 characters: " + f.name);
        if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
        switch (f.type) {
            case 'C':
                if (f.width < 1 || f.width > (fox ? 254 : 65535))
                    throw Error(ErrorCode::Invalid, "bad width for field " + f.name);
                f.decimals = 0;
                break;
            case 'N':
            case 'F':
                if (f.width < 1 || f.width > 20 || f.decimals < 0 ||
                    (f.decimals > 0 && f.decimals >= f.width))
                    throw Error(ErrorCode::Invalid, "bad width for field " + f.name);
                break;
            case 'M':
                // The pointer is a 4-byte integer in 0x30 tables and 10 digits in dBASE III ones,
                // whatever the field list came from (a template of the other version).
                f.width = fox ? 4 : 10;
                break;
            default:
                if (int w = fixedFieldWidth(f.type)) {
                    f.width = w;
                    if (f.type == 'Y') f.decimals = 4;
                    break;
                }
                throw Error(ErrorCode::Invalid, "unsupported field type for " + f.name);
        }
        if (!fox && (f.type == 'I' || f.type == 'Y' || f.type == 'T' || f.type == 'B'))
            throw Error(ErrorCode::Invalid,
                        "field type " + std::string(1, f.type) + " needs a 0x30 table: " + f.name);
    }
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = i + 1; j < fields.size(); ++j)
            if (sameName(fields[i].name, fields[j].name))
                throw Error(ErrorCode::Exists, "field " + fields[i].name + " twice");
}

bool hasMemoFields(const FieldList& fields, uint8_t version) {
    return std::any_of(fields.begin(), fields.end(),
                       [&](const FieldDef& f) { return isMemoType(f, version); });
}

// Both marks: this engine's byte and the family's flock(), so that an exclusive open excludes,
// and is excluded by, every program of the family.
void takeOpenMarker(File& f, OpenMode mode, const fs::path& path) {
    bool exclusive = mode == OpenMode::Exclusive;
    if (!f.tryLock(kOpenMarker, 1, exclusive) || !f.mark(exclusive))
        throw Error(ErrorCode::InUse, "table in use by another user: " + path.filename().string());
}

fs::path memoPathFor(const fs::path& table, MemoFile::Kind kind) {
    std::string ext = table.extension().string();
    bool lower = !ext.empty() && std::all_of(ext.begin() + 1, ext.end(),
                                             [](char c) { return c >= 'a' && c <= 'z'; });
    std::string memoExt = kind == MemoFile::Kind::Dbt ? ".DBT" : ".FPT";
    if (lower) memoExt = lowerText(memoExt);
    return table.parent_path() / (table.stem().string() + memoExt);
}

}  // namespace

// -- RecordRef ------------------------------------------------------------------------------

Value RecordRef::value(int field) const {
    return table_->decode(field, bytes_);
}

std::string_view RecordRef::raw(int field) const {
    const FieldDef& f = table_->d_->fields[static_cast<size_t>(field)];
    return std::string_view(bytes_ + f.offset, static_cast<size_t>(f.width));
}

double RecordRef::number(int field) const {
    const FieldDef& f = table_->d_->fields[static_cast<size_t>(field)];
    const char* p = bytes_ + f.offset;
    switch (f.type) {
        case 'N':
        case 'F':
            return parseNumber(p, static_cast<size_t>(f.width));
        case 'I':
            return static_cast<int32_t>(getLe32(p));
        case 'Y':
            return static_cast<double>(static_cast<int64_t>(getLe64(p))) / 10000.0;
        case 'B': {
            uint64_t bits = getLe64(p);
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        default:
            return 0;
    }
}

std::string RecordRef::text(int field) const {
    std::string_view r = raw(field);
    return isAscii(r) ? std::string(r) : cp1252ToUtf8(r);
}

// -- Table ----------------------------------------------------------------------------------

Table::Table() : d_(std::make_unique<Impl>()) {}

Table::~Table() {
    if (d_->exclusive()) unregisterExclusive(d_.get());
    try {
        d_->settleOpen();  // into the transaction, whose commit then fails: it is not whole
        if (d_->dbf && d_->mode != OpenMode::ReadOnly && (d_->unsynced || !d_->pending.empty()))
            d_->syncAll();
        unlockAll();
    } catch (...) {
        // A destructor cannot report; flush() is the way to see a failing disk.
    }
}

std::unique_ptr<Table> Table::create(const fs::path& path, const FieldList& fieldsIn,
                                     const CreateOptions& options, bool overwrite) {
    if (options.version != 0x30 && options.version != 0x03)
        throw Error(ErrorCode::Invalid, "tables are created as version 0x30 or 0x03");
    FieldList fields = fieldsIn;
    if (fields.empty()) throw Error(ErrorCode::Invalid, "a table needs at least one field");
    normaliseFields(fields, options.version);

    fs::path existing = resolvePath(path);
    if (present(existing)) {
        if (!overwrite) throw Error(ErrorCode::Exists, "table exists: " + existing.string());
        removeFiles(existing);
    }
    // Memo and index files left without their table would be taken for the new table's own.
    for (const char* ext : {".FPT", ".DBT", ".CDX"}) {
        fs::path orphan = companion(path, ext);
        std::error_code ec;
        if (present(orphan)) fs::remove(orphan, ec);
    }

    std::unique_ptr<Table> t(new Table());
    Impl& d = *t->d_;
    d.path = path;
    d.mode = OpenMode::Exclusive;
    d.codePage = options.codePage;
    d.fields = fields;
    d.assignOffsets(d.fields);
    d.recordLength = static_cast<uint16_t>(d.fields.back().offset + d.fields.back().width);
    bool memo = hasMemoFields(d.fields, options.version);
    d.version = options.version;
    if (memo && options.version == 0x03) d.version = 0x83;
    if (memo && isFoxVersion(d.version)) d.tableFlags |= kFlagMemo;
    d.makeBlank();

    d.dbf = File::open(path, File::Mode::Create);
    d.dbf->mapForReads();
    takeOpenMarker(*d.dbf, OpenMode::Exclusive, path);
    d.stamp = stampFor(*d.dbf);
    d.writeHeaderAndEnd();
    if (memo) {
        MemoFile::Kind kind =
            options.memo == MemoKind::Auto
                ? (isFoxVersion(d.version) ? MemoFile::Kind::Fpt : MemoFile::Kind::Dbt)
                : (options.memo == MemoKind::Dbt ? MemoFile::Kind::Dbt : MemoFile::Kind::Fpt);
        d.memo = MemoFile::create(memoPathFor(path, kind), kind, options.memoBlockSize);
    }
    d.unsynced = true;
    registerExclusive(&d);
    return t;
}

namespace {
thread_local bool tRepairing = false;  // Table::repair opens a table whose count is damaged
}  // namespace

uint32_t Table::repair(const fs::path& path) {
    std::unique_ptr<Table> t;
    tRepairing = true;
    try {
        t = open(path, OpenMode::Exclusive);
    } catch (...) {
        tRepairing = false;
        throw;
    }
    tRepairing = false;
    Impl& d = *t->d_;
    uint64_t held = d.rowsInFile();
    if (d.count > held) {
        // The rows the file holds stay; the end-of-file byte goes after the last whole one.
        d.count = static_cast<uint32_t>(std::min<uint64_t>(held, 0xFFFFFFFEu));
        d.writeCount();
        char eof = 0x1A;
        d.dbf->write(d.recordOffset(d.count + 1), &eof, 1);
        d.dbf->truncate(d.recordOffset(d.count + 1) + 1);
        d.syncAll();
        if (d.indexes) d.indexes->reindex();
    }
    return d.count;
}

std::unique_ptr<Table> Table::open(const fs::path& pathIn, OpenMode mode, LockPolicy policy) {
    fs::path path = resolvePath(pathIn);
    // A table named without its extension is its .DBF, as the family takes it.
    if (!pathIn.has_extension()) {
        fs::path dbf = resolvePath(fs::path(pathIn) += ".DBF");
        if (present(dbf) || !present(path)) path = dbf;
    }
    if (!present(path)) throw Error(ErrorCode::NotFound, "no such table: " + pathIn.string());
    recoverJournals(path.parent_path().empty() ? fs::path(".") : path.parent_path());

    // A table that cannot be written (a template in a read-only program folder) opens
    // read-only in shared use, as the family does.
    if (mode == OpenMode::Shared && ::access(path.c_str(), W_OK) != 0) mode = OpenMode::ReadOnly;

    std::unique_ptr<Table> t(new Table());
    Impl& d = *t->d_;
    d.path = path;
    d.mode = mode;
    d.policy = std::move(policy);
    bool writable = mode != OpenMode::ReadOnly;
    d.dbf = File::open(path, writable ? File::Mode::ReadWrite : File::Mode::ReadOnly);
    d.dbf->mapForReads();
    takeOpenMarker(*d.dbf, mode, path);
    d.stamp = stampFor(*d.dbf);
    d.parseHeader();
    if (!tRepairing) d.checkCountFits();
    d.pickScheme();

    if (hasMemoFields(d.fields, d.version)) {
        fs::path fpt = companion(path, ".FPT"), dbt = companion(path, ".DBT");
        bool preferDbt = !isFoxVersion(d.version) && d.version != 0xF5;
        fs::path first = preferDbt ? dbt : fpt, second = preferDbt ? fpt : dbt;
        fs::path memoPath = present(first) ? first : second;
        if (!present(memoPath))
            throw Error(ErrorCode::NotFound, "memo file missing for " + path.string());
        d.memo = MemoFile::open(memoPath, writable);
    }
    if (mode == OpenMode::Exclusive) {
        registerExclusive(&d);
    }
    d.indexes = openStructuralIndex(*t);
    if (writable && d.indexes) d.mendDeadAppend();
    return t;
}

void Table::copyFiles(const fs::path& fromIn, const fs::path& toIn) {
    fs::path from = resolvePath(fromIn);
    if (!present(from)) throw Error(ErrorCode::NotFound, "no such table: " + fromIn.string());
    fs::path to = toIn;
    std::error_code ec;
    if (fs::is_directory(to, ec)) to /= from.filename();
    fs::path target = resolvePath(to);
    if (present(target) && fs::equivalent(target, from, ec)) return;
    flushExclusive(from);
    std::string toExt = to.extension().string();
    bool lower = !toExt.empty() && std::all_of(toExt.begin() + 1, toExt.end(),
                                               [](char c) { return !(c >= 'A' && c <= 'Z'); });
    auto copyOne = [](const fs::path& src, const fs::path& dst) {
        auto in = File::open(src, File::Mode::ReadOnly);
        auto out = File::open(dst, File::Mode::Create);
        std::vector<char> buf(kScanBlock);
        uint64_t off = 0;
        for (;;) {
            size_t n = in->read(off, buf.data(), buf.size());
            if (n == 0) break;
            out->write(off, buf.data(), n);
            off += n;
        }
        out->sync();
    };
    if (present(target) && target != to) fs::remove(target, ec);
    copyOne(from, to);
    for (const char* ext : {".FPT", ".DBT", ".CDX"}) {
        std::string e = lower ? lowerText(ext) : std::string(ext);
        fs::path dst = to.parent_path() / (to.stem().string() + e);
        fs::path src = companion(from, ext);
        fs::path stale = companion(to, ext);
        if (present(stale) && stale != dst) fs::remove(stale, ec);
        if (present(src))
            copyOne(src, dst);
        else if (present(dst))
            fs::remove(dst, ec);  // a stale companion would be taken for the copy's own
    }
}

void Table::removeFiles(const fs::path& pathIn) {
    fs::path path = resolvePath(pathIn);
    if (!present(path)) throw Error(ErrorCode::NotFound, "no such table: " + pathIn.string());
    {
        auto f = File::open(path, File::Mode::ReadOnly);
        if (f->lockedByOther(kOpenMarker, 1, true) || !f->mark(true))
            throw Error(ErrorCode::InUse,
                        "table in use by another user: " + path.filename().string());
    }
    std::error_code ec;
    for (const char* ext : {".FPT", ".DBT", ".CDX"}) {
        fs::path c = companion(path, ext);
        if (present(c)) fs::remove(c, ec);
    }
    if (!fs::remove(path, ec) && ec)
        throw Error(ErrorCode::Io, "cannot delete " + path.string() + ": " + ec.message());
}

const fs::path& Table::path() const {
    return d_->path;
}
std::string Table::name() const {
    return upperText(d_->path.stem().string());
}
OpenMode Table::mode() const {
    return d_->mode;
}
uint8_t Table::version() const {
    return d_->version;
}
uint8_t Table::codePage() const {
    return d_->codePage;
}
uint8_t Table::tableFlags() const {
    return d_->tableFlags;
}

void Table::setTableFlags(uint8_t flags) {
    d_->checkWritable();
    d_->tableFlags = flags;
    d_->pickScheme();
    char b = static_cast<char>(flags);
    d_->dbf->write(28, &b, 1);
    d_->finishWrite();
}

const FieldList& Table::fields() const {
    return d_->shownFields;
}
int Table::fieldCount() const {
    return static_cast<int>(d_->shownFields.size());
}

int Table::fieldIndex(std::string_view name) const {
    for (size_t i = 0; i < d_->shownFields.size(); ++i)
        if (sameName(d_->shownFields[i].name, name)) return static_cast<int>(i);
    return -1;
}

bool Table::hasField(std::string_view name) const {
    return fieldIndex(name) >= 0;
}
int Table::recordLength() const {
    return d_->recordLength;
}

uint32_t Table::recordCount() {
    return d_->currentCount();
}

void Table::refresh() {
    d_->touch();
    d_->readCount();
}

void Table::flush() {
    if (d_->mode == OpenMode::ReadOnly) return;
    d_->settleOpen();
    d_->syncAll();
}

bool Table::isDeleted(uint32_t recno) {
    d_->checkRecno(recno);
    char c;
    if (d_->openRecno && recno == d_->openRecno)
        c = d_->openRow[0];
    else if (!d_->pending.empty() && recno >= d_->pendingFirst)
        c = d_->pending[size_t(recno - d_->pendingFirst) * d_->recordLength];
    else if (d_->dbf->read(d_->recordOffset(recno), &c, 1) != 1)
        d_->cutShort(recno);
    return c == '*';
}

uint32_t Table::readRecords(uint32_t first, uint32_t n, char* out) {
    if (first == 0 || first > d_->count) return 0;
    n = std::min<uint32_t>(n, d_->count - first + 1);
    const size_t rl = d_->recordLength;
    uint32_t fromFile = n;
    if (!d_->pending.empty() && first + n > d_->pendingFirst)
        fromFile = first >= d_->pendingFirst ? 0 : d_->pendingFirst - first;
    if (d_->openRecno && first + fromFile > d_->openRecno)
        fromFile = first >= d_->openRecno ? 0 : d_->openRecno - first;
    uint32_t got = 0;
    if (fromFile > 0) {
        got = static_cast<uint32_t>(
            d_->dbf->read(d_->recordOffset(first), out, size_t(fromFile) * rl) / rl);
        if (got < fromFile) return got;  // a file shorter than its count
    }
    for (uint32_t r = first + got; r < first + n; ++r, ++got)
        d_->readRecord(r, out + size_t(got) * rl);
    return got;
}

uint64_t Table::changeStamp() const {
    return d_->stamp->load(std::memory_order_relaxed);
}

std::string Table::rawRecord(uint32_t recno) {
    d_->checkRecno(recno);
    std::string r(d_->recordLength, ' ');
    d_->readRecord(recno, r.data());
    return r;
}

Value Table::get(uint32_t recno, int field) {
    if (field < 0 || field >= fieldCount())
        throw Error(ErrorCode::Invalid, "no field " + std::to_string(field));
    std::string r = rawRecord(recno);
    return decode(field, r.data());
}

std::vector<Value> Table::getRow(uint32_t recno) {
    std::string r = rawRecord(recno);
    std::vector<Value> row;
    row.reserve(d_->fields.size());
    for (int i = 0; i < fieldCount(); ++i) row.push_back(decode(i, r.data()));
    return row;
}

Value Table::decode(int field, const char* record) const {
    const FieldDef& f = d_->fields[static_cast<size_t>(field)];
    const char* p = record + f.offset;
    auto w = static_cast<size_t>(f.width);
    switch (f.type) {
        case 'C': {
            std::string_view s(p, w);
            return isAscii(s) ? Value(s) : Value(cp1252ToUtf8(s));
        }
        case 'N':
        case 'F':
            return Value(parseNumber(p, w));
        case 'D':
            return Value(parseDate(p));
        case 'L':
            return Value(*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
        case 'I':
        case 'Y':
        case 'B':
            if (allBytes(p, f.width, ' ')) return Value(0.0);
            if (f.type == 'B' && !isFoxVersion(d_->version)) break;
            return Value(RecordRef(*this, 0, record).number(field));
        case 'T': {
            if (allBytes(p, f.width, ' ')) return Value(DateTime{});
            DateTime t{static_cast<int32_t>(getLe32(p)), static_cast<int32_t>(getLe32(p + 4))};
            if (t.jdn == 0) t.msec = 0;
            return Value(t);
        }
        default:
            break;
    }
    if (isMemoType(f, d_->version)) {
        uint32_t block = memoBlock(f, record, d_->path);
        if (block == 0 || !d_->memo) return Value(std::string());
        std::string bytes = d_->memo->read(block);
        return isAscii(bytes) ? Value(std::move(bytes)) : Value(cp1252ToUtf8(bytes));
    }
    // Types this engine does not interpret read as their bytes.
    return Value(cp1252ToUtf8(std::string_view(p, w)));
}

void Table::encode(int field, const Value& v, char* record) {
    const FieldDef& f = d_->fields[static_cast<size_t>(field)];
    char* p = record + f.offset;
    auto mismatch = [&]() {
        return Error(ErrorCode::TypeMismatch, std::string("value of type ") + v.typeLetter() +
                                                  " for field " + f.name + " (" + f.type + ")");
    };
    if (v.isNull() && !isMemoType(f, d_->version)) {
        blankField(f, record);
        return;
    }
    switch (f.type) {
        case 'C': {
            if (!v.isCharacter()) throw mismatch();
            encodeText(f, v.str(), p);
            return;
        }
        case 'N':
        case 'F':
            if (!v.isNumeric()) throw mismatch();
            if (!formatNumber(v.num(), f.width, f.decimals, p))
                throw Error(ErrorCode::ValueTooWide, tooWide(f));
            return;
        case 'D': {
            Date d;
            if (v.isDate())
                d = v.date();
            else if (v.isDateTime())
                d = Date{v.dateTime().jdn};
            else
                throw mismatch();
            // Eight digits hold the years 1 to 9999; any other would be stored as blanks.
            static const Date first = Date::fromYmd(1, 1, 1), last = Date::fromYmd(9999, 12, 31);
            if (!d.empty() && (d < first || d > last))
                throw Error(ErrorCode::ValueTooWide, "date out of range for field " + f.name +
                                                         ": year " + std::to_string(d.year()));
            formatDate(d, p);
            return;
        }
        case 'L':
            if (!v.isLogical()) throw mismatch();
            *p = v.logical() ? 'T' : 'F';
            return;
        case 'I': {
            if (!v.isNumeric()) throw mismatch();
            double r = std::round(v.num());
            if (!(r >= -2147483648.0 && r <= 2147483647.0))
                throw Error(ErrorCode::ValueTooWide, tooWide(f));
            putLe32(p, static_cast<uint32_t>(static_cast<int32_t>(r)));
            return;
        }
        case 'Y': {
            if (!v.isNumeric()) throw mismatch();
            double r = std::round(v.num() * 10000.0);
            if (!(std::fabs(r) < 9.2e18)) throw Error(ErrorCode::ValueTooWide, tooWide(f));
            putLe64(p, static_cast<uint64_t>(static_cast<int64_t>(r)));
            return;
        }
        case 'T': {
            DateTime t;
            if (v.isDateTime())
                t = v.dateTime();
            else if (v.isDate())
                t = DateTime{v.date().jdn, 0};
            else
                throw mismatch();
            putLe32(p, static_cast<uint32_t>(t.jdn));
            putLe32(p + 4, static_cast<uint32_t>(t.jdn ? t.msec : 0));
            return;
        }
        case 'B':
            if (isFoxVersion(d_->version)) {
                if (!v.isNumeric()) throw mismatch();
                double d = v.num();
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                putLe64(p, bits);
                return;
            }
            break;
        default:
            break;
    }
    if (isMemoType(f, d_->version)) {
        if (!v.isNull() && !v.isCharacter()) throw mismatch();
        if (!d_->memo)
            throw Error(ErrorCode::NotFound, "no memo file for " + d_->path.filename().string());
        d_->checkWritable();
        std::string data =
            v.isNull() ? std::string() : (isAscii(v.str()) ? v.str() : utf8ToCp1252(v.str()));
        uint32_t block;
        {
            Impl::WriteLock lock = d_->memoLock();
            if (d_->txn) d_->memo->keepEnd(true);  // the lock stays until the transaction ends
            block = d_->memo->write(memoBlock(f, record, d_->path), data);
            d_->memoDirty = true;
        }
        setMemoBlock(f, record, block);
        return;
    }
    // An uninterpreted type takes raw bytes.
    if (!v.isCharacter()) throw mismatch();
    encodeText(f, v.str(), p);
}

void Table::put(uint32_t recno, int field, const Value& v) {
    if (field < 0 || field >= fieldCount())
        throw Error(ErrorCode::Invalid, "no field " + std::to_string(field));
    const FieldDef& f = d_->fields[static_cast<size_t>(field)];
    d_->changeRow(recno, f.offset, static_cast<size_t>(f.width),
                  [&](char* after) { encode(field, v, after); });
}

void Table::putRow(uint32_t recno, const std::vector<Value>& values) {
    if (values.size() > d_->shownFields.size())
        throw Error(ErrorCode::Invalid, "more values than fields");
    d_->changeRow(recno, 1, size_t(d_->recordLength) - 1, [&](char* after) {
        for (size_t i = 0; i < values.size(); ++i) encode(static_cast<int>(i), values[i], after);
    });
}

uint32_t Table::appendBlank() {
    if (d_->txn) return d_->openAppend();
    return d_->appendRecord(d_->blank.data());
}

void Table::settleAppend() {
    d_->settleOpen();
}

void Table::prepareCommit() {
    d_->settleOpen();
    if (d_->indexes) d_->indexes->prepareCommit();
}

Transaction* Table::transaction() const {
    return d_->txn;
}

uint32_t Table::append(const std::vector<Value>& values) {
    if (values.size() > d_->shownFields.size())
        throw Error(ErrorCode::Invalid, "more values than fields");
    d_->checkWritable();
    thread_local std::vector<char> rec;
    rec = d_->blank;  // a new row has no memo blocks to reuse: the pointers start blank
    for (size_t i = 0; i < values.size(); ++i) encode(static_cast<int>(i), values[i], rec.data());
    return d_->appendRecord(rec.data());
}

void Table::setDeleted(uint32_t recno, bool deleted) {
    d_->changeRow(recno, 0, 1, [&](char* after) { after[0] = deleted ? '*' : ' '; });
}

void Table::scan(const std::function<bool(const RecordRef&)>& fn) {
    d_->settleOpen();
    d_->flushPending();
    uint32_t count = d_->currentCount();
    if (count == 0) return;
    const size_t rl = d_->recordLength;
    size_t perBlock = std::max<size_t>(1, kScanBlock / rl);
    std::vector<char> buf(std::min<size_t>(perBlock, count) * rl);
    // A pass over a large table keeps none of the pages it has read.
    const bool release = uint64_t(count) * rl > kReleaseAfterScan;
    for (uint32_t first = 1; first <= count;) {
        size_t want = std::min<size_t>(perBlock, count - first + 1);
        size_t got = d_->dbf->read(d_->recordOffset(first), buf.data(), want * rl) / rl;
        if (release) d_->dbf->releaseRead(0, d_->recordOffset(first) + got * rl);
        for (size_t i = 0; i < got; ++i)
            if (!fn(RecordRef(*this, first + static_cast<uint32_t>(i), buf.data() + i * rl)))
                return;
        if (got < want) d_->cutShort(first + static_cast<uint32_t>(got));
        first += static_cast<uint32_t>(got);
    }
}

// -- exclusive operations -------------------------------------------------------------------

void Table::pack() {
    d_->checkExclusive("pack");
    const size_t rl = d_->recordLength;
    bool indexed = d_->rebuild(
        d_->fields,
        [&](const char* in, char* out) {
            if (in[0] == '*') return false;
            std::memcpy(out, in, rl);
            return true;
        },
        true, static_cast<uint16_t>(rl));
    if (d_->indexes && !indexed) d_->indexes->reindex();
}

void Table::zap() {
    d_->checkExclusive("zap");
    d_->checkWritable();
    d_->pending.clear();
    d_->count = 0;
    d_->touch();
    d_->writeHeaderAndEnd();
    if (d_->memo) d_->memo->zap();
    d_->unsynced = true;
    if (d_->indexes) d_->indexes->tableZapped();
}

namespace {

// Throws when a tag's key names a field of `drop`: the tag could not be rebuilt, and the table
// would no longer open for writing.
void refuseDroppedKeys(const Table& t, IndexSet* indexes, const std::vector<bool>& drop) {
    if (!indexes) return;
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const std::string& tagName : indexes->tagNames()) {
        Order* tag = indexes->tag(tagName);
        if (!tag) continue;
        std::string expr = tag->keyExpression();
        for (size_t i = 0; i < expr.size();) {
            if (!isWord(expr[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < expr.size() && isWord(expr[j])) ++j;
            int used = t.fieldIndex(std::string_view(expr).substr(i, j - i));
            if (used >= 0 && drop[static_cast<size_t>(used)])
                throw Error(ErrorCode::Invalid, "field " + t.fields()[size_t(used)].name +
                                                    " is in the key of tag " + tagName +
                                                    ": delete the tag first");
            i = j;
        }
    }
}

// The bytes a rebuild copies from an old record into the new one: runs of fields that stay
// side by side, the deleted flag with the first.
struct CopyRun {
    size_t from, to, length;
};

}  // namespace

// The structure changes share one rebuild: the fields of `names` go, `added` come at the end
// of the table's own fields (before the system fields, which stay last), every other field
// keeps its bytes and every row its deleted mark.
void Table::Impl::restructure(const Table& t, const std::vector<std::string>& names,
                              const FieldList& added) {
    std::vector<bool> drop(fields.size(), false);
    for (const auto& n : names) {
        int i = t.fieldIndex(n);
        if (i < 0)
            throw Error(ErrorCode::NotFound, "no field " + n + " in " + path.filename().string());
        drop[static_cast<size_t>(i)] = true;
    }
    refuseDroppedKeys(t, indexes.get(), drop);
    FieldList fresh = added;
    normaliseFields(fresh, isFoxVersion(version) ? 0x30 : 0x03);
    const FieldList old = fields;
    FieldList all;
    std::vector<size_t> source;  // for each field of `all`, its place in `old`, or npos
    for (size_t i = 0; i < old.size(); ++i) {
        if (drop[i]) continue;
        all.push_back(old[i]);
        source.push_back(i);
    }
    for (const auto& f : fresh)
        for (const auto& k : all)
            if (sameName(f.name, k.name))
                throw Error(ErrorCode::Exists, "field " + f.name + " exists");
    size_t at = 0;
    while (at < all.size() && all[at].type != '0') ++at;
    if (at == 0 && fresh.empty())
        throw Error(ErrorCode::Invalid, "a table needs at least one field");
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
    source.insert(source.begin() + static_cast<std::ptrdiff_t>(at), fresh.size(),
                  std::string::npos);
    if (all.size() > 255) throw Error(ErrorCode::Invalid, "a table has at most 255 fields");
    assignOffsets(all);
    std::vector<char> blankRow(all.back().offset + size_t(all.back().width), ' ');
    for (const auto& f : all) blankField(f, blankRow.data());
    std::vector<CopyRun> runs{{0, 0, 1}};
    for (size_t k = 0; k < all.size(); ++k) {
        if (source[k] == std::string::npos) continue;
        const FieldDef& from = old[source[k]];
        CopyRun& last = runs.back();
        if (last.from + last.length == from.offset && last.to + last.length == all[k].offset)
            last.length += static_cast<size_t>(from.width);
        else
            runs.push_back({from.offset, all[k].offset, static_cast<size_t>(from.width)});
    }
    const bool newMemo = !memo && hasMemoFields(all, version);
    const uint8_t oldVersion = version, oldFlags = tableFlags;
    if (newMemo) {
        // The memo file first: a crash after the rename must not leave memo fields without one.
        if (version == 0x03) version = 0x83;
        if (isFoxVersion(version)) tableFlags |= kFlagMemo;
        MemoFile::Kind kind = isFoxVersion(version) ? MemoFile::Kind::Fpt : MemoFile::Kind::Dbt;
        memo = MemoFile::create(memoPathFor(path, kind), kind);
    }
    bool indexed = false;
    try {
        indexed = rebuild(all, [&](const char* in, char* out) {
            std::memcpy(out, blankRow.data(), blankRow.size());
            for (const CopyRun& r : runs) std::memcpy(out + r.to, in + r.from, r.length);
            return true;
        });
    } catch (...) {
        if (newMemo) {
            std::error_code ec;
            fs::path memoPath = memo->path();
            memo.reset();
            fs::remove(memoPath, ec);
            version = oldVersion;
            tableFlags = oldFlags;
        }
        throw;
    }
    if (indexes && !indexed) indexes->reindex();
}

void Table::addFields(const FieldList& added) {
    d_->checkExclusive("adding fields");
    if (!added.empty()) d_->restructure(*this, {}, added);
}

void Table::dropFields(const std::vector<std::string>& names) {
    d_->checkExclusive("dropping fields");
    if (!names.empty()) d_->restructure(*this, names, {});
}

void Table::restructure(const std::vector<std::string>& drop, const FieldList& add) {
    d_->checkExclusive("changing the structure");
    if (!drop.empty() || !add.empty()) d_->restructure(*this, drop, add);
}

// -- locks ----------------------------------------------------------------------------------

bool Table::lockRecord(uint32_t recno) {
    d_->checkRecno(recno);
    if (d_->lockedRows.count(recno)) return true;
    d_->pickScheme();
    if (!d_->rowLockable(recno))
        throw Error(ErrorCode::Invalid, "record number beyond the lock range");
    if (!d_->exclusive() && !d_->tableLocked && !d_->acquire(*d_->dbf, d_->rowByte(recno), 1))
        return false;
    d_->lockedRows.insert(recno);
    return true;
}

void Table::unlockRecord(uint32_t recno) {
    if (!d_->lockedRows.erase(recno)) return;
    // Under a table lock the byte is part of the table range and stays locked with it; one the
    // transaction guards stays until it ends.
    if (!d_->exclusive() && !d_->tableLocked && d_->rowByteFree(recno))
        d_->dbf->unlock(d_->rowByte(recno), 1);
    d_->pickScheme();
}

bool Table::lockTable() {
    if (d_->tableLocked) return true;
    d_->pickScheme();
    if (!d_->exclusive()) {
        if (!d_->acquire(*d_->dbf, d_->tableFrom(), d_->tableLength())) return false;
        bool headerHeld = d_->headerDepth > 0 || d_->heldForTxn(d_->dbf.get(), d_->headerByte());
        if (!headerHeld && !d_->acquire(*d_->dbf, d_->headerByte(), 1)) {
            d_->releaseTableRange(false);
            return false;
        }
    }
    d_->tableLocked = true;
    d_->readCount();
    return true;
}

void Table::unlockTable() {
    if (!d_->tableLocked) return;
    if (!d_->exclusive()) d_->releaseTableRange();
    d_->tableLocked = false;
    d_->pickScheme();
}

void Table::unlockAll() {
    if (d_->tableLocked) {
        d_->lockedRows.clear();
        if (!d_->exclusive()) d_->releaseTableRange();
        d_->tableLocked = false;
    } else if (!d_->exclusive()) {
        for (uint32_t r : d_->lockedRows)
            if (d_->rowByteFree(r)) d_->dbf->unlock(d_->rowByte(r), 1);
    }
    d_->lockedRows.clear();
    d_->pickScheme();
}

bool Table::isRecordLocked(uint32_t recno) const {
    return d_->holds(recno);
}
void Table::setLockPolicy(LockPolicy policy) {
    d_->policy = std::move(policy);
}
const LockPolicy& Table::lockPolicy() const {
    return d_->policy;
}

IndexSet* Table::indexes() {
    return d_->indexes.get();
}
void Table::setIndexes(std::unique_ptr<IndexSet> set) {
    d_->indexes = std::move(set);
}
void Table::underHeaderLock(const std::function<void()>& write) {
    Impl::HeaderLock lock = d_->headerLock();
    write();
}

void Table::joinTransaction(Transaction* txn) {
    if (txn) {
        d_->settleOpen();
    } else {
        d_->openRecno = 0;  // a rolled-back append; a commit wrote it before
        // Keys held back for a rolled-back append must not reach the files now.
        if (d_->indexes) d_->indexes->transactionLeft();
    }
    d_->flushPending();
    d_->txn = txn;
    d_->dbf->setTransaction(txn);
    if (d_->memo) d_->memo->file().setTransaction(txn);
    if (d_->indexes)
        for (File* f : d_->indexes->files()) f->setTransaction(txn);
    d_->releaseTxnLocks();
    if (!txn && d_->indexes) d_->indexes->transactionLeft();  // the locks now
    d_->touch();  // a rollback put the files back as they were
    d_->readCount();
}

}  // namespace xbase
