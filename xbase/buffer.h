#pragma once
// Optimistic buffering of a table's edits: changed and appended rows are held here until they are
// committed. For every field of a pending row the buffer keeps the value as first read (OLDVAL),
// the pending value, and reads the value now on disk (CURVAL). A commit locks every changed row at
// once, checks that nobody changed them on disk since they were read, writes and releases; when it
// cannot, it leaves the files as they were and says which row and field stopped it.
//
// Row numbers are those of the table; rows appended to the buffer are numbered -1, -2, … until
// their commit gives them a place in the file.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "xbase/field.h"
#include "xbase/value.h"

namespace xbase {

class Table;
class Transaction;

enum class Buffering { None, Row, Table };

struct CommitResult {
    enum class Status {
        Ok,
        Conflict,  // a row changed on disk since it was read (recno, field)
        Locked,    // a row is locked by another user and the retries ran out (recno)
        Failed,    // the engine refused a write (message); nothing was left written
    };
    Status status = Status::Ok;
    int64_t recno = 0;  // the row that stopped the commit
    int field = -1;     // Conflict: the first field that differs; -1 when the row's deleted mark
    std::string fieldName;
    std::string message;
    // Rows appended from the buffer: (buffer number, record number in the file).
    std::vector<std::pair<int64_t, uint32_t>> appended;

    bool ok() const { return status == Status::Ok; }
};

// The empty value of a field, as a blank record reads: C fields are blanks of the field's width.
Value blankValue(const FieldDef& field);

class RowBuffer {
  public:
    explicit RowBuffer(Table& table) : table_(table) {}

    Table& table() { return table_; }
    bool empty() const { return rows_.empty(); }
    bool isPending(int64_t recno) const { return rows_.count(recno) != 0; }
    // Pending rows: rows of the file in record order, then appended rows in the order appended.
    std::vector<int64_t> pendingRows() const;
    // Appended rows still in the buffer, in the order appended.
    std::vector<int64_t> newRows() const;

    // Reads: the pending value when the row is pending, otherwise the value on disk.
    Value value(int64_t recno, int field);
    bool deleted(int64_t recno);
    Value oldValue(int64_t recno, int field);   // as first read; blank for appended rows
    Value diskValue(int64_t recno, int field);  // on disk now; blank for appended rows
    bool fieldChanged(int64_t recno, int field) const;
    // Whether the row holds a change: a field, its deleted mark, or being new.
    bool rowChanged(int64_t recno) const;

    // Takes a row into the buffer as it was read (or, never read, as it is on disk now), so that
    // later changes on disk are seen as conflicts. Put and setDeleted do it on first use.
    void hold(uint32_t recno);
    // Reads of a row not pending come from one copy of the row taken at its first read, so that
    // a value read, changed and committed is checked against the row the caller saw, not the one
    // on disk at the change. The copies are dropped here (the pointer moved on: the next read
    // reads the disk again), except `keep`'s; commit and revert drop them too.
    void forgetReads(int64_t keep = 0);
    // A value too wide for its field, or of the wrong type, throws here as the table would.
    void put(int64_t recno, int field, const Value& v);
    void setDeleted(int64_t recno, bool deleted);
    int64_t appendBlank();

    // Commits one row or every pending row. A row marked deleted is stored by force: deleting a
    // row wins over what another user changed in it. On any failure no row is written and the
    // rows stay pending, so the caller may force, retry or revert.
    CommitResult commit(int64_t recno, bool force = false);
    CommitResult commitAll(bool force = false);
    void revert(int64_t recno);
    void revertAll();

    // A commit writes in a transaction of its own. When the caller runs one that holds this
    // table, it names it here and the commit's writes become part of it (null: none); the rows
    // the commit locked then stay locked until the caller releases them after its own commit
    // or rollback (Table::unlockAll).
    void setOuterTransaction(Transaction* outer) { outer_ = outer; }

  private:
    struct Pending {
        bool isNew = false;
        std::vector<Value> old;  // empty for an appended row: its old values are blanks
        bool oldDeleted = false;
        std::vector<Value> cur;
        bool deleted = false;
        std::vector<char> changed;
        bool deletedChanged = false;
        bool anyChange() const;
    };
    struct Before {
        std::vector<Value> values;
        bool deleted = false;
    };
    Pending& row(int64_t recno);
    const std::string& seen(uint32_t recno);
    void restore(const std::vector<int64_t>& written, const std::vector<uint32_t>& appended,
                 const std::map<int64_t, Before>& before);
    CommitResult commitRows(const std::vector<int64_t>& recnos, bool force);
    Value fitted(int field, const Value& v);

    Table& table_;
    std::map<int64_t, Pending> rows_;
    std::map<uint32_t, std::string> seen_;  // raw rows as first read, of rows not pending
    int64_t lastNew_ = 0;
    Transaction* outer_ = nullptr;
    std::vector<char> scratch_;  // a record to check a put's value against, kept between puts
};

}  // namespace xbase
