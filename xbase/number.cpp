#include "xbase/number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace xbase {
namespace {

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::string roundedDigits(double v, int decimals) {
    char buf[40];
    auto res =
        std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 14);
    *res.ptr = '\0';
    std::string mant;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') mant.push_back(*p);
    int exp10 = std::atoi(p + 1);
    // mant holds 15 digits d0 d1 … with the value d0.d1… × 10^exp10.
    long kept = static_cast<long>(exp10) + 1 + decimals;  // digits left of the cut
    if (kept < 0) return "0";
    std::string digits;
    if (kept >= static_cast<long>(mant.size())) {
        digits = mant + std::string(static_cast<size_t>(kept) - mant.size(), '0');
    } else {
        digits = mant.substr(0, static_cast<size_t>(kept));
        if (mant[static_cast<size_t>(kept)] >= '5') {
            int i = static_cast<int>(digits.size()) - 1;
            for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i)
                digits[static_cast<size_t>(i)] = '0';
            if (i < 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[static_cast<size_t>(i)];
        }
        if (digits.empty()) digits = "0";
    }
    size_t nz = digits.find_first_not_of('0');
    return nz == std::string::npos ? "0" : digits.substr(nz);
}

namespace {

// Renders the integer digits (value × 10^decimals) with the point and sign into out[width].
bool place(const char* digits, int n, bool negative, int width, int decimals, char* out) {
    char buf[1024];
    int len = 0;
    bool zero = (n == 1 && digits[0] == '0');
    if (negative && !zero) buf[len++] = '-';
    int intDigits = n - decimals;
    if (intDigits <= 0) {
        buf[len++] = '0';
        if (decimals > 0) buf[len++] = '.';
        for (int i = 0; i < -intDigits; ++i) buf[len++] = '0';
        for (int i = 0; i < n; ++i) buf[len++] = digits[i];
    } else {
        for (int i = 0; i < intDigits; ++i) buf[len++] = digits[i];
        if (decimals > 0) {
            buf[len++] = '.';
            for (int i = intDigits; i < n; ++i) buf[len++] = digits[i];
        }
    }
    const char* start = buf;
    if (len > width) {
        // "0.50" in a field of three is written ".50", as the family does.
        int zeroAt = (buf[0] == '-') ? 1 : 0;
        if (decimals > 0 && len - 1 <= width && buf[zeroAt] == '0' && buf[zeroAt + 1] == '.') {
            if (zeroAt == 1) {
                buf[1] = '-';
                start = buf + 1;
            } else {
                start = buf + 1;
            }
            --len;
        } else {
            return false;
        }
    }
    std::memset(out, ' ', static_cast<size_t>(width - len));
    std::memcpy(out + (width - len), start, static_cast<size_t>(len));
    return true;
}

// The common case written straight into the field from its right end: digits, the point after
// `decimals` of them, a leading zero, the sign. False when it does not fit as such.
bool placeFast(uint64_t r, bool negative, int width, int decimals, char* out) {
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    bool zero = r == 0;
    char digits[24];
    char* end = digits + sizeof digits;
    char* q = end;
    while (r >= 100) {
        q -= 2;
        std::memcpy(q, kPairs + 2 * (r % 100), 2);
        r /= 100;
    }
    if (r >= 10) {
        q -= 2;
        std::memcpy(q, kPairs + 2 * r, 2);
    } else {
        *--q = static_cast<char>('0' + r);
    }
    int n = static_cast<int>(end - q);
    while (n < decimals + 1) {
        *--q = '0';
        ++n;
    }
    bool sign = negative && !zero;
    int len = n + (decimals > 0 ? 1 : 0) + (sign ? 1 : 0);
    if (len > width) return false;
    char* p = out + (width - len);
    std::memset(out, ' ', static_cast<size_t>(width - len));
    if (sign) *p++ = '-';
    int intDigits = n - decimals;
    std::memcpy(p, q, static_cast<size_t>(intDigits));
    p += intDigits;
    if (decimals > 0) {
        *p++ = '.';
        std::memcpy(p, q + intDigits, static_cast<size_t>(decimals));
    }
    return true;
}

}  // namespace

