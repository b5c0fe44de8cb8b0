#pragma once
// Where the system's files are: the program folder (templates, layouts, the suite's programs)
// and the data folder (one per company and year). Names inside a folder are matched ignoring
// case, as the shared network folders of the office always did.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Folders {
    std::filesystem::path program;  // the executable's folder
    std::filesystem::path data;     // a sub-folder of the program folder, by name

    // The program folder of the running executable and the data folder named `dataName` in it.
    static Folders ofRunningProgram(std::string_view dataName);
};

// The entry of `folder` whose name equals `name` ignoring case, or nothing.
std::optional<std::filesystem::path> findInFolder(const std::filesystem::path& folder,
                                                  std::string_view name);

// `folder / name` spelled as it already exists on disk, or as given when it does not exist yet,
// so that a new file keeps the spelling the system gives it and an old one is reused.
std::filesystem::path resolveInFolder(const std::filesystem::path& folder, std::string_view name);

// Entries of `folder` whose names match the wildcard `pattern` (`*` and `?`) ignoring case,
// sorted by name.
std::vector<std::filesystem::path> listMatching(const std::filesystem::path& folder,
                                                std::string_view pattern);

// Writes `bytes` to `path` through a temporary file in the same folder and a rename, so that a
// failed write leaves the old file whole.
void replaceFile(const std::filesystem::path& path, std::string_view bytes);

// The whole content of a file; throws std::runtime_error naming the file when it cannot be read.
std::string readFile(const std::filesystem::path& path);

}  // namespace platform
