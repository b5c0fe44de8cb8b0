// The client receipt layouts written as printer text, read back byte by byte and line by line.

#include <algorithm>

#include "text_layouts_support.h"

namespace receipts::testing {
namespace {

using text::picture;

TEST(TextPicture, ShowsEveryAmountRightAndWhole) {
    // The picture sets the width and the places of the commas, even when they are not thousands:
    // 1234567 in "###,###,##" is 12,345,67. A comma with no digit to its left prints as a blank,
    // as in 1234.50, and a minus sits next to the first digit.
    const struct {
        double value;
        const char* pic;
        const char* shown;
    } cases[] = {
        {1234, "###,###,###", "      1,234"},
        {-1234, "###,###,###", "     -1,234"},
        {12.345, "#####.##", "   12.35"},
        {0.5, "#####.##", "    0.50"},
        {0, "###,###,###", "          0"},
        {-5, "##,###,###", "        -5"},
        // Too wide: every digit kept, the column grows.
        {1234567890, "###,###,###", "1,234,567,890"},
        {-123456, "###,###", "-123,456"},
        {123456, "####", "123456"},
        // A comma after the last digit position is a blank.
        {1234, "#,###,###,", "    1,234 "},
        {1234567, "###,###,##", " 12,345,67"},
        {1234.5, "###,####.##", "    1234.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(picture(c.value, c.pic), c.shown) << c.value << c.pic;
    // Pads with zeros on the left up to the width; a number that already fills it stays as it is.
    EXPECT_EQ(text::zeros(1, 8), "00000001");
    EXPECT_EQ(text::zeros(2015, 4), "2015");
}

// The names must match those registered by registerClientPrograms, since `run` finds each layout
// by name.
const std::vector<std::string> kLayouts{"recibotarmel1",  "recibotarmel", "recibovirala",
                                        "recibotenduy1",  "recibomerlat", "recibocorvena",
                                        "recibocorvena1", "recibobrisal", "recibobrisal1",
                                        "reciboquemba1",  "recibofiscar"};

TEST_F(TextLayouts, EveryFileIsPrinterTextInTheCodePage) {
    const DataTable rows = establecimiento({{"A0001", years(2014, 2, {{"impre", 1000}})}});
    for (const auto& layout : kLayouts) {
        const std::string bytes = run(layout, rows);
        EXPECT_EQ(bytes.substr(0, 5), "\x12\x1bM\r\n") << layout;
        // No form feed: a page is moved on by counted blank lines alone, which is why the line
        // counts below matter so much.
        EXPECT_EQ(bytes.find('\x0c'), std::string::npos) << layout;
        // The literal is split after \xD1 because A is a hex digit and would be read as part of
        // the escape. D1 is Ñ in Windows-1252.
        EXPECT_NE(bytes.find("PE\xD1"
                             "A"),
                  std::string::npos)
            << layout;
        // C3 is the first byte of Ñ in UTF-8, so finding it means that a text went out
        // unconverted.
        EXPECT_EQ(bytes.find('\xC3'), std::string::npos) << layout << ": UTF-8 in the file";
        // Every line ends in CR LF, nothing after the last.
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << layout;
        // A bare LF would raise the count of LF bytes but not the number of lines: "a", LF, "b",
        // CR LF has two LF bytes and one line.
        EXPECT_EQ(size_t(std::count(bytes.begin(), bytes.end(), '\n')), crlfLines(bytes).size())
            << layout;
        const bool headed =
            layout != "recibotarmel" && layout != "recibovirala" && layout != "recibotenduy1";
        // The word in the column heading uses A5, the Ñ of the DOS code pages, while names from
        // the data use D1. The two must not be unified; three layouts have no such heading.
        EXPECT_EQ(bytes.find("A\xA5O") != std::string::npos, headed) << layout;
    }
}

TEST_F(TextLayouts, EmptyDataWritesTheFirstLineOnly) {
    // With nothing printed no number is used up, so the closing message must still say 7.
    values.G_Consecutivo = 7;
    for (const auto& layout : kLayouts)
        EXPECT_EQ(run(layout, establecimiento({})), "\x12\x1bM\r\n") << layout;
    // The loop has left messages of several layouts behind, and the next check compares the whole
    // list.
    ui.clear();
    run("recibotarmel1", establecimiento({}));
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Las Facturas Fueron Generadas con Exito",
                                                        "El Siguiente consecutivo es : 7",
                                                        "La Ultima Cuenta_pre Impresa es : "}));
    ui.clear();
    run("recibomerlat", establecimiento({}));
    // Same number, other wording: this layout names the last number where recibotarmel1 names the
    // next.
    EXPECT_EQ(messageTexts()[1], "El Ultimo consecutivo es : 7");
}

// One receipt of n year lines: the first line, what comes before the header, the header, the
// page's year lines with their padding, and the footer; a receipt that overflows gets the
// overflow's blank lines, the header again and a page of its own.
TEST_F(TextLayouts, LineCountsOfEveryLayout) {
    const struct {
        const char* layout;
        bool payment;
        int before, header, body, overflow, footer;
        // Lines printed for each year; recibofiscar takes two, the others one.
        int perYear = 1;
    } cases[] = {
        {"recibotarmel1", false, 0, 11, 8, 13, 11},  {"recibotarmel1", true, 0, 11, 8, 13, 12},
        {"recibotarmel", false, 2, 11, 8, 19, 15},   {"recibotarmel", true, 2, 11, 8, 19, 16},
        {"recibotenduy1", true, 0, 17, 31, 10, 32},  {"recibomerlat", false, 0, 18, 15, 10, 24},
        {"recibocorvena", false, 0, 15, 20, 10, 31}, {"recibocorvena1", true, 0, 15, 20, 10, 31},
        {"recibobrisal", false, 0, 15, 36, 10, 14},  {"recibobrisal1", true, 0, 15, 20, 10, 31},
        {"reciboquemba1", true, 0, 15, 20, 10, 31},  {"recibofiscar", false, 0, 13, 8, 9, 11, 2},
        {"recibofiscar", true, 0, 13, 8, 9, 11, 2},
    };
    for (const auto& c : cases) {
        // A page holds one year more than `body`: with a body of 8, nine years still fit and the
        // tenth overflows.
        const int page = c.body + 1;
        // A short page, an exactly full one, and an overflow that leaves two years for the second
        // page.
        for (const int n : {2, page, page + 2}) {
            const DataTable rows = establecimiento({{"A0001", years(1990, n, {{"impre", 10}})}});
            const size_t got = crlfLines(run(c.layout, rows, c.payment)).size();
            int expected = 1 + c.before + c.header + c.footer;
            if (n <= page) {
                // Padding starts only below `body`, and then fills up to `page` lines. With a body
                // of 8, seven years take 9 lines, eight take 8 and nine take 9. Where a year has
                // two lines, the padding is still counted in years: two years in recibofiscar give
                // 9 + 2 = 11 lines.
                expected += n < c.body ? page + (c.perYear - 1) * n : n * c.perYear;
            } else {
                const int rest = n - page;
                // A full first page, the blank lines, the header again and then the rest under the
                // same padding rule. For recibotarmel1 in billing with 11 years: 1 + 11 + 11, then
                // 9 + 13 + 11 + 9, which is 65 lines.
                expected += page * c.perYear + c.overflow + c.header +
                            (rest < c.body ? page + (c.perYear - 1) * rest : rest * c.perYear);
            }
            EXPECT_EQ(got, size_t(expected)) << c.layout << (c.payment ? " payment " : " ") << n;
        }
    }
}

// The footer line that holds `label`.
std::string lineWith(const std::vector<std::string>& lines, const std::string& label,
                     int which = 0) {
    // `which` goes down only on a line that holds the label, so 0 is the first match and 1 the
    // second.
    for (const auto& l : lines)
        if (l.find(label) != std::string::npos && which-- == 0) return l;
    // No match gives an empty string, from which `amountsOf` takes no amounts.
    return {};
}

TEST_F(TextLayouts, Tarmel1PagesFeeAndFooterSums) {
    // The fee goes with the padding: where the last page is padded (3 or 10 years) it is 8300, and
    // where it is not (8 or 9 years) it is 4100, the figure the rows carry in `recof`.
    const struct {
        int years;
        int padding;
        double fee;
    } cases[] = {{3, 6, 8300}, {8, 0, 4100}, {9, 0, 4100}, {10, 8, 8300}};
    for (const auto& c : cases) {
        const DataTable rows =
            establecimiento({{"A0001", years(1990, c.years, {{"impre", 100}, {"recof", 4100}})}});
        const auto lines = crlfLines(run("recibotarmel1", rows));
        // First line, header, year lines of the first page.
        const int first = std::min(c.years, 9);
        // `at` is the index of the first line after the year lines. Three years give 1 + 11 + 3 =
        // 15. Ten years give 21 for the full page, then 13 blank lines, 11 of header and one year,
        // so 46.
        size_t at = 1 + 11 + size_t(first);
        if (c.years > 9) {
            for (size_t i = at; i < at + 13; ++i) EXPECT_EQ(lines[i], "") << i;
            at += 13;
            EXPECT_NE(lines[at].find("MUNICIPIO DEL TARMEL"), std::string::npos);
            at += 11 + size_t(c.years - 9);
        }
        for (size_t i = at; i < at + size_t(c.padding); ++i) EXPECT_EQ(lines[i], "") << i;
        // One more footer line stands between the padding and the totals.
        EXPECT_NE(lines[at + size_t(c.padding) + 1].find("TOTALES"), std::string::npos) << c.years;
        const auto fee = amountsOf(lineWith(lines, "Sistematizaci"));
        ASSERT_FALSE(fee.empty());
        EXPECT_EQ(fee.back(), c.fee) << c.years;
        // The totals cover the whole receipt and not only its last page: ten years of 100 give
        // 1000.
        EXPECT_EQ(amountsOf(lineWith(lines, "TOTALES")).front(), 100.0 * c.years);
    }
}

TEST_F(TextLayouts, Tarmel1StationeryAddsTwoLinesToEverySecondReceipt) {
    auto linesAfterTotals = [](const std::vector<std::string>& lines, int receipt) {
        size_t at = 0;
        // `seen` starts at -1, so receipt 0 is the first line of totals found.
        for (int seen = -1; at < lines.size(); ++at)
            if (lines[at].find("TOTALES") != std::string::npos && ++seen == receipt) break;
        // Counts from the totals line, itself included, up to the next header or the end of the
        // file. Of the 11 footer lines one comes before the totals, which leaves 10.
        size_t end = at + 1;
        while (end < lines.size() && lines[end].find("MUNICIPIO DEL TARMEL") == std::string::npos)
            ++end;
        return end - at;
    };
    // Two short receipts, then an overflowed one before a short one.
    for (const int firstYears : {3, 10}) {
        const DataTable rows =
            establecimiento({{"A0001", years(1990, firstYears)}, {"A0002", years(1990, 3)}});
        const auto lines = crlfLines(run("recibotarmel1", rows));
        EXPECT_EQ(linesAfterTotals(lines, 0), 10u) << firstYears;
        // The two extra lines go by receipts and not by pages: a first receipt of ten years takes
        // two pages, yet the second one still gets them.
        EXPECT_EQ(linesAfterTotals(lines, 1), 12u) << firstYears;
    }
}

// Adds up to 137000, of which only the 100000 of `impre` is open to the discount below.
const std::map<std::string, double> kCurrent{
    {"impre", 100000}, {"inimpre", 20000}, {"cas", 10000}, {"incon2", 2000}, {"bombe", 5000}};

TEST_F(TextLayouts, Tarmel1DiscountOfTheCurrentYearAndThePaymentTest) {
    addRate(3, 10, 0);
    addPayment("A0001", 2015);
    auto total = [&](const std::string& account, bool payment) {
        const DataTable rows = establecimiento({{account, {{2015, kCurrent}}}});
        values.g_consecutivopago = "IP000123";
        const auto lines = crlfLines(run("recibotarmel1", rows, payment));
        // Index 12 is the first year line: the first line of the file is 0 and the header takes 1
        // to 11.
        const auto yearLine = amountsOf(lines[12]);
        return std::make_pair(yearLine.back(), amountsOf(lineWith(lines, "TOTALES")).back());
    };
    // The 10 percent is taken from `impre` alone, so 137000 less 10000 is 127000.
    EXPECT_EQ(total("A0002", false), std::make_pair(127000.0, 127000.0));
    // Billing does not look at the payment row, so the discount stays.
    EXPECT_EQ(total("A0001", false), std::make_pair(127000.0, 127000.0));
    // On a payment receipt the row of type CA for 2015 takes the discount away, and the full
    // 137000 is due. A0002 has no such row and keeps it.
    EXPECT_EQ(total("A0001", true), std::make_pair(137000.0, 137000.0));
    EXPECT_EQ(total("A0002", true), std::make_pair(127000.0, 127000.0));
    // The payment receipt carries the voucher's number and stops after one receipt.
    const DataTable two =
        establecimiento({{"A0001", {{2015, kCurrent}}}, {"A0002", years(2014, 1)}});
    const std::string bytes = run("recibotarmel1", two, true);
    // Only the digits of IP000123 are used, filled with zeros up to ten places.
    EXPECT_NE(bytes.find("FACTURA No. 0000000123"), std::string::npos);
    EXPECT_EQ(bytes.find("A0002"), std::string::npos);
}

TEST_F(TextLayouts, Tarmel1PayBeforeProjections) {
    addRate(2, 10, 0);
    addRate(3, 5, 2);
    setEarlierInterest(1.5);
    program.set("g_redondeo", Value(0));
    auto projections = [&](int year, bool payment) {
        const DataTable rows =
            establecimiento({{"A0001", {{year, {{"impre", 100000}, {"cas", 10000}}}}}});
        // The date on the line gives the first three numbers, so the amount to pay is at index 3.
        const auto lines = crlfLines(run("recibotarmel1", rows, payment));
        // Each pay-before line: the projection with the fee of 8300.
        return std::make_pair(amountsOf(lineWith(lines, "28/02/"))[3] - 8300,
                              amountsOf(lineWith(lines, "31/03/"))[3] - 8300);
    };
    // The interest is the March rate of 2 percent for each month of the year on 110000, and each
    // month has its own discount on the 100000. February: 110000 - 10000 + 4400 = 104400. March:
    // 110000 - 5000 + 6600 = 111600.
    EXPECT_EQ(projections(2015, false), std::make_pair(104400.0, 111600.0));
    // An earlier year has no discount and uses 1.5 percent for each month since January 2013: 26
    // months to February are 39 percent, 42900 on 110000, and March adds 1650.
    EXPECT_EQ(projections(2013, false), std::make_pair(152900.0, 154550.0));
    program.set("G_AñoDescuento", Value(2013));
    program.set("g_porcenta", Value(50));
    // Half of the interest on `impre` goes: 39 percent of 100000 is 39000, and 152900 less 19500
    // is 133400. The interest on `cas` stays whole, and billing, checked next, ignores both
    // settings.
    EXPECT_EQ(projections(2013, true).first, 133400.0);
    EXPECT_EQ(projections(2013, false).first, 152900.0);
}

TEST_F(TextLayouts, TarmelBillingSkipsInactivePropertiesAndNumbersFromTheTypedNumber) {
    // Here the typed number is the first one printed. The property skipped in the middle uses
    // none, so 41 and 42 are printed and 43 comes next.
    values.G_Consecutivo = 41;
    PropertyYears inactive{"A0002", years(2014, 1)};
    inactive.activo = false;
    const DataTable rows =
        establecimiento({{"A0001", years(2014, 1)}, inactive, {"A0003", years(2014, 1)}});
    for (const char* layout : {"recibotarmel1", "recibotarmel"}) {
        ui.clear();
        const std::string bytes = run(layout, rows);
        EXPECT_EQ(bytes.find("A0002"), std::string::npos) << layout;
        EXPECT_NE(bytes.find("0000000041"), std::string::npos) << layout;
        EXPECT_NE(bytes.find("0000000042"), std::string::npos) << layout;
        EXPECT_EQ(messageTexts()[1], "El Siguiente consecutivo es : 43") << layout;
        EXPECT_EQ(messageTexts()[2], "La Ultima Cuenta_pre Impresa es : 0101A0003000") << layout;
    }
}

TEST_F(TextLayouts, ViralaSummarisesEachPropertyInThirtyThreeLines) {
    values.G_Consecutivo = 5;
    // Fourteen years, two more than the list of years can show: it has three lines of four, so it
    // stops at 2012.
    PropertyYears many{"A0001", years(2001, 14)};
    many.activo = false;  // printed all the same
    // Only the first year has amounts. The subtotal leaves interest and discount out, 1000 + 100 +
    // 50 + 20 = 1170, and the balance adds them, 1170 + 300 - 70 = 1400.
    many.years[0].v = {{"impre", 1000}, {"cas", 100},     {"bombe", 50},
                       {"recof", 20},   {"interes", 300}, {"descuen", -70}};
    const auto lines =
        crlfLines(run("recibovirala", establecimiento({many, {"A0002", years(2014, 1)}})));
    // One line opens the file and each property takes exactly 33, so the same line of the second
    // receipt is found 33 further on. An ASSERT, because the checks below index into the lines.
    ASSERT_EQ(lines.size(), 1u + 33 * 2);
    EXPECT_NE(lines[8].find("0101A0001000     00000005"), std::string::npos);
    EXPECT_NE(lines[33 + 8].find("00000006"), std::string::npos);
    EXPECT_NE(lines[13].find("CANCELA 2001,2002,2003,2004,"), std::string::npos);
    EXPECT_NE(lines[15].find("2009,2010,2011,2012,"), std::string::npos);
    EXPECT_EQ(lines[15].find("2013"), std::string::npos);
    EXPECT_EQ(amountsOf(lineWith(lines, "SUBTOTAL")).front(), 1170.0);
    EXPECT_EQ(amountsOf(lineWith(lines, "SALDO")), std::vector<double>{1400});
    EXPECT_EQ(amountsOf(lineWith(lines, "Abono")), std::vector<double>{0});
    EXPECT_EQ(messageTexts()[1], "El Siguiente consecutivo es : 7");
}

TEST_F(TextLayouts, MerlatBoxedReceiptWithItsBanks) {
    // Over the two years `recib` adds up to 1000, and the amount to pay is twice 1000 + 10 + 500,
    // which is 3020.
    PropertyYears p{"A0001", years(2014, 2, {{"impre", 1000}, {"interes", 10}, {"recib", 500}})};
    p.numerorc = 12;
    const DataTable rows = establecimiento({p});
    // The arguments go in pairs, a bank's name and then its account.
    auto lines = crlfLines(run("recibomerlat", rows, false, {"BANCO UNO", "123-4", "", ""}));
    // The number stands between ESC E and ESC F. The literal is cut after each \x1b because E and
    // F are hex digits and would be taken into the escape.
    EXPECT_NE(lineWith(lines, "Factura No.")
                  .find("\x1b"
                        "E00000012\x1b"
                        "F"),
              std::string::npos);
    EXPECT_EQ(amountsOf(lineWith(lines, "Sistematizacion")), std::vector<double>{1000});
    EXPECT_EQ(amountsOf(lineWith(lines, "VALOR A PAGAR")), std::vector<double>{3020});
    EXPECT_NE(lineWith(lines, "BANCO UNO").find("123-4"), std::string::npos);
    EXPECT_EQ(amountsOf(lineWith(lines, "BANCO UNO")).back(), 3020.0);
    EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Las Facturas Fueron Generadas con Exito",
                                                        "El Ultimo consecutivo es : 12",
                                                        "La Ultima Cuenta_pre Impresa es : "
                                                        "0101A0001000"}));
    // No bank marked for receipts: the rows print with empty names and the amounts.
    lines = crlfLines(run("recibomerlat", rows));
    int amountsOnly = 0;
    // A bank row without a name can only be known by its amount: 3020 and no other number on the
    // line. The line with the amount to pay looks the same, so it is left out by its label.
    for (const auto& l : lines)
        if (amountsOf(l) == std::vector<double>{3020} && l.find("VALOR") == std::string::npos)
            ++amountsOnly;
    EXPECT_EQ(amountsOnly, 2);
}

