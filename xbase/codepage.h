#pragma once
// Windows-1252 on disk, UTF-8 in memory; and the upper/lower casing the system needs
// (ñ → Ñ, accented vowels), applied to UTF-8 text.

#include <string>
#include <string_view>

namespace xbase {

// Bytes of Windows-1252 to UTF-8. The five undefined bytes map to U+0081.. as in Windows.
std::string cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252. A character with no place in the code page becomes '?'.
std::string utf8ToCp1252(std::string_view text);

// Upper and lower case of UTF-8 text over the Latin-1 letters; other characters unchanged.
std::string upperText(std::string_view utf8);
std::string lowerText(std::string_view utf8);

// Upper case of Windows-1252 bytes (used for case-insensitive names and keys).
std::string upperCp1252(std::string_view bytes);

// Number of characters (code points) in UTF-8 text.
size_t utf8Length(std::string_view text);

// Case-insensitive comparison of names (ASCII and Latin-1 letters).
bool sameName(std::string_view a, std::string_view b);

// One code point of UTF-8 text at text[i], advancing i (an invalid byte reads as itself), and the
// Windows-1252 byte of a code point (-1 when it has none): for comparisons in code-page order.
char32_t decodeUtf8(std::string_view text, size_t& i);
int cp1252Byte(char32_t c);

}  // namespace xbase
