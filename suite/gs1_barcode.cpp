#include "suite/gs1_barcode.h"

#include <stdexcept>

namespace suite {

namespace {

constexpr int kStartB = 104, kStartC = 105, kCodeB = 100, kCodeC = 99, kFnc1 = 102, kStop = 106;

// The bar and space widths of the 106 characters and of the stop.
constexpr const char* kPatterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

bool digit(char c) {
    return c >= '0' && c <= '9';
}

size_t digitsFrom(std::string_view s, size_t at) {
    size_t n = 0;
    while (at + n < s.size() && digit(s[at + n])) ++n;
    return n;
}

}  // namespace

bool validGln(std::string_view gln) {
    if (gln.size() != 13) return false;
    int sum = 0;
    for (size_t i = 0; i < 13; ++i) {
        if (!digit(gln[i])) return false;
        // From the right, the digits before the check digit weigh 3, 1, 3, …
        if (i < 12) sum += (gln[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - sum % 10) % 10 == gln[12] - '0';
}

bool gs1Characters(std::string_view text) {
    static constexpr std::string_view kAllowed =
        "!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    for (const char c : text)
        if (kAllowed.find(c) == std::string_view::npos) return false;
    return !text.empty();
}

std::vector<int> code128Values(std::string_view s) {
    std::vector<int> v;
    bool setC = digitsFrom(s, 0) >= 2;
    v.push_back(setC ? kStartC : kStartB);
    v.push_back(kFnc1);
    for (size_t at = 0; at < s.size();) {
        const char c = s[at];
        if (c == kGroupSeparator) {
            v.push_back(kFnc1);
            ++at;
            continue;
        }
        const size_t run = digitsFrom(s, at);
        if (setC) {
            if (run >= 2) {
                v.push_back((s[at] - '0') * 10 + (s[at + 1] - '0'));
                at += 2;
                continue;
            }
            v.push_back(kCodeB);
            setC = false;
            continue;
        }
        if (run >= 4) {
            if (run % 2 == 1) {
                v.push_back(c - 32);
                ++at;
            }
            v.push_back(kCodeC);
            setC = true;
            continue;
        }
        if (c < 32 || c > 126) throw std::invalid_argument("carácter fuera del código 128");
        v.push_back(c - 32);
        ++at;
    }
    long sum = v[0];
    for (size_t i = 1; i < v.size(); ++i) sum += long(v[i]) * long(i);
    v.push_back(int(sum % 103));
    v.push_back(kStop);
    return v;
}

std::string code128Widths(const std::vector<int>& values) {
    std::string out;
    for (const int x : values) out += kPatterns[x];
    return out;
}

}  // namespace suite
