#pragma once
// The seam between a table and its orders. An Order walks a table's rows in key order (a tag of
// the structural compound index, a single .IDX file, or an in-memory index of a working table);
// an IndexSet is the set of orders a table keeps current on every write.
// Record numbers are 1-based; 0 means "none" (past the end, before the start, not found).
// Orders hold deleted rows too: skipping them is the reader's business, as in the family.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xbase/value.h"

namespace xbase {

class Order {
  public:
    virtual ~Order() = default;
    virtual std::string tagName() const = 0;        // as stored, upper-case
    virtual std::string keyExpression() const = 0;  // as stored
    virtual char keyType() const = 0;               // 'C', 'N' or 'D'

    virtual uint32_t first() = 0;
    virtual uint32_t last() = 0;
    // The row after / before `recno` in key order (equal keys in record-number order).
    virtual uint32_t next(uint32_t recno) = 0;
    virtual uint32_t prev(uint32_t recno) = 0;
    // Up to `max` rows that follow `recno` in key order, as next() gives them one by one, read
    // at once; fewer at the end.
    virtual size_t nextRows(uint32_t recno, uint32_t* out, size_t max) {
        size_t n = 0;
        for (uint32_t r = recno; n < max && (r = next(r)) != 0;) out[n++] = r;
        return n;
    }
    // The first row whose key equals `key` (prefix = true: whose key begins with it, for
    // character keys); 0 when none. `nearest` receives the first row whose key is greater,
    // or 0 past the end, so that a soft seek can stand there.
    virtual uint32_t seek(const Value& key, bool prefix, uint32_t* nearest = nullptr) = 0;
};

class IndexSet {
  public:
    virtual ~IndexSet() = default;

    virtual std::vector<std::string> tagNames() const = 0;
    virtual Order* tag(const std::string& name) = 0;  // ignoring case; null when missing
    virtual void createTag(const std::string& name, const std::string& keyExpression) = 0;
    virtual void deleteTag(const std::string& name) = 0;
    virtual void reindex() = 0;

    // Called by the table after it wrote a row. `before` and `after` are the raw record bytes
    // (deleted flag first); the set re-keys the tags whose keys changed.
    virtual void rowAppended(uint32_t recno, const char* after) = 0;
    virtual void rowChanged(uint32_t recno, const char* before, const char* after) = 0;
    virtual void tableZapped() = 0;  // pack is followed by reindex()
    // A row past the record count, whose append died or failed before the count took it in:
    // whichever of its keys reached a tag are taken out again. Called under the header lock.
    virtual void rowAbandoned(uint32_t /*recno*/, const char* /*record*/) {}

    // The index files, so that a transaction can take in their writes.
    virtual std::vector<class File*> files() = 0;

    // A rebuild in exclusive use, changed together with the table: every file's tags are built
    // from the rows into a new file beside it ("<file>.rebuild"), returned with the name it is to
    // take; the table renames them with its own files under one commit point, then calls
    // besideDone(true), or besideDone(false) to drop them and go on with the old files. A set
    // that returns nothing is reindexed after the table's rename instead.
    virtual std::vector<std::pair<class File*, std::filesystem::path>> rebuildBeside() {
        return {};
    }
    virtual void besideDone(bool /*kept*/) {}
    // The table left its transaction: locks held for its writes are given back.
    virtual void transactionLeft() {}
    // The table's transaction is about to commit: what is held back goes into the files, and a
    // change by another program meanwhile fails the commit (Error Conflict).
    virtual void prepareCommit() { files(); }
};

}  // namespace xbase
