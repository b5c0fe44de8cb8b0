#include "register/table_rows.h"

#include "platform/folders.h"
#include "xbase/error.h"

namespace reg {

namespace fs = std::filesystem;
using xbase::Value;

std::unique_ptr<xbase::Table> openIfPresent(const fs::path& folder, std::string_view name) {
    auto file = platform::findInFolder(folder, std::string(name) + ".DBF");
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

std::vector<uint32_t> liveRows(xbase::Table& t) {
    std::vector<uint32_t> rows;
    t.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted()) rows.push_back(r.recno());
        return true;
    });
    return rows;
}

std::string textAt(xbase::Table& t, uint32_t recno, templates::FieldRef f) {
    const int i = templates::fieldIn(t, f);
    if (i < 0) return {};
    const Value v = t.get(recno, i);
    return v.isCharacter() ? v.str() : std::string();
}

std::string textAt(xbase::Table& t, uint32_t recno, int field) {
    const Value v = t.get(recno, field);
    return v.isCharacter() ? v.str() : std::string();
}

double numberAt(xbase::Table& t, uint32_t recno, templates::FieldRef f) {
    const int i = templates::fieldIn(t, f);
    if (i < 0) return 0;
    const Value v = t.get(recno, i);
    return v.isNumeric() ? v.num() : 0;
}

bool logicalAt(xbase::Table& t, uint32_t recno, templates::FieldRef f) {
    const int i = templates::fieldIn(t, f);
    if (i < 0) return false;
    const Value v = t.get(recno, i);
    return v.isLogical() && v.logical();
}

Value blankValue(const xbase::FieldDef& f) {
    switch (f.type) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B':
            return Value(0.0);
        case 'L':
            return Value(false);
        case 'D':
            return Value(xbase::Date{});
        default:
            return Value(std::string());
    }
}

std::vector<Value> blankRow(const xbase::Table& t) {
    std::vector<Value> row;
    for (const auto& f : t.fields()) row.push_back(blankValue(f));
    return row;
}

TableLock::TableLock(xbase::Table& t) : t_(t) {
    if (!t_.lockTable())
        throw xbase::Error(xbase::ErrorCode::Locked,
                           "La tabla " + t_.name() + " está bloqueada por otra estación");
}

TableLock::~TableLock() {
    t_.unlockTable();
}

}  // namespace reg
