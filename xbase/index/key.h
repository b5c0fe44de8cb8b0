#pragma once
// Index keys: the bytes a tag stores for a row, compared with memcmp. Character keys are the
// Windows-1252 bytes padded with blanks; numeric and date keys are the family's order-preserving
// 8-byte form of a double (a date is its Julian day number).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/field.h"
#include "xbase/value.h"

namespace xbase {
class Table;
}

namespace xbase::index {

constexpr int kMaxKeyLength = 240;  // two keys must fit a 512-byte leaf

// A compiled key expression: the key type ('C', 'N' or 'D'), its length and the function that
// writes the key of a raw record (deleted flag first) into `out` (length bytes).
// `reads`, when known, are the record's byte ranges (offset, length) the key is made of: a row
// whose change leaves them alone keeps its key.
struct KeySpec {
    char type = 'C';
    int length = 0;
    std::function<void(const char* record, char* out)> eval;
    std::optional<std::vector<std::pair<uint32_t, uint32_t>>> reads;
};

void encodeNumber(double v, char* out);  // 8 bytes
double decodeNumber(const char* in);

// The key bytes a seek looks for. Exact: padded to the key length; prefix: the bytes given
// (character keys only; other types seek exactly). Null when the value cannot be a key of
// this type.
std::optional<std::string> seekKey(const Value& v, char type, int length, bool prefix);

// Parses the key expressions the engine understands on its own: a field, UPPER(field),
// DTOS(field), STR(field[,len[,dec]]), and character terms joined with '+'. Throws
// Error(Invalid) for anything else.
KeySpec compileBuiltinKey(const FieldList& fields, std::string_view expr, bool withStr = true);

// Any expression of the expression language over the table's fields: its type and length are
// those of its value on a blank row (a character key is that long, cut or padded with blanks).
// Throws Error(Invalid) for an expression that does not compile or gives no key type.
KeySpec compileExpressionKey(const Table& table, const std::string& expr);

// The seam through which the expression language supplies any key expression. The compiler
// returns null for an expression it leaves to the built-in parser.
using KeyCompiler = std::function<std::optional<KeySpec>(
    const Table* table, const FieldList& fields, const std::string& expr)>;
void setKeyCompiler(KeyCompiler compiler);

// The registered compiler first, then the built-in parser, then (given a table) the expression
// language.
KeySpec compileKey(const Table* table, const FieldList& fields, const std::string& expr);

}  // namespace xbase::index
