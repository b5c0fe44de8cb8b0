#pragma once
// Stored passwords: a salted, slow one-way hash (Argon2id) of the password as the boxes give it,
// upper-cased and without leading and trailing blanks. A stored password is never decoded: the
// typed one is checked against the hash, and an empty stored text never matches.

#include <string>
#include <string_view>

namespace shell {

// Upper case (the letters the boxes turn, Spanish ones included) and trimmed of blanks.
std::string normalisePassword(std::string_view typed);
// The text `pass` stores for `typed`; a new salt every call.
std::string hashPassword(std::string_view typed);
// Whether `typed` is the password whose hash is `stored` (trailing blanks ignored).
bool passwordMatches(std::string_view typed, std::string_view stored);

// Upper case as the system's boxes turn letters, in UTF-8 (ñ → Ñ, á → Á).
std::string upperText(std::string_view text);
std::string trimText(std::string_view text);

}  // namespace shell
