#include "templates/table_access.h"

#include "xbase/codepage.h"
#include "xbase/error.h"

namespace templates {

namespace fs = std::filesystem;
using xbase::Value;

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

std::string trimmedRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string textAt(xbase::Table& t, uint32_t recno, FieldRef f) {
    const int i = fieldIn(t, f);
    if (i < 0) return {};
    const Value v = t.get(recno, i);
    return v.isCharacter() ? v.str() : std::string();
}

std::string trimmedAt(xbase::Table& t, uint32_t recno, FieldRef f) {
    return trimmedRight(textAt(t, recno, f));
}

double numberAt(xbase::Table& t, uint32_t recno, FieldRef f) {
    const int i = fieldIn(t, f);
    if (i < 0) return 0;
    const Value v = t.get(recno, i);
    return v.isNumeric() ? v.num() : 0;
}

bool logicalAt(xbase::Table& t, uint32_t recno, FieldRef f) {
    const int i = fieldIn(t, f);
    if (i < 0) return false;
    const Value v = t.get(recno, i);
    return v.isLogical() && v.logical();
}

std::string trimmedAt(const xbase::RecordRef& r, int field) {
    if (field < 0) return {};
    const Value v = r.value(field);
    return v.isCharacter() ? trimmedRight(v.str()) : std::string();
}

std::string strippedAt(const xbase::RecordRef& r, int field) {
    return field < 0 ? std::string() : trimmed(r.text(field));
}

double numberAt(const xbase::RecordRef& r, int field) {
    return field < 0 ? 0.0 : r.number(field);
}

bool logicalAt(const xbase::RecordRef& r, int field) {
    if (field < 0) return false;
    const Value v = r.value(field);
    return v.isLogical() && v.logical();
}

std::optional<fs::path> findTable(const fs::path& folder, std::string_view name) {
    const std::string file = std::string(name) + ".DBF";
    std::error_code ec;
    if (fs::exists(folder / file, ec)) return folder / file;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (xbase::sameName(entry.path().filename().string(), file)) return entry.path();
    return std::nullopt;
}

std::unique_ptr<xbase::Table> openTable(const fs::path& folder, std::string_view name,
                                        xbase::OpenMode mode, xbase::LockPolicy policy) {
    auto file = findTable(folder, name);
    return xbase::Table::open(file ? *file : folder / (std::string(name) + ".DBF"), mode,
                              std::move(policy));
}

std::unique_ptr<xbase::Table> openIfPresent(const fs::path& folder, std::string_view name) {
    auto file = findTable(folder, name);
    if (!file) return nullptr;
    return xbase::Table::open(*file, xbase::OpenMode::Shared);
}

std::unique_ptr<xbase::Table> openShared(const fs::path& folder, std::string_view name) {
    auto t = openIfPresent(folder, name);
    if (!t)
        throw xbase::Error(xbase::ErrorCode::NotFound,
                           "No se encuentra la tabla " + std::string(name));
    return t;
}

}  // namespace templates