bool formatNumber(double v, int width, int decimals, char* out) {
    if (!std::isfinite(v) || width <= 0 || width > 255 || decimals < 0 || decimals > 200)
        return false;
    bool negative = v < 0;
    if (decimals <= 15) {
        double scaled = std::fabs(v) * kPow10[decimals];
        double whole = std::floor(scaled);
        double frac = scaled - whole;
        // Away from a half the 15-digit form cannot round differently from the binary value.
        // Whole amounts up to 2^53 are exact in a double and are written exactly, all digits.
        if ((scaled < 1e15 && std::fabs(frac - 0.5) > scaled * 1e-14 + 1e-9) ||
            (scaled < 9007199254740992.0 && frac == 0)) {
            {
                auto r = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
                if (placeFast(r, negative, width, decimals, out)) return true;
                char digits[24];
                int n = 0;
                do {
                    digits[n++] = static_cast<char>('0' + r % 10);
                    r /= 10;
                } while (r);
                for (int i = 0; i < n / 2; ++i) std::swap(digits[i], digits[n - 1 - i]);
                return place(digits, n, negative, width, decimals, out);
            }
        }
    }
    std::string digits = roundedDigits(v, decimals);
    if (digits.size() > 300) return false;
    return place(digits.data(), static_cast<int>(digits.size()), negative, width, decimals, out);
}

