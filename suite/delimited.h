#pragma once
// The comma-delimited exchange files of the console program (the family's COPY TO / APPEND FROM
// ... DELIMITED): one row a line, values in the receiving table's field order, separated by
// commas. Texts in double quotes (a quote inside doubled), trailing blanks left out; dates as
// yyyymmdd, empty for none; numbers with "." and no thousands separator; logicals T or F. The
// file is Windows-1252, as the suite's programs write it; lines end in CR LF or LF.
//
// Reading is all or nothing: a line that does not read throws DelimitedError with its number,
// and nothing of the file is taken.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "xbase/field.h"
#include "xbase/table.h"
#include "xbase/value.h"

namespace suite {

class DelimitedError : public std::runtime_error {
  public:
    DelimitedError(size_t line, const std::string& why) : std::runtime_error(why), line_(line) {}
    size_t line() const { return line_; }  // 1-based; 0: the file itself

  private:
    size_t line_;
};

// One row as a line of the file (without the line end). Memo and other types it cannot carry
// are written empty.
std::string delimitedLine(const xbase::FieldList& fields, const std::vector<xbase::Value>& row);
// Writes the rows to `path`, replacing it, through a name beside it (so a reader never sees half
// of it).
void writeDelimited(const std::filesystem::path& path, const xbase::FieldList& fields,
                    const std::vector<std::vector<xbase::Value>>& rows);

// The rows of a file for a table of `fields`. Blank lines are passed over; every other line must
// hold one value per field, each of its field's kind.
std::vector<std::vector<xbase::Value>> readDelimited(const std::filesystem::path& path,
                                                     const xbase::FieldList& fields);
// APPEND FROM `path` DELIMITED: the file read whole first, then its rows appended to `table`.
// Returns how many.
size_t appendDelimited(xbase::Table& table, const std::filesystem::path& path);

}  // namespace suite
