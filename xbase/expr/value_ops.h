#pragma once
// The dialect's rules on values, shared by the evaluator, the built-in functions and the command
// language: string comparison in Windows-1252 order, SET EXACT OFF equality, rounding on the
// 15-significant-digit decimal form, STR/VAL, and dates as day/month/four-digit-year text.

#include <string>
#include <string_view>

#include "xbase/number.h"
#include "xbase/value.h"

namespace xbase::expr {

// The longest text an expression builds, in bytes (SPACE, REPLICATE, the PAD functions, STRTRAN,
// concatenation), checked before the work is done.
constexpr size_t kMaxTextBytes = 16 * 1024 * 1024;

// Three-way comparison of UTF-8 texts by their Windows-1252 bytes (a shorter text that is a
// prefix of the other sorts first). A character outside the code page sorts after every byte.
int compareText(std::string_view a, std::string_view b);

// `a = b` under SET EXACT OFF: the characters of `a` match those of `b` up to the end of `b`.
inline bool looseEquals(std::string_view a, std::string_view b) {
    return a.starts_with(b);
}

// `<`, `>`, `<=`, `>=` under SET EXACT OFF: like compareText, but `a` is cut to the length of
// `b` first, so "ABC" >= "AB" and not "ABC" > "AB".
int compareLoose(std::string_view a, std::string_view b);

// Characters (code points) of UTF-8 text, and the byte offset of the character at `index`
// (the text's size when past its end).
size_t charCount(std::string_view text);
size_t charOffset(std::string_view text, size_t index);
// Characters [first, first + count) of the text (0-based; clipped to the text).
std::string_view charSlice(std::string_view text, size_t first, size_t count);

// MOD(a, b) and a % b: the remainder with the sign of the divisor (b not 0).
double modulus(double a, double b);

// ROUND and the fixed-decimal text: the engine's number unit.
using xbase::formatFixed;
using xbase::roundHalfAway;

// STR(x, length, decimals): right-aligned in `length` characters; decimals are given up before
// the integer part, which when it does not fit gives `length` asterisks.
std::string strNumber(double x, int length = 10, int decimals = 0);

// VAL(text): leading blanks skipped, a sign, digits, a point and an exponent read as far as they
// go; nothing readable is 0.
double valNumber(std::string_view text);

// Dates as SET DATE DMY with the century on: "31/03/2015"; the empty date is "  /  /    ".
std::string dateToText(Date d);
// Reads "d/m/yyyy" (also with '-' or '.' between parts, two-digit years as 19xx/20xx);
// blank or invalid text gives the empty date.
Date textToDate(std::string_view text);
// DTOS: "yyyymmdd"; the empty date gives eight blanks.
std::string dateToKey(Date d);
bool validYmd(int year, int month, int day);

// A value as text for messages and TRANSFORM without a picture: numbers without padding,
// logicals .T./.F., dates by dateToText, null as .NULL.
std::string displayText(const Value& v);

// EMPTY(): blanks-only text, 0, the empty date or datetime, .F.; null is not empty.
bool isEmptyValue(const Value& v);

}  // namespace xbase::expr
