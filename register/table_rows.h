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
#include "templates/table_access.h"
#include "xbase/table.h"

namespace reg {

using classlib::rightTrimmed;
using classlib::trimmed;

// Opening by name ignoring case and the typed reads are the table floor's.
using templates::logicalAt;
using templates::numberAt;
using templates::openIfPresent;
using templates::openShared;
using templates::textAt;

std::vector<uint32_t> liveRows(xbase::Table& t);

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
