#include "platform/pdf_text_writer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/report.h"
#include "platform_test_support.h"
#include "xbase/codepage.h"

namespace fs = std::filesystem;
using platform_test::capture;
using xbase::Value;

namespace {

const fs::path kInformes = fs::path(IP_TEST_SOURCE_DIR) / ".." / "informes";

platform::ReportRows properties(int count) {
    platform::ReportRows r;
    r.names = {"CODPRE",    "CUENTAPRE", "APELLIDOS",  "NOMBRES",
               "DIRECCION", "ZONA",      "NUMERO_IDE", "ACTIVO"};
    for (int i = 1; i <= count; ++i) {
        char code[32];
        std::snprintf(code, sizeof code, "01010002%07d", i);
        r.rows.push_back({Value(code), Value("A" + std::to_string(1000 + i)),
                          Value(i % 7 == 1 ? "PEÑA ÁLVAREZ (HNOS.)" : "GÓMEZ \\ ÜBER"),
                          Value("ANA MARÍA"), Value("CALLE " + std::to_string(i) + " Nº 4-5"),
                          Value(i % 3 ? "URBANA" : "RURAL"), Value(79000000.0 + i * 1001),
                          Value(i % 4 != 0)});
    }
    return r;
}

std::optional<Value> programValue(std::string_view name) {
    if (xbase::sameName(name, "g_empresa")) return Value("MUNICIPIO DE SAN JOSÉ");
    if (xbase::sameName(name, "g_fecha")) return Value(xbase::Date::fromYmd(2026, 4, 30));
    return std::nullopt;
}

std::unique_ptr<platform::ReportDocument> listing(int rows) {
    platform::ReportInput in;
    in.programValues = programValue;
    in.rows = properties(rows);
    return platform::reportByName(kInformes, "IPMAE", std::move(in));
}

std::unique_ptr<platform::ReportDocument> fromText(const char* layout, int rows = 3) {
    platform::ReportInput in;
    in.programValues = programValue;
    in.rows = properties(rows);
    return platform::makeReport(platform::parseLayout(layout, "PRUEBA"), std::move(in));
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Word {
    int page;
    double xMin, yMin, xMax;
    std::string text;
    bool operator<(const Word& o) const {
        return std::tie(page, text, yMin, xMin) < std::tie(o.page, o.text, o.yMin, o.xMin);
    }
};

// The words of every page with where they begin and end, as the reader finds them, in an order
// that does not depend on how the reader strings them together.
std::vector<Word> words(const fs::path& pdf) {
    const std::string html = capture("pdftotext -bbox '" + pdf.string() + "' - 2>&1");
    static const std::regex word(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
        "yMax=\"[0-9.]+\">([^<]*)</word>");
    std::vector<Word> out;
    int page = 0;
    for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
        if (!(*it)[1].matched) {
            ++page;
            continue;
        }
        out.push_back(
            {page, std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), (*it)[4]});
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct BothWays {
    fs::path direct, painted;
};

// The document written directly and painted, in `dir`.
BothWays bothWays(platform::ReportDocument& doc, const fs::path& dir) {
    BothWays out{dir / "direct.pdf", dir / "painted.pdf"};
    EXPECT_TRUE(doc.writePdf(out.direct.string()));
    platform::paintToPdf(doc, out.painted.string());
    return out;
}

// The page rendered in grey at 72 dpi: one pixel a point.
QImage pageImage(const fs::path& pdf, int page, const fs::path& prefix) {
    const fs::path base = prefix.string() + "-page" + std::to_string(page);
    capture("pdftoppm -gray -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
            " -singlefile -png '" + pdf.string() + "' '" + base.string() + "'");
    return QImage(QString::fromStdString(base.string() + ".png"));
}

}  // namespace

TEST(PdfTextWriter, ListingsReadTheSameAsThePaintedPages) {
    // The sample listing (landscape, bold, italic, centred and right-aligned texts, lines,
    // accents, brackets and backslashes) over three pages.
    auto doc = listing(70);
    ASSERT_EQ(doc->pageCount(), 3);
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const auto [direct, painted] = bothWays(*doc, root);

    const std::string text = capture("pdftotext -layout '" + direct.string() + "' - 2>&1");
    EXPECT_EQ(text, capture("pdftotext -layout '" + painted.string() + "' - 2>&1"));
    for (const char* expected :
         {"LISTADO DE PREDIOS", "MUNICIPIO DE SAN JOSÉ", "Dirección del Predio",
          "PEÑA ÁLVAREZ (HNOS.) ANA MARÍA", "GÓMEZ \\ ÜBER", "CALLE 9 Nº 4-5", "79,070,070",
          "Total de predios:", "Sí", "Página"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // Every word where the painted page put it, to a quarter of a point across. (The heights
    // the reader gives a word come from the font's description, which differs; how high the
    // letters stand is compared on the rendered pages below.)
    const auto now = words(direct), before = words(painted);
    ASSERT_EQ(now.size(), before.size());
    ASSERT_GT(now.size(), 900u);
    for (size_t i = 0; i < now.size(); ++i) {
        ASSERT_EQ(now[i].text, before[i].text) << i;
        ASSERT_EQ(now[i].page, before[i].page) << now[i].text;
        EXPECT_NEAR(now[i].xMin, before[i].xMin, 0.25) << now[i].text;
        EXPECT_NEAR(now[i].xMax, before[i].xMax, 0.25) << now[i].text;
    }

    // The fonts are the standard ones, not embedded.
    const std::string fonts = capture("pdffonts '" + direct.string() + "' 2>&1");
    for (const char* face : {"Helvetica ", "Helvetica-Bold ", "Helvetica-Oblique "})
        EXPECT_TRUE(std::regex_search(
            fonts, std::regex(std::string(face) + " *Type 1 +WinAnsi +no +no +no")))
            << face << fonts;
    const std::string info = capture("pdfinfo '" + direct.string() + "' 2>&1");
    EXPECT_NE(info.find("Title:           Listado de Predios"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +3\\n"))) << info;
    EXPECT_NE(info.find("792 x 612 pts (letter)"), std::string::npos) << info;
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;

    // Dark where the painted page is dark, row by row of the page (one row a point): the rules
    // and the lines of text at the same heights, as thick.
    for (int page : {1, 3}) {
        const QImage a = pageImage(direct, page, root / "a"),
                     b = pageImage(painted, page, root / "b");
        ASSERT_FALSE(a.isNull());
        ASSERT_EQ(a.size(), b.size());
        long darkB = 0, differ = 0;
        for (int y = 0; y < a.height(); ++y) {
            long rowA = 0, rowB = 0;
            for (int x = 0; x < a.width(); ++x) {
                rowA += qGray(a.pixel(x, y)) < 128;
                rowB += qGray(b.pixel(x, y)) < 128;
            }
            darkB += rowB;
            differ += std::abs(rowA - rowB);
        }
        EXPECT_GT(darkB, 2000) << page;
        EXPECT_LT(differ, darkB / 10) << page;
    }
}

TEST(PdfTextWriter, TheCrossReferenceTablePointsAtEveryObject) {
    auto doc = listing(40);
    QTemporaryDir dir;
    const fs::path pdf = fs::path(dir.path().toStdString()) / "x.pdf";
    ASSERT_TRUE(doc->writePdf(pdf.string()));
    const std::string file = read(pdf);
    ASSERT_EQ(file.rfind("%PDF-1.4\n", 0), 0u);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(file, m, std::regex("startxref\n([0-9]+)\n%%EOF\n$")));
    const size_t xref = std::stoul(m[1]);
    ASSERT_EQ(file.compare(xref, 5, "xref\n"), 0);
    size_t pos = xref + 5;
    const size_t eol = file.find('\n', pos);
    const std::string header = file.substr(pos, eol - pos);
    ASSERT_EQ(header.rfind("0 ", 0), 0u) << header;
    const int count = std::stoi(header.substr(2));
    pos = eol + 1;
    EXPECT_EQ(file.substr(pos, 20), "0000000000 65535 f \n");
    for (int n = 1; n < count; ++n) {
        const std::string entry = file.substr(pos + size_t(n) * 20, 20);
        ASSERT_TRUE(std::regex_match(entry, std::regex("[0-9]{10} 00000 n \n"))) << n << entry;
        const std::string object = std::to_string(n) + " 0 obj\n";
        EXPECT_EQ(file.compare(std::stoul(entry.substr(0, 10)), object.size(), object), 0) << n;
    }
    EXPECT_EQ(file.compare(pos + size_t(count) * 20, 8, "trailer\n"), 0);
    EXPECT_NE(file.find("/Size " + std::to_string(count) + " "), std::string::npos);
    // Nothing for the reader to mend.
    EXPECT_EQ(capture("pdftotext '" + pdf.string() + "' /dev/null 2>&1"), "");
}

TEST(PdfTextWriter, BoxesAndOverflowingTextsAreDrawnAsPainted) {
    // A box round a text too long for its cell: the text is cut at the cell's edge.
    auto doc = fromText(R"(
pagina carta vertical
margenes 10 10 10 10
banda titulo 30
caja 0 0 100 20 grosor 0.5
texto 2 2 30 5 "RECORTADO RECORTADO RECORTADO RECORTADO"
texto 2 10 96 8 "Código Ñandú" tamaño 14 derecha negrita
)",
                        0);
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const auto [direct, painted] = bothWays(*doc, root);
    const QImage a = pageImage(direct, 1, root / "a"), b = pageImage(painted, 1, root / "b");
    ASSERT_FALSE(a.isNull());
    const double pt = 72 / 25.4;
    auto darkIn = [&](const QImage& img, double x0, double y0, double x1, double y1) {
        int n = 0;
        for (int y = int(y0 * pt); y < int(y1 * pt); ++y)
            for (int x = int(x0 * pt); x < int(x1 * pt); ++x) n += qGray(img.pixel(x, y)) < 128;
        return n;
    };
    for (const QImage* img : {&a, &b}) {
        EXPECT_GT(darkIn(*img, 12, 12, 41, 17), 50);    // the text inside its cell
        EXPECT_EQ(darkIn(*img, 42.5, 12, 105, 17), 0);  // nothing past the cell's end (x 42)
        EXPECT_GT(darkIn(*img, 9.5, 20, 10.5, 28), 5);  // the box's left side
        EXPECT_GT(darkIn(*img, 60, 20, 107, 28), 100);  // the right-aligned text
    }
    EXPECT_NEAR(darkIn(a, 0, 0, 120, 40), darkIn(b, 0, 0, 120, 40),
                darkIn(b, 0, 0, 120, 40) * 0.05);
    EXPECT_NE(capture("pdftotext -layout '" + direct.string() + "' -").find("Código Ñandú"),
              std::string::npos);
}

TEST(PdfTextWriter, WhatThePlainWriterCannotDrawIsPainted) {
    struct Case {
        const char* what;
        const char* layout;
        const char* text;
    };
    for (const Case& c : {
             Case{"a picture",
                  "banda detalle 5\nimagen 0 0 10 5 \"escudo.png\"\ntexto 20 0 40 5 \"Con imagen\"",
                  "Con imagen"},
             Case{"another family",
                  "fuente \"Verdana\" 9\nbanda detalle 5\ntexto 0 0 40 5 \"Otra letra\"",
                  "Otra letra"},
             Case{"an underline", "banda detalle 5\ntexto 0 0 40 5 \"Subrayado\" subrayado",
                  "Subrayado"},
             Case{"a letter beyond WinAnsi", "banda detalle 5\ntexto 0 0 40 5 \"Ωmega\"", "Ωmega"},
         }) {
        auto doc = fromText(c.layout, 1);
        QTemporaryDir dir;
        const fs::path pdf = fs::path(dir.path().toStdString()) / "f.pdf";
        EXPECT_FALSE(doc->writePdf(pdf.string())) << c.what;
        EXPECT_FALSE(fs::exists(pdf)) << c.what;
        platform::renderToPdf(*doc, pdf.string());
        EXPECT_NE(capture("pdftotext '" + pdf.string() + "' -").find(c.text), std::string::npos)
            << c.what;
    }
}

TEST(PdfTextWriter, AFileThatCannotBeWrittenIsAFaultAndLeavesNothing) {
    auto doc = listing(3);
    QTemporaryDir dir;
    const fs::path pdf = fs::path(dir.path().toStdString()) / "no" / "such" / "x.pdf";
    EXPECT_THROW(doc->writePdf(pdf.string()), std::runtime_error);
    EXPECT_THROW(platform::renderToPdf(*doc, pdf.string()), std::runtime_error);
    EXPECT_FALSE(fs::exists(pdf));
}

TEST(PdfTextWriter, WinAnsiCodesAndWidths) {
    std::string s;
    EXPECT_TRUE(platform::appendWinAnsi(s, QString::fromUtf8("Año €1 – «ÁÉÍÓÚ üñ»")));
    EXPECT_EQ(s,
              "A\xf1o \x80"
              "1 \x96 \xab\xc1\xc9\xcd\xd3\xda \xfc\xf1\xbb");
    for (const char* refused : {"Ωmega", "tab\there", "línea\n", "\xc2\x81"}) {
        std::string out = "kept";
        EXPECT_FALSE(platform::appendWinAnsi(out, QString::fromUtf8(refused))) << refused;
        EXPECT_EQ(out, "kept");
    }
    using platform::PdfFace;
    EXPECT_EQ(platform::standardFace("arial", true, false), PdfFace::HelveticaBold);
    EXPECT_EQ(platform::standardFace("Courier New", false, true), PdfFace::CourierOblique);
    EXPECT_EQ(platform::standardFace("Times New Roman", true, true), PdfFace::TimesBoldItalic);
    EXPECT_FALSE(platform::standardFace("Verdana", false, false));
    // "Saldo" in Helvetica: S 667, a 556, l 222, d 556, o 556 thousandths.
    EXPECT_DOUBLE_EQ(platform::textWidth(PdfFace::Helvetica, 10, "Saldo"), 25.57);
    EXPECT_DOUBLE_EQ(platform::textWidth(PdfFace::Courier, 10, "\xd1\xd1"), 12.0);
}
