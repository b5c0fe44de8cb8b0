#pragma once
// A DBF table on disk: header, field descriptors, fixed-width records with the deleted flag,
// its memo file (.FPT or .DBT) and its structural compound index (.CDX) when it has tags.
// Byte-compatible with the dBASE/FoxPro family; text is Windows-1252 on disk, UTF-8 here.
// A Table is one open handle: a table can be open several times in one process, each handle with
// its own locks, as another workstation would be.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/field.h"
#include "xbase/order.h"
#include "xbase/value.h"

namespace xbase {

class File;
class Transaction;

enum class OpenMode { Shared, Exclusive, ReadOnly };

// How a lock held by another user is waited for: retries < 0 waits until free (the system's
// default), 0 fails at once, n tries n more times. `interrupt`, when set, is asked between tries
// and ends the wait with Error(Locked) when it returns true.
struct LockPolicy {
    int retries = -1;
    std::chrono::milliseconds interval{20};
    std::function<bool()> interrupt;
};

enum class MemoKind { Auto, Fpt, Dbt };

struct CreateOptions {
    uint8_t version = 0x30;          // 0x30 (with backlink area) or 0x03 (dBASE III)
    MemoKind memo = MemoKind::Auto;  // Auto: .FPT for 0x30, .DBT for 0x03, only when M fields
    uint16_t memoBlockSize = 64;     // .FPT; .DBT blocks are 512
    uint8_t codePage = 0x03;         // Windows-1252
};

// A view of one raw record, for scans that decode only the fields they need.
class RecordRef {
  public:
    RecordRef(const class Table& t, uint32_t recno, const char* bytes)
        : table_(&t), recno_(recno), bytes_(bytes) {}
    uint32_t recno() const { return recno_; }
    bool deleted() const { return bytes_[0] == '*'; }
    const char* bytes() const { return bytes_; }
    Value value(int field) const;           // decoded as Table::get would
    std::string_view raw(int field) const;  // the field's bytes on disk
    double number(int field) const;         // N F I Y B as a number; blanks are 0
    std::string text(int field) const;      // C as UTF-8, trailing blanks kept

  private:
    const class Table* table_;
    uint32_t recno_;
    const char* bytes_;
};

class Table {
  public:
    // Creates a new table (and its memo file when it has memo fields); fails with Exists when the
    // file is there unless `overwrite`. The table is returned open in exclusive use.
    static std::unique_ptr<Table> create(const std::filesystem::path& path, const FieldList& fields,
                                         const CreateOptions& options = {}, bool overwrite = false);
    // Opens an existing table; the last path component is matched ignoring case. Any file
    // extension (.DBF, .ORG, …) is accepted. Exclusive open fails with InUse while another handle
    // has the table open.
    static std::unique_ptr<Table> open(const std::filesystem::path& path,
                                       OpenMode mode = OpenMode::Shared, LockPolicy policy = {});
    // Mends a header whose record count is more than the file holds (a file cut short, a damaged
    // count), which every other open refuses: the count becomes the rows the file holds, and the
    // tags are rebuilt. Needs exclusive use. Returns the new count.
    static uint32_t repair(const std::filesystem::path& path);
    // Copies a table file with its memo and index files to another name or folder, byte for byte.
    static void copyFiles(const std::filesystem::path& from, const std::filesystem::path& to);
    // Deletes a table with its memo and index files.
    static void removeFiles(const std::filesystem::path& path);

    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::filesystem::path& path() const;
    std::string name() const;  // the file's stem, upper-case
    OpenMode mode() const;
    uint8_t version() const;
    uint8_t codePage() const;
    // Header byte 28: 0x01 the table has a structural .CDX, 0x02 it has a memo file.
    uint8_t tableFlags() const;
    void setTableFlags(uint8_t flags);

    // Structure.
    const FieldList& fields() const;
    int fieldCount() const;
    int fieldIndex(std::string_view name) const;  // ignoring case; -1 when missing
    bool hasField(std::string_view name) const;   // the whole name, ignoring case
    int recordLength() const;

