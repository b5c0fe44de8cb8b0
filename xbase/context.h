#pragma once
// Table contexts and work areas. A TableContext is one independent set of open tables: the main
// window's shared context, or a private one of a screen. Each table is open in a numbered work
// area under an alias (names ignore case); one area is current. A WorkArea holds its own current
// row, order and buffering over its own handle of the table, so one table may be open under two
// aliases with two independent pointers. Closing a context closes its tables.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/buffer.h"
#include "xbase/index/key.h"
#include "xbase/table.h"

namespace xbase {

class TableContext;

// Settings of a context, applied to every work area in it. Saved and restored as a whole by the
// screens that change them for a while (the record bar sets retries to 0 and restores them).
struct ContextSettings {
    bool deletedHidden = true;  // rows marked deleted are invisible to navigation and counts
    LockPolicy lockPolicy;      // retries < 0 waits until free
    bool exact = false;         // SEEK of a text matches keys that begin with it (EXACT OFF)
};

class WorkArea {
  public:
    WorkArea(TableContext& context, int number, std::string alias, std::unique_ptr<Table> table);
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    const std::string& alias() const { return alias_; }  // upper-case
    int number() const { return number_; }
    Table& table() { return *table_; }
    TableContext& context() { return context_; }

    // Position. recno() is the current row's number; past the end it is recordCount() + 1, and
    // a row appended to the buffer reads as -1, -2, … until its commit.
    int64_t recno() const;
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    void goTop();
    void goBottom();
    void go(int64_t recno);  // any row, deleted or not; out of range throws Error(Invalid)
    // Moves n visible rows in the current order; false when it met the start or the end.
    bool skip(int64_t n = 1);
    // Rows the filter refuses are invisible to navigation, as deleted ones are (null: none).
    // It sees the row's bytes on disk; rows appended to the buffer pass.
    void setFilter(std::function<bool(const RecordRef&)> filter);

    // Orders. The empty name is the natural (record) order; tags are found ignoring case.
    void setOrder(std::string_view tag);  // unknown tag throws Error(NotFound)
    void setOrder(Order* order);          // any order, e.g. a memory index's tag; null: natural
    Order* order() const { return order_; }
    std::string orderName() const;
    // Seeks `key` in the current order: with EXACT off a text key matches the first row whose
    // key begins with it. Not found: past the end, or with `soft` on the first greater key.
    bool seek(const Value& key, bool soft = false);
    bool found() const { return found_; }

    // The current row. Past the end the fields read as blanks, as the family's phantom row.
    int fieldIndex(std::string_view name) const;  // -1 when missing
    bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
    Value get(std::string_view field);
    Value get(int field);
    void replace(std::string_view field, const Value& v);
    void replace(int field, const Value& v);
    bool deleted();
    void deleteRecord();
    void recall();
    // Appends a blank row and stands on it; buffered, it reaches the file at commit.
    int64_t appendBlank();

    uint32_t recordCount();   // rows in the file, deleted ones included
    uint32_t visibleCount();  // rows navigation can reach, pending appends and deletions counted

    // Optimistic buffering. Row buffering commits the pending row when the pointer leaves it
    // (a conflict there throws Error(Conflict) and the pointer stays); table buffering holds
    // every row until commit. Turning buffering off with rows pending throws Error(Invalid).
    void setBuffering(Buffering mode);
    Buffering buffering() const { return buffering_; }
    RowBuffer* buffer() { return buffer_.get(); }
    // Commits through the buffer and follows an appended current row to its new number.
    CommitResult commit(bool force = false);  // the current row
    CommitResult commitAll(bool force = false);
    void revertAll();

    void applySettings();

    // The current row's bytes as read when the pointer came to it, or null past the end and
    // on a row appended to the buffer: for reads that decode only the fields they need.
    const char* rowBytes();

