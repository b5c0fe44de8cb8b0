#pragma once
// Names typed by users or stored in tables that the system turns into files: they stay plain
// names of their folder. The users and rights tables (IPPASSWO, IPREGIST, IPUSUARI) are opened
// only by the login and the users-and-rights screen; every other way to a table (the command
// editor, the table query, the table editor's list) refuses them by any name that reaches them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// A plain name of one folder entry: not empty, no folder separator, drive, "..", control
// character or a name that is only dots.
bool isPlainName(std::string_view name);

// Whether `typed` (a table name as a command, the query or a stored list gives it, with or
// without extension, in any case) reaches a file of the users and rights tables of `dataFolder`:
// by its name (any extension, so their backups too) or as the same file under another name.
bool isUserTable(const std::filesystem::path& dataFolder, std::string_view typed);

// What the user is told when a name reaches the users and rights tables.
std::string userTableRefusal(std::string_view typed);

// For a table name stored in a list (IPTABLAS.archivo): the message naming it when it is not a
// plain table name of the data folder or reaches the users tables; nothing when it may be opened.
std::optional<std::string> refusedStoredTable(const std::filesystem::path& dataFolder,
                                              std::string_view list, std::string_view name);

}  // namespace shell
