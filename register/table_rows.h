#pragma once
// Small helpers of the register's rules over the tables of a data folder: opening a table by
// name ignoring case, the rows not deleted, typed reads of a field named by its template
// constant, a blank row of the field types, and a table lock held for a scope.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/targets.h"
#include "templates/field_ref.h"
#include "xbase/table.h"

namespace reg {

using classlib::rightTrimmed;
using classlib::trimmed;

// Opens `name`.DBF of `folder` shared; throws xbase::Error(NotFound) when it is missing.
std::unique_ptr<xbase::Table> openShared(const std::filesystem::path& folder,
                                         std::string_view name);
// The same, or null when the table is missing.
std::unique_ptr<xbase::Table> openIfPresent(const std::filesystem::path& folder,
                                            std::string_view name);

std::vector<uint32_t> liveRows(xbase::Table& t);

// A field's value on a row; empty text, 0 or false when the table lacks the field or holds
// another type.
std::string textAt(xbase::Table& t, uint32_t recno, templates::FieldRef f);
double numberAt(xbase::Table& t, uint32_t recno, templates::FieldRef f);
bool logicalAt(xbase::Table& t, uint32_t recno, templates::FieldRef f);
// A field's value by name, as text (numbers as the field writes them).
std::string textAt(xbase::Table& t, uint32_t recno, int field);

// One value per field: empty text, 0, false, the empty date.
std::vector<xbase::Value> blankRow(const xbase::Table& t);
xbase::Value blankValue(const xbase::FieldDef& f);

// Locks the whole table for the scope (waiting while another workstation holds it).
class TableLock {
  public:
    explicit TableLock(xbase::Table& t);
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

  private:
    xbase::Table& t_;
};

}  // namespace reg
