// The number unit: one rounding rule behind ROUND, the field bytes and the amounts shown; exact
// money totals however many amounts with cents are added.

#include "xbase/number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace xbase {
namespace {

TEST(Number, OneRuleForRoundingTheFieldsAndTheShownAmounts) {
    struct Case {
        double x;
        int decimals;
        double rounded;
        const char* field;  // N(10, decimals), or N(10) for negative decimals
        const char* shown;
    };
    const Case cases[] = {
        {2.675, 2, 2.68, "      2.68", "2.68"},  // the double lies below the half
        {1.005, 2, 1.01, "      1.01", "1.01"},
        {0.285 * 100, 0, 29, "        29", "29"},
        {-2.5, 0, -3, "        -3", "-3"},
        {-0.004, 2, 0, "      0.00", "0.00"},  // no "-0.00"
        {1234567.125, 2, 1234567.13, "1234567.13", "1,234,567.13"},
        {-1234.5, 2, -1234.5, "  -1234.50", "-1,234.50"},
        {1500, -3, 2000, "      2000", "2,000"},
        {1499.99, -3, 1000, "      1000", "1,000"},
        {499.99, -3, 0, "         0", "0"},
        {999999.5, 0, 1000000, "   1000000", "1,000,000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundHalfAway(c.x, c.decimals), c.rounded) << c.x << " " << c.decimals;
        if (c.decimals < 0) {
            EXPECT_EQ(formatAmount(c.rounded, 0), c.shown) << c.x;
            continue;
        }
        char out[10];
        ASSERT_TRUE(formatNumber(c.x, 10, c.decimals, out)) << c.x;
        EXPECT_EQ(std::string(out, 10), c.field) << c.x;
        EXPECT_EQ(formatAmount(c.x, c.decimals), c.shown) << c.x;
    }
    EXPECT_EQ(formatFixed(2.675, 2), "2.68");
    EXPECT_EQ(formatFixed(0.5, 0), "1");
    EXPECT_EQ(formatFixed(0.05, 3), "0.050");
    EXPECT_EQ(formatFixed(-0.0001, 2), "0.00");
}

TEST(Number, AmountsReadBackFromTheirShownForm) {
    EXPECT_EQ(parseAmount("1,234,567.89"), 1234567.89);
    EXPECT_EQ(parseAmount(" -1,234.5 "), -1234.5);
    EXPECT_EQ(parseAmount(""), 0.0);
    EXPECT_EQ(parseAmount("12a"), std::nullopt);
    EXPECT_EQ(parseAmount("1e999"), std::nullopt);
}

TEST(Number, SumsOfManyAmountsWithCentsAreExactToTheCent) {
    // A day of a large municipality: amounts from 0.01 to 9,999,999.99, the exact total kept in
    // whole cents beside them.
    std::mt19937_64 random(20260131);
    std::uniform_int_distribution<int64_t> cents(1, 999999999);
    AmountSum sum;
    double plain = 0;
    int64_t exact = 0;
    for (int i = 0; i < 200000; ++i) {
        int64_t c = cents(random);
        if (i % 7 == 0) c = -c;  // discounts and reversals
        exact += c;
        double amount = static_cast<double>(c) / 100;
        sum += amount;
        plain += amount;
    }
    EXPECT_EQ(sum.units(), exact);
    EXPECT_EQ(sum.value(), fromUnits(exact));
    EXPECT_EQ(formatFixed(sum.value(), 2), formatFixed(static_cast<double>(exact) / 100, 2));
    // What a plain running double gives is off by more than the half cent it cannot afford.
    EXPECT_NE(toUnits(plain), exact);

    // The classic ones: a thousand times ten cents, and a tenth plus a fifth.
    AmountSum dimes;
    for (int i = 0; i < 1000000; ++i) dimes += 0.1;
    EXPECT_EQ(dimes.units(), 10000000);
    EXPECT_EQ(dimes.value(), 100000.0);
    EXPECT_EQ(AmountSum().add(0.1).add(0.2).value(), 0.3);
}

TEST(Number, AmountsBecomeUnitsByTheSameRule) {
    EXPECT_EQ(toUnits(2.675), 268);
    EXPECT_EQ(toUnits(-2.675), -268);
    EXPECT_EQ(toUnits(0.005), 1);
    EXPECT_EQ(toUnits(0.0049), 0);
    EXPECT_EQ(toUnits(1234.5, 0), 1235);
    EXPECT_EQ(toUnits(1500, -3), 2);  // in thousands
    EXPECT_EQ(fromUnits(29), 0.29);
    EXPECT_EQ(fromUnits(2, -3), 2000);
    // An amount keeps its fifteen significant digits, no more: the rule reads no further.
    EXPECT_EQ(toUnits(9999999999999.99), 999999999999999);
    EXPECT_EQ(toUnits(90071992547409.91), 9007199254740990);
    AmountSum thousands(-3);
    thousands.add(1499).add(1500);
    EXPECT_EQ(thousands.value(), 3000);
}

// The rule as the decimal text gives it: the 15-digit form cut and rounded as digits, read back.
double roundedByText(double x, int decimals) {
    if (!std::isfinite(x) || x == 0) return x;
    const std::string digits = roundedDigits(x, decimals);
    if (digits == "0") return 0;
    const double r = parseDecimal(digits + "e" + std::to_string(-decimals));
    return x < 0 ? -r : r;
}

// Same bits, so that a zero's sign counts too.
::testing::AssertionResult sameAsText(double x, int decimals) {
    const double got = roundHalfAway(x, decimals), want = roundedByText(x, decimals);
    if (std::memcmp(&got, &want, sizeof got) == 0) return ::testing::AssertionSuccess();
    char buf[160];
    std::snprintf(buf, sizeof buf, "ROUND(%.17g, %d): %.17g, the text gives %.17g", x, decimals,
                  got, want);
    return ::testing::AssertionFailure() << buf;
}

TEST(Number, RoundingByArithmeticGivesWhatTheTextGivesInTheHardCases) {
    // Halves at every position, as written and one step either side of the double.
    for (int digits = 1; digits <= 17; ++digits) {
        for (int point = 0; point <= digits + 3; ++point) {
            // 1…15 then a 5: 0.125, 12.5, 1234567890123.45, 0.00000000000000125 …
            std::string text;
            for (int i = 0; i < digits - 1; ++i) text += char('1' + i % 9);
            text += '5';
            const double v = parseDecimal(text + "e-" + std::to_string(point));
            for (double x : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)})
                for (int d = -3; d <= 4; ++d)
                    for (int cut : {d, point - 1, point})
                        for (double s : {x, -x}) EXPECT_TRUE(sameAsText(s, cut)) << text;
        }
    }
    const double hard[] = {2.675,
                           1.005,
                           0.285 * 100,
                           1.0 / 3,
                           2.5,
                           0.5,
                           1.5e-10,
                           0.045,
                           1234.565,
                           8.345,
                           9.995,
                           99999.995,
                           1e15 - 0.5,
                           4503599627370495.5,
                           1e14,
                           999999999999999.4,
                           123456789012345.67,
                           0.1 + 0.2,
                           5e-324,
                           1e-300,
                           1e300,
                           7.0000000000000005,
                           2.4999999999999996,
                           1e22,
                           1e23,
                           65.5 * 3,
                           1234567.125};
    for (double x : hard)
        for (int d = -3; d <= 17; ++d)
            for (double s : {x, -x}) EXPECT_TRUE(sameAsText(s, d));
    EXPECT_TRUE(sameAsText(1e20, -20));
    EXPECT_TRUE(sameAsText(123.456, 200));
}