    // Record count; in shared use the header is re-read so appends by others are seen.
    uint32_t recordCount();
    void refresh();  // re-read the header now
    // Puts every write of this handle on the disk. Shared use does so after each write already;
    // exclusive use holds appended rows in memory and defers the sync to here or to the close.
    void flush();

    // Rows by record number (1-based). Reads return deleted rows too: the caller skips them.
    bool isDeleted(uint32_t recno);
    Value get(uint32_t recno, int field);
    std::vector<Value> getRow(uint32_t recno);
    // Raw record bytes, deleted flag first (recordLength() bytes).
    std::string rawRecord(uint32_t recno);
    // Up to `n` raw records from `first` into `out` (n * recordLength() bytes), in one read;
    // returns how many there were (fewer past the last row).
    uint32_t readRecords(uint32_t first, uint32_t n, char* out);
    // Moves whenever a handle of this process wrote the table's files, and at this handle's
    // locks, refresh and transaction ends: a reader holding rows it read before compares it to
    // know they may have changed.
    uint64_t changeStamp() const;

    // Writes. Each takes the row's lock for the write when the caller holds none (automatic
    // lock), and flushes to disk. A value too wide for its field throws ValueTooWide.
    void put(uint32_t recno, int field, const Value& v);
    void putRow(uint32_t recno, const std::vector<Value>& values);
    // Inside a transaction the blank row waits in memory while its fields are put, and reaches
    // the files as one write with its keys: at the next other write, scan or read of the
    // orders, at settleAppend() or at the commit.
    uint32_t appendBlank();
    void settleAppend();
    uint32_t append(const std::vector<Value>& values);
    void setDeleted(uint32_t recno, bool deleted);

    // Scans every record in file order (deleted ones too) in large blocks; the callback returns
    // false to stop. The fast path for queries.
    void scan(const std::function<bool(const RecordRef&)>& fn);

    // Exclusive-use operations. Structure changes keep every row and deleted mark. Each writes
    // the table anew beside itself and renames it in place, so a crash leaves the old table or
    // the new one; pack also leaves the dead memo blocks behind. Not inside a transaction.
    void pack();
    void zap();
    void addFields(const FieldList& fields);  // at the end, in the order given
    void dropFields(const std::vector<std::string>& names);
    // Both in one rebuild: the fields of `drop` go and `add` come at the end, so that a crash
    // leaves the old structure or the new one, never one without the other. A dropped field may
    // come back under its name, blank on every row.
    void restructure(const std::vector<std::string>& drop, const FieldList& add);

    // Locks, the family's bytes beyond the data: the header is record 0, record n is locked at
    // 0x7FFFFFFE - n; a table lock covers the whole range. Several rows may be locked at once.
    bool lockRecord(uint32_t recno);  // waits per the lock policy; false when it gives up
    void unlockRecord(uint32_t recno);
    bool lockTable();
    void unlockTable();
    void unlockAll();
    bool isRecordLocked(uint32_t recno) const;  // by this handle
    void setLockPolicy(LockPolicy policy);
    const LockPolicy& lockPolicy() const;

    // Orders: the structural index, or null when the table has no tags.
    IndexSet* indexes();
    void setIndexes(std::unique_ptr<IndexSet> set);  // the index layer attaches itself here
    // Runs `write` under the header lock, taken unless this handle holds it and, inside a
    // transaction, held until the table leaves it as for appends: the index layer's writes
    // that no append covers (a changed key) go through here.
    void underHeaderLock(const std::function<void()>& write);

    // Transactions: while set, every write of this table's files belongs to `txn`. The locks the
    // table takes for its own writes meanwhile (rows, the header for appends) are held until it
    // leaves the transaction with joinTransaction(nullptr) after the commit or rollback.
    void joinTransaction(Transaction* txn);
    Transaction* transaction() const;  // the one the table is in, or null
    // Called by the transaction before its commit: what this handle holds back goes into the
    // files.
    void prepareCommit();

    // Value conversion of one field, shared with RecordRef.
    Value decode(int field, const char* record) const;
    void encode(int field, const Value& v, char* record);

    struct Impl;

  private:
    Table();
    std::unique_ptr<Impl> d_;
    friend class RecordRef;
};

}  // namespace xbase
