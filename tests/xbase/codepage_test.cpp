#include <gtest/gtest.h>

#include "xbase/codepage.h"
#include "xbase/value.h"

using namespace xbase;

TEST(Codepage, RoundTripsEveryDefinedByte) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << "byte " << b;
    }
}

TEST(Codepage, UpperCasesSpanishLetters) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"peña", "PEÑA"},
                 {"árbol éxito ídolo óvalo único", "ÁRBOL ÉXITO ÍDOLO ÓVALO ÚNICO"},
                 {"ü€x", "Ü€X"},
                 {"ABC 123", "ABC 123"}};
    for (const auto& c : cases) EXPECT_EQ(upperText(c.in), c.out) << c.in;
    EXPECT_EQ(lowerText("PEÑA"), "peña");
    EXPECT_EQ(upperCp1252(utf8ToCp1252("niño")), utf8ToCp1252("NIÑO"));
    EXPECT_EQ(utf8ToCp1252("日本"), "??");
}

TEST(Codepage, NamesMatchIgnoringCase) {
    EXPECT_TRUE(sameName("ipmae.dbf", "IPMAE.DBF"));
    EXPECT_TRUE(sameName("Año", "AÑO"));
    EXPECT_FALSE(sameName("IPMAE", "IPMAEX"));
    EXPECT_FALSE(sameName("A_B",
                          "A\x7f"
                          "B"));
}

// Names of other lengths, equal lengths, non-ASCII bytes (UTF-8 and stray code-page bytes,
// which read as the letter of that code): the answer is always that of comparing upper cases.
TEST(Codepage, NamesMatchAsTheirUpperCasesDo) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "A", false},
        {"CODIGO", "codigos", false},
        {"codpre", "CODPRE", true},
        {"COD_PRE", "cod_pre", true},
        {"COD@", "cod`", false},  // '@' and '`' differ by the case bit but are no letters
        {"AÑO", "ANO", false},
        {"año", "AÑO", true},
        {"\xF1o", "ÑO", true},  // a stray code-page byte against UTF-8: other lengths
        {"\xF1os", "ÑO", false},
        {"ÿ", "Ÿ", true},
        {"éX", "ÉXY", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(sameName(c.a, c.b), c.same);
        EXPECT_EQ(sameName(c.b, c.a), c.same);
        EXPECT_EQ(upperText(c.a) == upperText(c.b), c.same);
    }
}

TEST(Dates, JulianDayRoundTrip) {
    Date d = Date::fromYmd(2015, 3, 31);
    EXPECT_EQ(Date{d.jdn + 1}.month(), 4);
    EXPECT_EQ(Date{d.jdn + 1}.day(), 1);
    EXPECT_EQ(Date::fromYmd(2016, 3, 1).jdn - Date::fromYmd(2016, 2, 28).jdn, 2);
    EXPECT_EQ(Date::fromYmd(1900, 3, 1).jdn - Date::fromYmd(1900, 2, 28).jdn, 1);
    int y, m, dd;
    Date::fromYmd(1999, 12, 31).toYmd(y, m, dd);
    EXPECT_EQ(y * 10000 + m * 100 + dd, 19991231);
    EXPECT_TRUE(Date{}.empty());
}
