#include "shell/files.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace shell {

namespace fs = std::filesystem;

namespace {
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}
}  // namespace

std::optional<fs::path> findInFolder(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::path exact = folder / fs::path(std::string(name));
    if (fs::exists(exact, ec)) return exact;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (sameName(it->path().filename().string(), name)) return it->path();
    }
    return std::nullopt;
}

bool existsInFolder(const fs::path& folder, std::string_view name) {
    return findInFolder(folder, name).has_value();
}

fs::path resolveInFolder(const fs::path& folder, std::string_view name) {
    if (auto found = findInFolder(folder, name)) return *found;
    return folder / fs::path(std::string(name));
}

}  // namespace shell
