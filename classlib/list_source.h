#pragma once
// Reading a look-up's list: the rows of one table of the data folder, optionally restricted by a
// row condition the program wrote, with the fields asked for, deleted rows left out, in record
// order. The table is opened read-only, read in one pass and closed again, so a look-up never
// holds a table another workstation may want.

#include <filesystem>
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

// "tipo, codigo,nombre" → {"tipo", "codigo", "nombre"}; empty parts dropped.
std::vector<std::string> splitFieldList(std::string_view campos);

// A value as a list shows it: text without its padding, numbers with the field's decimals,
// dates day/month/year, logicals .T./.F.
std::string displayText(const xbase::Value& v, const xbase::FieldDef& field);

}  // namespace classlib
