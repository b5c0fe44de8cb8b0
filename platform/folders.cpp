#include "platform/folders.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "xbase/codepage.h"

namespace platform {

namespace fs = std::filesystem;

Folders Folders::ofRunningProgram(std::string_view dataName) {
    Folders f;
    f.program = fs::path(QCoreApplication::applicationDirPath().toStdString());
    f.data = resolveInFolder(f.program, dataName);
    return f;
}

std::optional<fs::path> findInFolder(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::path exact = folder / fs::path(std::string(name));
    if (fs::exists(exact, ec)) return exact;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (xbase::sameName(entry.path().filename().string(), name)) return entry.path();
    }
    return std::nullopt;
}

fs::path resolveInFolder(const fs::path& folder, std::string_view name) {
    if (auto found = findInFolder(folder, name)) return *found;
    return folder / fs::path(std::string(name));
}

namespace {

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative match with backtracking to the last '*'.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<fs::path> listMatching(const fs::path& folder, std::string_view pattern) {
    std::vector<fs::path> out;
    const std::string upperPattern = xbase::upperText(pattern);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (wildcardMatch(upperPattern, xbase::upperText(entry.path().filename().string())))
            out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void replaceFile(const fs::path& path, std::string_view bytes) {
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        throw std::runtime_error("No se pudo escribir " + path.string() + ": " +
                                 file.errorString().toStdString());
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("No se pudo leer " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace platform
