#pragma once
// The structural compound index of a table: the .CDX file of the same name, opened with the table.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "xbase/order.h"

namespace xbase {

class Table;

// Opens the table's .CDX when the header's structural-index flag is set and the file exists, and
// returns its tag set (tags listed in the order created), or null when the table has no tags.
// Called by Table::open. A tag this engine cannot keep current (UNIQUE, FOR, descending, a key
// it cannot compute) fails a writable open with BadFormat; read-only, only that tag fails.
std::unique_ptr<IndexSet> openStructuralIndex(Table& table);

// Removes the structural .CDX of a table that is not open anywhere, and clears the header's flag,
// so that a table whose index file is damaged (Table::open fails with DamagedIndex) opens again
// without orders and its tags can be built anew. Fails with InUse while the table is open.
void discardStructuralIndex(const std::filesystem::path& table);

// Creates the structural .CDX for a table that has none yet, sets the header flag, attaches it
// to the table and returns the table's set (the one it has, when it has one). Tags are then
// added with IndexSet::createTag; deleting the last removes the file and clears the flag.
IndexSet& createStructuralIndex(Table& table);

// Single-tag .IDX files (the suite's month files keep such files), opened or created for a table
// and attached to it beside its structural tags, so that every write of the table keeps them
// current. The tag is named by the file's stem; Table::indexes()->tag(stem) finds it again.
Order& attachIndexFile(Table& table, const std::filesystem::path& path);
Order& createIndexFile(Table& table, const std::filesystem::path& path,
                       const std::string& keyExpression);

// The integrity check of the table's index files: every tag walked for key order and tree
// shape, one key per row (visible and deleted), each key equal to its row's. Empty when sound.
std::vector<std::string> checkIndexes(Table& table);

}  // namespace xbase
