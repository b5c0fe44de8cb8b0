#pragma once
// The table floor under the business folders: the blanks around the texts the tables hold
// (fields come back padded to their width), typed reads of a field named by its template
// constant, and a table of a data folder opened shared by its template name in any letter case
// (the folder may sit on a case-sensitive disk written by other programs).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "templates/field_ref.h"
#include "xbase/table.h"

namespace templates {

std::string trimmed(std::string_view s);
std::string trimmedRight(std::string s);

// A field's value on a row; empty text, 0 or false when the table lacks the field or holds
// another type. `textAt` keeps the blanks, `trimmedAt` drops the trailing ones.
std::string textAt(xbase::Table& t, uint32_t recno, FieldRef f);
std::string trimmedAt(xbase::Table& t, uint32_t recno, FieldRef f);
double numberAt(xbase::Table& t, uint32_t recno, FieldRef f);
bool logicalAt(xbase::Table& t, uint32_t recno, FieldRef f);
// The same on a row being scanned, by the field's position (-1: the table lacks it);
// `strippedAt` drops the blanks on both sides of a text.
std::string trimmedAt(const xbase::RecordRef& r, int field);
std::string strippedAt(const xbase::RecordRef& r, int field);
double numberAt(const xbase::RecordRef& r, int field);
bool logicalAt(const xbase::RecordRef& r, int field);

// `name`.DBF of `folder` in any letter case; nothing when there is none.
std::optional<std::filesystem::path> findTable(const std::filesystem::path& folder,
                                               std::string_view name);
// Opens it in any letter case, as the engine opens a path (the engine's error when missing).
std::unique_ptr<xbase::Table> openTable(const std::filesystem::path& folder, std::string_view name,
                                        xbase::OpenMode mode = xbase::OpenMode::Shared,
                                        xbase::LockPolicy policy = {});
// Opens it shared; throws xbase::Error(NotFound) when it is missing.
std::unique_ptr<xbase::Table> openShared(const std::filesystem::path& folder,
                                         std::string_view name);
// The same, or null when the table is missing.
std::unique_ptr<xbase::Table> openIfPresent(const std::filesystem::path& folder,
                                            std::string_view name);

}  // namespace templates
