// The number unit: one rounding rule behind ROUND, the field bytes and the amounts shown; exact
// money totals however many amounts with cents are added.

#include "xbase/number.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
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
