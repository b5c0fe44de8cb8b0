#pragma once
// Numbers in one place: the family's rounding (half away from zero on the value's
// 15-significant-digit decimal form, so 2.675 rounds to 2.68 and 0.285 * 100 to 29 although the
// nearest doubles lie just below the half), the text forms of numbers (fields, fixed decimals,
// amounts with thousands separators) and exact sums of money. The table engine, the expression
// language, the shell and the business layers all use these, so an amount is rounded alike
// wherever it is computed, shown or stored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

// The digits of |v| × 10^decimals rounded by the family's rule, without leading zeros ("0" for
// nothing); `decimals` may be negative (-3 rounds to thousands).
std::string roundedDigits(double v, int decimals);

// ROUND(x, d): the decimal nearest x rounded by the rule, as the double nearest that decimal.
// ROUND(1500, -3) is 2000. Infinite and NaN values pass through.
double roundHalfAway(double x, int decimals);

// x written with `decimals` digits after the point (none when 0 or negative), rounded by the
// rule; never "-0".
std::string formatFixed(double x, int decimals);

// An N or F field's bytes: `v` right-aligned in exactly `width` bytes with `decimals` places,
// rounded by the rule. False, leaving `out` untouched, when it does not fit (or is not finite).
bool formatNumber(double v, int width, int decimals, char* out);
// An N or F field's value from its bytes; blanks (and unreadable text) are 0.
double parseNumber(const char* p, size_t n);

// The C forms of numbers, whatever locale the program or a library has set (a Spanish locale
// writes and reads "1,5" through printf and strtod). `text` read as a decimal ("12", "-1.5",
// ".5", "1e5"), leading blanks and a '+' allowed; `used`, when given, receives how many
// characters were read (0 when none, and the value is then 0).
double parseDecimal(std::string_view text, size_t* used = nullptr);
// `v` as printf's "%.Ng" writes it in the C locale.
std::string formatGeneral(double v, int significant);

// An amount as the screens and reports show it: rounded by the rule to `decimals`, with a comma
// between thousands and a point before the decimals ("-1,234,567.89").
std::string formatAmount(double value, int decimals);
// The inverse, tolerant of missing separators and blanks; empty text is 0; nothing when the text
// is not a number.
std::optional<double> parseAmount(std::string_view text);

// Money as whole units of 10^-decimals (cents for 2): the amount rounded by the rule first, so
// an amount keeps at most its fifteen significant digits (9,999,999,999,999.99 to the cent).
int64_t toUnits(double amount, int decimals = 2);
double fromUnits(int64_t units, int decimals = 2);

// A running total of amounts that is exact to the unit however many are added: each amount is
// rounded to the total's decimals when added, and the sum is kept in whole units (exact while
// below 2^63 units; `value()` is the double nearest the total).
class AmountSum {
  public:
    explicit AmountSum(int decimals = 2) : decimals_(decimals) {}
    AmountSum& add(double amount) {
        units_ += toUnits(amount, decimals_);
        return *this;
    }
    AmountSum& operator+=(double amount) { return add(amount); }
    double value() const { return fromUnits(units_, decimals_); }
    int64_t units() const { return units_; }
    int decimals() const { return decimals_; }

  private:
    int decimals_;
    int64_t units_ = 0;
};

}  // namespace xbase