TEST(Number, RoundingByArithmeticAgreesWithTheTextOverTenMillionValues) {
    std::mt19937_64 random(20261228);
    std::uniform_int_distribution<int> kind(0, 3), decimals(-3, 4), point(0, 17), width(1, 17);
    std::uniform_int_distribution<uint64_t> bits;
    int failures = 0;
    for (int i = 0; i < 10000000 && failures < 20; ++i) {
        double x;
        int d = decimals(random);
        switch (kind(random)) {
            case 0: {  // a decimal of up to 17 digits, often ending in 5
                const uint64_t m = bits(random) % 100000000000000000ULL;
                const int w = width(random);
                uint64_t scale = 1;
                for (int k = 0; k < w; ++k) scale *= 10;
                uint64_t digits = m % scale;
                if (random() % 2) digits = digits / 10 * 10 + 5;
                const int p = point(random);
                x = parseDecimal(std::to_string(digits) + "e-" + std::to_string(p));
                if (random() % 2) d = p - 1;
                if (random() % 3 == 0) x = std::nextafter(x, random() % 2 ? 0.0 : 1e300);
                break;
            }
            case 1: {  // cents and rates multiplied, as the liquidation does
                const double base = static_cast<double>(bits(random) % 10000000000ULL) / 100;
                const double rate = static_cast<double>(bits(random) % 100000) / 100000;
                x = base * rate;
                d = static_cast<int>(random() % 3);
                break;
            }
            case 2: {  // an amount divided into instalments
                const double amount = static_cast<double>(bits(random) % 100000000000ULL) / 100;
                x = amount / static_cast<double>(1 + random() % 12);
                break;
            }
            default: {  // any finite double of a useful size
                const uint64_t b = bits(random);
                std::memcpy(&x, &b, sizeof x);
                if (!std::isfinite(x) || std::fabs(x) > 1e25 || std::fabs(x) < 1e-25) x = 0.5;
                break;
            }
        }
        if (random() % 2) x = -x;
        if (!sameAsText(x, d)) {
            ADD_FAILURE() << sameAsText(x, d).message();
            ++failures;
        }
        if (i % 4 != 0) continue;  // units both ways on a quarter of them
        if (toUnits(x, d) !=
            (x == 0 ? 0
                    : (x < 0 ? -1 : 1) * std::strtoll(roundedDigits(x, d).c_str(), nullptr, 10)))
            if (std::fabs(x) * std::pow(10.0, d) < 9e18) {
                ADD_FAILURE() << "toUnits(" << x << ", " << d << ")";
                ++failures;
            }
        const int64_t units =
            static_cast<int64_t>(bits(random) % 10000000000000000ULL) * (random() % 2 ? 1 : -1);
        if (fromUnits(units, d) != parseDecimal(std::to_string(units) + "e" + std::to_string(-d))) {
            ADD_FAILURE() << "fromUnits(" << units << ", " << d << ")";
            ++failures;
        }
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace xbase

namespace xbase {
namespace {

// A Spanish locale writes and reads "1,5" through printf and strtod; the engine's numbers must
// not follow it, or fields would store and read wrong values under such a program.
TEST(Number, TheCFormsHoldUnderACommaDecimalLocale) {
    const char* names[] = {"es_CO.UTF-8", "es_ES.UTF-8", "de_DE.UTF-8"};
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    bool set = false;
    for (const char* n : names)
        if (std::setlocale(LC_NUMERIC, n)) {
            set = true;
            break;
        }
    if (!set) GTEST_SKIP() << "no comma-decimal locale installed";
    char field[12];
    ASSERT_TRUE(formatNumber(1234.565, 10, 2, field));
    const std::string written(field, 10);
    const double read = parseNumber("  1.5e3", 7);
    const double rounded = roundHalfAway(2.675, 2);
    const std::string fixed = formatFixed(1234.5, 2);
    const auto amount = parseAmount("1,234.56");
    const std::string general = formatGeneral(0.1, 15);
    size_t used = 0;
    const double partial = parseDecimal("+2.25xyz", &used);
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(written, "   1234.57");
    EXPECT_EQ(read, 1500);
    EXPECT_EQ(rounded, 2.68);
    EXPECT_EQ(fixed, "1234.50");
    ASSERT_TRUE(amount.has_value());
    EXPECT_EQ(*amount, 1234.56);
    EXPECT_EQ(general, "0.1");
    EXPECT_EQ(partial, 2.25);
    EXPECT_EQ(used, 5u);
}

TEST(Number, ParseDecimalReadsTheCFormAndSaysHowMuch) {
    struct Case {
        const char* text;
        double value;
        size_t used;
    } cases[] = {
        {"12", 12, 2}, {"-1.5", -1.5, 4}, {".5", 0.5, 2}, {"  1e5", 1e5, 5},  {"+3", 3, 2},
        {"abc", 0, 0}, {"", 0, 0},        {"+-3", 0, 0},  {"7.25 ", 7.25, 4}, {"1e", 1, 1},
    };
    for (const auto& c : cases) {
        size_t used = 99;
        EXPECT_EQ(parseDecimal(c.text, &used), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
    size_t used = 0;
    EXPECT_TRUE(std::isinf(parseDecimal("1e999", &used)));
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(parseDecimal("1e-999"), 0.0);
}

}  // namespace
}  // namespace xbase
