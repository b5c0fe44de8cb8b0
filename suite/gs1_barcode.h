#pragma once
// GS1-128 symbols for the bar-code receipt sheet: the element string of application identifiers
// encoded as Code 128 (FNC1 after the start character, code set C for pairs of digits, B for the
// rest, FNC1 after each variable-length field but the last), and the widths of its bars and
// spaces in modules.

#include <string>
#include <string_view>
#include <vector>

namespace suite {

// A GS1 location number: thirteen digits whose last is the check digit of the other twelve.
bool validGln(std::string_view gln);
// Every character lies in the GS1 set of 82 characters for alphanumeric fields.
bool gs1Characters(std::string_view text);

// The element string with '\x1d' (GS) where a variable-length field ends before another field,
// as a scanner reports it.
inline constexpr char kGroupSeparator = '\x1d';

// The symbol's values: start, FNC1, the data, the check value and the stop.
std::vector<int> code128Values(std::string_view elementString);
// The widths (1 to 4 modules), bar first, of the symbol of those values: six a character, seven
// for the stop.
std::string code128Widths(const std::vector<int>& values);

}  // namespace suite
