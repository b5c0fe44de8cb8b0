#include "xbase/field.h"

#include "xbase/codepage.h"
#include "xbase/dbf_codec.h"

namespace xbase {

FieldDef makeField(std::string name, char type, int width, int decimals) {
    FieldDef f;
    f.name = upperText(name);
    f.type = static_cast<char>(type >= 'a' && type <= 'z' ? type - 'a' + 'A' : type);
    f.decimals = f.type == 'Y' ? 4 : decimals;
    if (int fixed = fixedFieldWidth(f.type))
        f.width = fixed;
    else if (f.type == 'M')
        f.width = width;  // 0: the table's version chooses (4 in 0x30 tables, 10 in dBASE III)
    else
        f.width = width > 0 ? width : 10;
    return f;
}

}  // namespace xbase
