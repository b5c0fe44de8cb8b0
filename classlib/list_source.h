#pragma once
// Reading a look-up's list: the rows of one table of the data folder, optionally restricted by a
// row condition the program wrote, with the fields asked for, deleted rows left out, in record
// order. The table is opened read-only, read in one pass and closed again, so a look-up never
// holds a table another workstation may want.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/field.h"
#include "xbase/query.h"
#include "xbase/value.h"

namespace classlib {

// The rows read. A text cell (C) holds the field's text without its trailing blanks, so a
// large list keeps short texts; the helpers below answer for such a cell as for the padded
// value the field holds.
// Cells are kept row after row in one array, so a large list costs no allocation per row.
struct ListRows {
    xbase::FieldList fields;
    std::vector<xbase::Value> cells;

    size_t size() const { return fields.empty() ? 0 : cells.size() / fields.size(); }
    const xbase::Value& cell(size_t row, size_t column) const {
        return cells[row * fields.size() + column];
    }
};

class ListSource {
  public:
    // "ipebade where tipo='TJ'": a bare table name, then optionally " where " and a condition
    // in the expression language. Throws LookupError for a name that is not a bare table name.
    static ListSource parse(std::string_view tabla);
    ListSource(std::string table, std::string condition)
        : table_(std::move(table)), condition_(std::move(condition)) {}

    const std::string& table() const { return table_; }
    const std::string& condition() const { return condition_; }

    // Throws LookupError naming a missing table or field, or a condition that does not compile.
    ListRows read(const std::filesystem::path& folder,
                  const std::vector<std::string>& fields) const;

  private:
    std::string table_;
    std::string condition_;
};

// For a text cell `text` of a field `width` characters wide: the padded value, whether it
// contains `word`, whether it begins with `prefix`.
std::string padded(std::string_view text, int width);
bool paddedContains(std::string_view text, int width, std::string_view word);
bool paddedStartsWith(std::string_view text, int width, std::string_view prefix);

// The first of a list's rows whose padded text begins with a prefix, by binary search: over the
// list itself when its texts come in order (a chart by code), else over a sorted copy of their
// positions with the least position of each range at hand. The texts are viewed, not copied:
// they must outlive the search, or the search be built again.
class PrefixSeek {
  public:
    static constexpr int kAnyBlanks = -1;  // a width that pads with as many blanks as asked
    // `texts` in list order, each padded with blanks to `width` characters.
    void build(std::vector<std::string_view> texts, int width);
    void clear();
    bool built() const { return built_; }
    std::optional<size_t> first(std::string_view prefix) const;

  private:
    struct Key {
        std::string_view text;
        size_t blanks;  // after the text; SIZE_MAX for any number
    };
    static int compare(const Key& a, const Key& b);
    static int compareStart(const Key& k, std::string_view prefix);
    std::vector<Key> keys_;        // in list order
    std::vector<uint32_t> order_;  // positions by key, when the list is not in order
    std::vector<uint32_t> least_;  // over order_: each node the least position below it
    bool built_ = false, inOrder_ = true;
};

// "tipo, codigo,nombre" → {"tipo", "codigo", "nombre"}; empty parts dropped.
std::vector<std::string> splitFieldList(std::string_view campos);

// A value as a list shows it: text without its padding, numbers with the field's decimals,
// dates day/month/year, logicals .T./.F.
std::string displayText(const xbase::Value& v, const xbase::FieldDef& field);

}  // namespace classlib
