#include "xbase/expr/value_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "xbase/codepage.h"

namespace xbase::expr {
namespace {

// Order key of the character at s[i]: its Windows-1252 byte, or past every byte when it has none.
int orderKey(std::string_view s, size_t& i) {
    char32_t c = decodeUtf8(s, i);
    int b = cp1252Byte(c);
    return b >= 0 ? b : 0x100 + static_cast<int>(c);
}

// Shared walk of compareText and compareLoose; `loose` stops at the end of b.
int compareWalk(std::string_view a, std::string_view b, bool loose) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[j]);
        if (x < 0x80 && y < 0x80) {
            if (x != y) return x < y ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        int kx = orderKey(a, i);
        int ky = orderKey(b, j);
        if (kx != ky) return kx < ky ? -1 : 1;
    }
    if (j < b.size()) return -1;
    if (i < a.size()) return loose ? 0 : 1;
    return 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

int compareText(std::string_view a, std::string_view b) {
    return compareWalk(a, b, false);
}
int compareLoose(std::string_view a, std::string_view b) {
    return compareWalk(a, b, true);
}

size_t charCount(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

size_t charOffset(std::string_view text, size_t index) {
    size_t i = 0;
    while (i < text.size() && index > 0) {
        decodeUtf8(text, i);
        --index;
    }
    return i;
}

std::string_view charSlice(std::string_view text, size_t first, size_t count) {
    size_t from = charOffset(text, first);
    std::string_view rest = text.substr(from);
    return rest.substr(0, charOffset(rest, count));
}

double modulus(double a, double b) {
    double m = std::fmod(a, b);
    if (m != 0 && ((m < 0) != (b < 0))) m += b;
    return m;
}

std::string strNumber(double x, int length, int decimals) {
    if (length <= 0) return {};
    if (length > 255) length = 255;
    // The dialect keeps at most 18 decimals, and no more than the length can show.
    decimals = std::clamp(decimals, 0, std::min(length, 18));
    std::string s = formatFixed(x, decimals);
    while (static_cast<int>(s.size()) > length && decimals > 0) s = formatFixed(x, --decimals);
    if (static_cast<int>(s.size()) > length) return std::string(length, '*');
    return std::string(length - s.size(), ' ') + s;
}

double valNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
            i = k;
        }
    }
    std::string part(text.substr(start, i - start));
    return parseDecimal(part);
}

bool validYmd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return day <= last;
}

std::string dateToText(Date d) {
    if (d.empty()) return "  /  /    ";
    int y, m, dd;
    d.toYmd(y, m, dd);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", dd, m, y);
    return buf;
}

Date textToDate(std::string_view text) {
    int parts[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    int n = 0;
    bool any = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            if (n > 2 || lengths[n] >= 4) return {};
            parts[n] = parts[n] * 10 + (c - '0');
            ++lengths[n];
            any = true;
        } else if (c == '/' || c == '-' || c == '.') {
            if (++n > 2) return {};
        } else if (!isBlank(c)) {
            return {};
        }
    }
    if (!any || n != 2 || lengths[0] == 0 || lengths[1] == 0 || lengths[2] == 0) return {};
    int year = parts[2];
    if (lengths[2] <= 2) year += 1900;
    if (!validYmd(year, parts[1], parts[0])) return {};
    return Date::fromYmd(year, parts[1], parts[0]);
}

std::string dateToKey(Date d) {
    if (d.empty()) return std::string(8, ' ');
    int y, m, dd;
    d.toYmd(y, m, dd);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, dd);
    return buf;
}

std::string displayText(const Value& v) {
    switch (v.type()) {
        case ValueType::Null:
            return ".NULL.";
        case ValueType::Character:
            return v.str();
        case ValueType::Logical:
            return v.logical() ? ".T." : ".F.";
        case ValueType::Date:
            return dateToText(v.date());
        case ValueType::DateTime: {
            DateTime t = v.dateTime();
            if (t.empty()) return "  /  /       :  :  ";
            char buf[16];
            int s = t.msec / 1000;
            std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
            return dateToText(Date{t.jdn}) + buf;
        }
        case ValueType::Numeric: {
            double x = v.num();
            std::string s = formatGeneral(x, 15);
            if (s.find('e') != std::string::npos && std::fabs(x) < 1e18) s = formatFixed(x, 0);
            return s == "-0" ? "0" : s;
        }
    }
    return {};
}

bool isEmptyValue(const Value& v) {
    switch (v.type()) {
        case ValueType::Null:
            return false;
        case ValueType::Character:
            for (char c : v.str())
                if (!isBlank(c)) return false;
            return true;
        case ValueType::Numeric:
            return v.num() == 0;
        case ValueType::Date:
            return v.date().empty();
        case ValueType::DateTime:
            return v.dateTime().empty();
        case ValueType::Logical:
            return !v.logical();
    }
    return false;
}

}  // namespace xbase::expr
