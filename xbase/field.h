#pragma once
// A field descriptor of a DBF table, in the table's field order (the order is part of the format).

#include <cstdint>
#include <string>
#include <vector>

namespace xbase {

struct FieldDef {
    std::string name;     // at most 10 characters, stored upper-case; matched ignoring case
    char type = 'C';      // C N F L D M I Y T B
    int width = 10;       // bytes in the record (L 1, D 8, M 10 or 4, I 4, Y 8, T 8, B 8)
    int decimals = 0;     // N and F (and B in some writers)
    uint8_t flags = 0;    // 0x01 system, 0x02 nullable, 0x04 binary
    uint32_t offset = 0;  // position in the record, after the deleted flag (set by the engine)

    friend bool operator==(const FieldDef& a, const FieldDef& b) {
        return a.name == b.name && a.type == b.type && a.width == b.width &&
               a.decimals == b.decimals;
    }
};

using FieldList = std::vector<FieldDef>;

// A field with the width the family gives to fixed-size types (D 8, L 1, I 4, Y 8, T 8, B 8, M 4
// in 0x30 tables and 10 in dBASE III tables).
FieldDef makeField(std::string name, char type, int width = 0, int decimals = 0);

}  // namespace xbase