  private:
    bool visible(int64_t recno);
    // A row of the file as this area read it: from the rows read ahead by a walk in record
    // order (`ahead` 1 forward, -1 backward), or read now. Rows read before a write or lock of
    // this process, or before the pointer was placed anew, are read again.
    const char* row(uint32_t recno, int ahead = 0);
    void forgetRows() {
        rowsCount_ = 0;
        keys_.clear();
        keysAt_ = 0;
    }
    uint32_t nextInOrder(uint32_t recno);
    uint32_t count();    // the record count as last read
    uint32_t recount();  // read again: others may have appended
    int64_t firstRow();
    int64_t lastRow();
    int64_t nextRow(int64_t recno);
    int64_t prevRow(int64_t recno);
    int64_t nextVisible(int64_t recno);
    int64_t prevVisible(int64_t recno);
    void moveTo(int64_t recno);  // row buffering: commits the row being left
    void standAtEnd();
    void standOn(int64_t recno);
    int field(std::string_view name) const;
    void needRow() const;
    void mark(bool deleted);
    void followCommit(const CommitResult& r);
    bool keyMatches(uint32_t recno, const Value& key, bool prefix);

    TableContext& context_;
    int number_;
    std::string alias_;
    std::unique_ptr<Table> table_;
    Order* order_ = nullptr;
    std::optional<index::KeySpec> orderKey_;  // the order's key, to check a seek's hit
    int64_t pos_ = 0;
    bool bof_ = false;
    bool eof_ = true;
    bool found_ = false;
    Buffering buffering_ = Buffering::None;
    std::unique_ptr<RowBuffer> buffer_;
    std::function<bool(const RecordRef&)> filter_;
    std::vector<char> rows_;  // rows read: rowsCount_ from rowsFirst_
    uint32_t rowsFirst_ = 0;
    uint32_t rowsCount_ = 0;
    uint64_t rowsStamp_ = 0;
    uint32_t count_ = 0;
    int ahead_ = 0;               // the walk's direction while skipping
    std::vector<uint32_t> keys_;  // rows that follow keysAfter_ in the order, keysAt_ next
    size_t keysAt_ = 0;
    uint32_t keysAfter_ = 0;
    uint64_t keysStamp_ = 0;
};

class TableContext {
  public:
    // `folder`: where tables named without a folder are found (ignoring case).
    explicit TableContext(std::filesystem::path folder = {});
    ~TableContext();
    TableContext(const TableContext&) = delete;
    TableContext& operator=(const TableContext&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

    const ContextSettings& settings() const { return settings_; }
    void setSettings(const ContextSettings& s);
    void setDeletedHidden(bool hidden);
    void setLockRetries(int retries);  // < 0: until free; 0: fail at once
    void setExact(bool exact);

    // Opens a table (a name in the context's folder, or a path) in the lowest free work area, or
    // in `area` (closing what is open there), under `alias` (default: the file's stem) and
    // selects it. An alias already in use throws Error(Exists).
    WorkArea& use(const std::filesystem::path& table, std::string_view alias = {},
                  OpenMode mode = OpenMode::Shared, int area = 0);
    // Takes in a table already open (a working table just created).
    WorkArea& adopt(std::unique_ptr<Table> table, std::string_view alias, int area = 0);

    // Look-ups by alias (ignoring case) or work-area number; null when not open.
    WorkArea* find(std::string_view alias);
    WorkArea* find(int number);
    WorkArea& area(std::string_view alias);  // throws Error(NotFound)
    bool isOpen(std::string_view alias) { return find(alias) != nullptr; }
    std::vector<std::string> aliases() const;  // in work-area order

    // Selection. The current area may be empty (after its table was closed); select(0) selects
    // the lowest free area, as the family's SELECT 0.
    WorkArea& select(std::string_view alias);
    void select(int number);
    int currentNumber() const { return current_; }
    WorkArea* current();
    std::string currentAlias();  // empty when the current area is empty

    // Closing leaves the current area number as it was.
    void close(std::string_view alias);
    void close(int number);
    void closeAll();

    // The expression language's view: a field of an alias's current row, or of the current one.
    Value fieldValue(std::string_view alias, std::string_view field);
    Value fieldValue(std::string_view field);

  private:
    int freeArea() const;
    std::filesystem::path resolve(const std::filesystem::path& table) const;

    std::filesystem::path folder_;
    ContextSettings settings_;
    std::map<int, std::unique_ptr<WorkArea>> areas_;
    int current_ = 1;
};

}  // namespace xbase
