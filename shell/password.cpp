#include "shell/password.h"

#include <sodium.h>

#include <stdexcept>

namespace shell {

namespace {

void needSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("no se pudo iniciar la biblioteca de cifrado");
}

}  // namespace

std::string trimText(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::string upperText(std::string_view text) {
    // ASCII letters and the Latin-1 letters of Spanish text (two-byte UTF-8 starting C3).
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 32);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            auto d = static_cast<unsigned char>(out[i + 1]);
            // U+00E0..U+00FE less the division sign U+00F7 map 0x20 lower.
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 0x20);
            ++i;
        }
    }
    return out;
}

std::string normalisePassword(std::string_view typed) {
    return upperText(trimText(typed));
}

std::string hashPassword(std::string_view typed) {
    needSodium();
    std::string password = normalisePassword(typed);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("sin memoria para cifrar la contraseña");
    return out;
}

bool passwordMatches(std::string_view typed, std::string_view stored) {
    needSodium();
    std::string hash(stored.substr(0, stored.find_last_not_of(' ') + 1));
    if (stored.find_last_not_of(' ') == std::string_view::npos) return false;
    std::string password = normalisePassword(typed);
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace shell
