#include "shell/password.h"

#include <sodium.h>

#include <stdexcept>

#include "xbase/codepage.h"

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
    return xbase::upperText(text);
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
