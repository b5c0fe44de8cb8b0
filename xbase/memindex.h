#pragma once
// Orders kept in memory, for working tables that have no compound index file: a MemoryIndex is an
// IndexSet the table keeps current on every write, so a work area walks and seeks it as it would
// a tag. Key expressions are the forms the system's tags use: one field, or several fields joined
// with "+" (texts joined without separators).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/order.h"
#include "xbase/value.h"

namespace xbase {

class Table;
class RecordRef;

// A parsed key expression over a table's fields. Keys are byte strings that sort as the family's
// index keys do: character keys by their Windows-1252 bytes, numeric and date keys by an
// order-preserving encoding of the number (the Julian day for dates).
class KeyExpr {
  public:
    // Null when the text is not a field or a "+" list of fields of `table`.
    static std::optional<KeyExpr> parse(const Table& table, std::string_view expression);

    char keyType() const { return type_; }  // 'C', 'N' or 'D'
    std::string key(const RecordRef& record) const;
    // The key a seek value stands for; for character keys the bytes given, unpadded.
    std::string searchKey(const Value& v) const;
    size_t keyLength() const { return length_; }  // character keys: the sum of the widths

    static std::string encodeNumber(double d);

  private:
    std::vector<int> fields_;
    char type_ = 'C';
    size_t length_ = 0;
};

class MemoryIndex : public IndexSet {
  public:
    explicit MemoryIndex(Table& table);
    ~MemoryIndex() override;
    // Creates a memory index for `table`, attaches it as the table's order set and returns it.
    static MemoryIndex& attach(Table& table);

    std::vector<std::string> tagNames() const override;
    Order* tag(const std::string& name) override;
    void createTag(const std::string& name, const std::string& keyExpression) override;
    void deleteTag(const std::string& name) override;
    void reindex() override;

    void rowAppended(uint32_t recno, const char* after) override;
    void rowChanged(uint32_t recno, const char* before, const char* after) override;
    void tableZapped() override;
    std::vector<File*> files() override { return {}; }

    class Tag;

  private:
    Table& table_;
    std::map<std::string, std::unique_ptr<Tag>> tags_;  // by upper-case name
};

}  // namespace xbase
