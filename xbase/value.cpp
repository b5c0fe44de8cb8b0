/*
 * Converts dates between day numbers and year, month and day, and maps a value's type to its
 * letter; the single-part getters all go through toYmd.
 */
#include "xbase/value.h"

#include <algorithm>
#include <cstdint>

namespace xbase {

// Julian day number conversions for the proleptic Gregorian calendar (Fliegel & Van Flandern).
Date Date::fromYmd(int y, int m, int d) {
    // January and February count as months 10 and 11 of the previous year, so a leap day ends its
    // year; 1 March 2000 gives a=0, yy=6800, mm=0 and day number 2451605.
    int a = (14 - m) / 12;
    int yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    return Date{d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045};
}

void Date::toYmd(int& y, int& m, int& d) const {
    // The empty date yields 0 for all three parts, hence from year(), month() and day() too.
    if (jdn == 0) {
        y = m = d = 0;
        return;
    }
    // In 64 bits: a day number read from a damaged or retyped field may be anything.
    int64_t a = int64_t(jdn) + 32044;
    int64_t b = (4 * a + 3) / 146097;
    int64_t c = a - 146097 * b / 4;
    int64_t dd = (4 * c + 3) / 1461;
    int64_t e = c - 1461 * dd / 4;
    int64_t mm = (5 * e + 2) / 153;
    d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    // Month 0 is March; mm=10 becomes 1, January, and the year below gains one.
    m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    int64_t year = 100 * b + dd - 4800 + mm / 10;
    y = static_cast<int>(std::clamp<int64_t>(year, -99999999, 99999999));
}

int Date::year() const {
    int y, m, d;
    toYmd(y, m, d);
    return y;
}
int Date::month() const {
    int y, m, d;
    toYmd(y, m, d);
    return m;
}
int Date::day() const {
    int y, m, d;
    toYmd(y, m, d);
    return d;
}

char Value::typeLetter() const {
    // type() casts the variant's index, so ValueType must keep the order of the variant's
    // alternatives.
    switch (type()) {
        case ValueType::Null:
            return 'X';
        case ValueType::Character:
            return 'C';
        case ValueType::Numeric:
            return 'N';
        case ValueType::Date:
            return 'D';
        case ValueType::DateTime:
            return 'T';
        case ValueType::Logical:
            return 'L';
    }
    return 'U';
}

}  // namespace xbase
