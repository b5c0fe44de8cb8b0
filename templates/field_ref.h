#pragma once
// A field of one of the system's own tables, as its template defines it: the position in the
// template and the name. The constants for every table are generated from the definitions at
// build time (`templates/tables.h`), so code that knows a field names it by constant and a
// misspelt name does not compile. A FieldRef reads as the field's name wherever a name is asked
// for; `fieldIn` finds it in an open table, at its template position when the table has it there
// (a table brought up to its template), else by name.

#include <string_view>

namespace xbase {
class Table;
}

namespace templates {

struct FieldRef {
    int index;
    std::string_view name;
    constexpr operator std::string_view() const { return name; }
};

// The field's position in `table`; -1 when the table lacks it.
int fieldIn(const xbase::Table& table, FieldRef field);

}  // namespace templates