TEST_F(TextLayouts, PlainPaperReceiptNumbersAndFiscarFees) {
    values.G_Consecutivo = 1;
    // Without the `numerorc` column a layout has to number from G_Consecutivo.
    const DataTable unnumbered = establecimiento({{"A0001", years(2014, 1)}}, false);
    for (const char* layout : {"recibocorvena1", "recibobrisal1", "reciboquemba1"})
        EXPECT_NE(run(layout, unnumbered, true).find("Recibo No. 00000001"), std::string::npos)
            << layout;
    // This layout fills the number with blanks where the three above use zeros.
    EXPECT_NE(run("recibofiscar", unnumbered, true).find("Recibo No.          1"),
              std::string::npos);

    const DataTable fiscar = establecimiento({{"A0001", years(2006, 4, {{"impre", 1000}})}});
    const auto lines = crlfLines(run("recibofiscar", fiscar));
    std::vector<double> fees;
    for (int y = 2006; y <= 2009; ++y) {
        // The blanks around the year keep the search from stopping at a line where the same digits
        // are part of something else.
        const auto a = amountsOf(lineWith(lines, "  " + std::to_string(y) + "  "));
        ASSERT_EQ(a.size(), 9u) << y;  // year, value, tax, interest, two concepts, fee, …
        fees.push_back(a[6]);
        EXPECT_EQ(a.back(), 1000 + a[6]) << y;
    }
    // The fee depends on the year: none for 2006 and 2007, 1200 for 2008 and 2009.
    EXPECT_EQ(fees, (std::vector<double>{0, 0, 1200, 1200}));
    const auto totals = amountsOf(lineWith(lines, "TOTALES"));
    // The totals line has no year and no value column, so the fees move from index 6 to 4.
    EXPECT_EQ(totals[4], 2400.0);  // tax, interest, two concepts, then the fees
    // Four years of 1000 and the 2400 of fees.
    EXPECT_EQ(totals.back(), 6400.0);
    EXPECT_EQ(amountsOf(lineWith(lines, "VALOR A PAGAR")), std::vector<double>{6400});
}

