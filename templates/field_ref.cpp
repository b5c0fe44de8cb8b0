#include "templates/field_ref.h"

#include <algorithm>
#include <cctype>

#include "xbase/table.h"

namespace templates {

int fieldIn(const xbase::Table& table, FieldRef field) {
    const auto& fields = table.fields();
    if (field.index >= 0 && static_cast<size_t>(field.index) < fields.size()) {
        const std::string& name = fields[static_cast<size_t>(field.index)].name;
        if (std::equal(name.begin(), name.end(), field.name.begin(), field.name.end(),
                       [](char a, char b) {
                           return std::toupper(static_cast<unsigned char>(a)) ==
                                  std::toupper(static_cast<unsigned char>(b));
                       }))
            return field.index;
    }
    return table.fieldIndex(field.name);
}

}  // namespace templates
