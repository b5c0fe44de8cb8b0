/*
 * Gives live record numbers, text reads and typed blank values for an open table, plus a table
 * lock tied to a scope.
 */
#include "register/table_rows.h"

#include "xbase/error.h"

namespace reg {

using xbase::Value;

std::vector<uint32_t> liveRows(xbase::Table& t) {
    std::vector<uint32_t> rows;
    t.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted()) rows.push_back(r.recno());
        // True keeps the scan going to the next record, deleted or not.
        return true;
    });
    return rows;
}

std::string textAt(xbase::Table& t, uint32_t recno, int field) {
    const Value v = t.get(recno, field);
    return v.isCharacter() ? v.str() : std::string();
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
        // A type not listed above, such as 'C', becomes empty text.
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
    // A throw here leaves the object unconstructed, so the destructor does not unlock a table that
    // was not locked.
    if (!t_.lockTable())
        throw xbase::Error(xbase::ErrorCode::Locked,
                           "La tabla " + t_.name() + " está bloqueada por otra estación");
}

TableLock::~TableLock() {
    t_.unlockTable();
}

}  // namespace reg