TEST_F(TextLayouts, BrisalEndsWithItsMessagesAndTheOthersSilently) {
    PropertyYears p{"A0001", years(2014, 1)};
    p.numerorc = 3;
    const DataTable rows = establecimiento({p});
    run("recibobrisal", rows);
    EXPECT_EQ(messageTexts()[1], "El Ultimo consecutivo es : 3");
    for (const char* layout : {"recibocorvena", "recibofiscar", "recibotenduy1"}) {
        ui.clear();
        // `layout` is a plain char pointer, so == on it would compare addresses; the string_view
        // compares the text. Only recibotenduy1 runs as a payment here.
        run(layout, rows, std::string_view(layout) == "recibotenduy1");
        EXPECT_TRUE(messageTexts().empty()) << layout;
    }
}

TEST_F(TextLayouts, ClientTextsComeFromTheLayoutsSettingsFile) {
    shell::LayoutTexts texts;
    texts.LEMA1 = "PAGUE A TIEMPO";
    texts.FIRMA1 = "JUAN PÉREZ";
    texts.CARGO2 = "TESORERO";
    // Saved under the layout's own name, which is how each layout keeps texts of its own.
    texts.save(data(), "recibocorvena");
    const DataTable rows = establecimiento({{"A0001", years(2014, 1)}});
    const std::string bytes = run("recibocorvena", rows);
    // The accented É is expected as the single byte C9, so texts from the settings go through the
    // same conversion as the data.
    for (const char* t : {"PAGUE A TIEMPO", "JUAN P\xC9REZ", "TESORERO"})
        EXPECT_NE(bytes.find(t), std::string::npos) << t;
    // Another layout run from the same folder must not pick these texts up.
    EXPECT_EQ(run("recibobrisal1", rows, true).find("PAGUE A TIEMPO"), std::string::npos);
}

}  // namespace
}  // namespace receipts::testing