double parseNumber(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    if (i == n) return 0;
    bool negative = false;
    if (p[i] == '-' || p[i] == '+') negative = p[i++] == '-';
    uint64_t mant = 0;
    int digits = 0, frac = 0;
    bool point = false;
    size_t j = i;
    for (; j < n; ++j) {
        char c = p[j];
        if (c >= '0' && c <= '9') {
            mant = mant * 10 + static_cast<uint64_t>(c - '0');
            if (mant) ++digits;
            if (point) ++frac;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    size_t k = j;
    while (k < n && (p[k] == ' ' || p[k] == '\0')) ++k;
    if (k == n && digits <= 15 && frac <= 22) {
        // Both operands are exact doubles, so the quotient is the correctly rounded value.
        double r = static_cast<double>(mant) / kPow10[frac];
        return negative ? -r : r;
    }
    // Rare forms (exponents, commas, very long digits): the C library's reading.
    std::string s(p, n);
    for (char& c : s)
        if (c == ',') c = '.';
    // This also reads "inf", "nan" or "1e999" out of a damaged field: no field holds those.
    size_t used = 0;
    double r = parseDecimal(s, &used);
    return (used == 0 || !std::isfinite(r)) ? 0 : r;
}

namespace {

// The rule by arithmetic, for the values where it cannot differ from the rule on the decimal
// text: |x| × 10^decimals is formed with one rounding, and the 15-digit form of x lies within
// half a unit of its fifteenth digit, so when the scaled value's fraction is farther from a half
// than both errors together (with a wide margin) the text would round the same way. Writes the
// whole number of units; false when the value must go through the text.
bool roundedUnits(double x, int decimals, uint64_t& units) {
    if (decimals < -15 || decimals > 15) return false;
    const double a = std::fabs(x);
    const double scaled = decimals >= 0 ? a * kPow10[decimals] : a / kPow10[-decimals];
    if (!(scaled < 1e15)) return false;
    const double whole = std::floor(scaled);
    const double frac = scaled - whole;
    if (std::fabs(frac - 0.5) > scaled * 1e-14 + 1e-9) {
        units = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
        return true;
    }
    // An exact half (2.5, 0.125 to two places) of at most fifteen digits is its own decimal
    // form, so the text rounds it away from zero.
    const double p = kPow10[decimals >= 0 ? decimals : -decimals];
    const bool exact = decimals >= 0 ? std::fma(a, p, -scaled) == 0 : std::fma(scaled, p, -a) == 0;
    if (frac == 0.5 && exact && scaled < 1e14) {
        units = static_cast<uint64_t>(whole) + 1;
        return true;
    }
    return false;
}

// The double nearest units × 10^-decimals: both operands are exact doubles (units below 2^53,
// powers of ten up to 10^22), so one division or product is correctly rounded, as the decimal
// text read back would be.
double unitsValue(uint64_t units, int decimals) {
    const auto u = static_cast<double>(units);
    return decimals >= 0 ? u / kPow10[decimals] : u * kPow10[-decimals];
}

}  // namespace

double roundHalfAway(double x, int decimals) {
    if (!std::isfinite(x) || x == 0) return x;
    if (uint64_t units; roundedUnits(x, decimals, units)) {
        if (units == 0) return 0;
        const double r = unitsValue(units, decimals);
        return x < 0 ? -r : r;
    }
    std::string digits = roundedDigits(x, decimals);
    if (digits == "0") return 0;
    // Built from decimal text so that the result is the double nearest the decimal.
    digits += "e" + std::to_string(-decimals);
    double r = parseDecimal(digits);
    return x < 0 ? -r : r;
}

std::string formatFixed(double x, int decimals) {
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(x)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%f", x);
        return buf;
    }
    std::string digits = roundedDigits(x, decimals);
    if (digits.size() <= static_cast<size_t>(decimals))
        digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    std::string out = (x < 0 && digits.find_first_not_of('0') != std::string::npos) ? "-" : "";
    out += digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    if (decimals > 0) out += "." + digits.substr(digits.size() - static_cast<size_t>(decimals));
    return out;
}

std::string formatAmount(double value, int decimals) {
    std::string fixed = formatFixed(value, decimals);
    bool negative = !fixed.empty() && fixed[0] == '-';
    if (negative) fixed.erase(0, 1);
    size_t point = fixed.find('.');
    std::string whole = fixed.substr(0, point);
    std::string out = negative ? "-" : "";
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    if (point != std::string::npos) out += fixed.substr(point);
    return out;
}

std::optional<double> parseAmount(std::string_view text) {
    std::string clean;
    for (char c : text)
        if (c != ',' && c != ' ') clean += c;
    if (clean.empty()) return 0.0;
    size_t used = 0;
    double v = parseDecimal(clean, &used);
    if (used != clean.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

int64_t toUnits(double amount, int decimals) {
    if (!std::isfinite(amount) || amount == 0) return 0;
    if (uint64_t units; roundedUnits(amount, decimals, units)) {
        const auto u = static_cast<int64_t>(units);
        return amount < 0 ? -u : u;
    }
    std::string digits = roundedDigits(amount, decimals);
    int64_t units = std::strtoll(digits.c_str(), nullptr, 10);
    return amount < 0 ? -units : units;
}

double fromUnits(int64_t units, int decimals) {
    if (units == 0) return 0;
    if (decimals >= -22 && decimals <= 22 && units > -(int64_t{1} << 53) &&
        units < (int64_t{1} << 53)) {
        const double r = unitsValue(static_cast<uint64_t>(units < 0 ? -units : units), decimals);
        return units < 0 ? -r : r;
    }
    // The double nearest the decimal, as the rounding gives it.
    std::string text = std::to_string(units) + "e" + std::to_string(-decimals);
    return parseDecimal(text);
}

double parseDecimal(std::string_view text, size_t* used) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    if (i < text.size() && text[i] == '+') ++i;
    double value = 0;
    auto res = std::from_chars(text.data() + i, text.data() + text.size(), value,
                               std::chars_format::general);
    bool read =
        res.ec != std::errc::invalid_argument && !(i > start && i < text.size() && text[i] == '-');
    if (res.ec == std::errc::result_out_of_range) {
        // Out of the double's range: what strtod gives, an infinity or zero of the right sign.
        bool negative = text[i] == '-';
        size_t e = std::string_view(text.data() + i, static_cast<size_t>(res.ptr - text.data()) - i)
                       .find_first_of("eE");
        bool tiny = e != std::string_view::npos && text[i + e + 1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
        if (negative) value = -value;
    }
    if (!read) value = 0;
    if (used) *used = read ? static_cast<size_t>(res.ptr - text.data()) : 0;
    return value;
}

std::string formatGeneral(double v, int significant) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, significant);
    return std::string(buf, res.ptr);
}

}  // namespace xbase
