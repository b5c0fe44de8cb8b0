#pragma once
// Files of the program and data folders, whose names are matched ignoring case as on the shared
// network folders the system always worked on.

#include <filesystem>
#include <optional>
#include <string_view>

namespace shell {

// The entry of `folder` whose name equals `name` ignoring case, or nothing.
std::optional<std::filesystem::path> findInFolder(const std::filesystem::path& folder,
                                                  std::string_view name);
bool existsInFolder(const std::filesystem::path& folder, std::string_view name);
// `folder / name` as spelled on disk when it exists, else as given.
std::filesystem::path resolveInFolder(const std::filesystem::path& folder, std::string_view name);

}  // namespace shell
