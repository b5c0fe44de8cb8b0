#include "platform/spreadsheet_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/folders.h"
#include "platform_test_support.h"

using platform::Sheet;
using platform::SheetLook;
using platform::XlsFormat;
using xbase::Date;
using xbase::Value;

namespace {

Sheet sampleSheet() {
    Sheet s;
    s.name = "SALDOSRENTAS";
    s.rows = {
        {Value("CODPRE"), Value("NOMBRE"), Value("VALOR"), Value("FECHA"), Value("ACTIVO")},
        {Value("010100020003000"), Value("PEÑA ÁLVAREZ  "), Value(1234567.5),
         Value(Date::fromYmd(2026, 3, 31)), Value(true)},
        {Value("010100020004000"), Value(""), Value(-2), Value(Date{}), Value(false)},
    };
    return s;
}

// xlrd cell types: 1 text, 2 number, 3 date.
const char* kExpectedCells =
    "0 0 1 CODPRE\n0 1 1 NOMBRE\n0 2 1 VALOR\n0 3 1 FECHA\n0 4 1 ACTIVO\n"
    "1 0 1 010100020003000\n1 1 1 PEÑA ÁLVAREZ\n1 2 2 1234567.5\n1 3 3 2026-03-31\n1 4 1 T\n"
    "2 0 1 010100020004000\n2 2 2 -2.0\n2 4 1 F\n";

class SpreadsheetFile : public ::testing::TestWithParam<XlsFormat> {
  protected:
    QTemporaryDir dir;
    std::filesystem::path file() const {
        return std::filesystem::path(dir.path().toStdString()) / "SALDOSRENTAS.XLS";
    }
};

}  // namespace

TEST_P(SpreadsheetFile, EveryCellTypeReadsBackInAnIndependentReader) {
    platform::writeXls(file(), sampleSheet(), GetParam());
    const std::string dump = platform_test::xlrdDump(file());
    const std::string sheetLine =
        GetParam() == XlsFormat::Excel5 ? "sheets 1 BIFF50 SALDOSRENTAS\n" : "sheets 1 BIFF20 -\n";
    EXPECT_EQ(dump, sheetLine + kExpectedCells);
}

TEST_P(SpreadsheetFile, OverwritesAnExistingFileWholly) {
    Sheet big = sampleSheet();
    for (int i = 0; i < 500; ++i) big.rows.push_back({Value("X"), Value(i)});
    platform::writeXls(file(), big, GetParam());
    Sheet header;
    header.name = "SALDOSRENTAS";
    header.rows = {{Value("CODPRE"), Value("VALOR")}};
    platform::writeXls(file(), header, GetParam());
    EXPECT_NE(platform_test::xlrdDump(file()).find("sheets 1"), std::string::npos);
    EXPECT_EQ(platform::readXls(file()).rows.size(), 1u);
    const std::string dump = platform_test::xlrdDump(file());
    EXPECT_EQ(dump.substr(dump.find('\n') + 1), "0 0 1 CODPRE\n0 1 1 VALOR\n");
}

TEST_P(SpreadsheetFile, ReadsBackWhatItWrote) {
    platform::writeXls(file(), sampleSheet(), GetParam());
    const Sheet back = platform::readXls(file());
    EXPECT_EQ(back.name, "SALDOSRENTAS");
    ASSERT_EQ(back.rows.size(), 3u);
    EXPECT_EQ(back.rows[1][1], Value("PEÑA ÁLVAREZ"));
    EXPECT_EQ(back.rows[1][2], Value(1234567.5));
    EXPECT_EQ(back.rows[1][3], Value(Date::fromYmd(2026, 3, 31)));
    EXPECT_EQ(back.rows[2][4], Value("F"));
}

TEST_P(SpreadsheetFile, RefusesMoreRowsThanTheFormatHolds) {
    Sheet s;
    s.rows.assign(platform::kXlsMaxRows + 1, {Value(1)});
    EXPECT_THROW(platform::writeXls(file(), s, GetParam()), std::length_error);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, SpreadsheetFile,
                         ::testing::Values(XlsFormat::Excel2, XlsFormat::Excel5),
                         [](const auto& info) {
                             return info.param == XlsFormat::Excel2 ? "Excel2" : "Excel5";
                         });

TEST(SpreadsheetLook, HeaderRangeIsFilledAndBoldBeyondTheColumnsAndWidthsFitted) {
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "CARTERA.XLS";
    Sheet s;
    s.name = "CARTERA";
    s.rows = {{Value("Código Predio"), Value("B")},
              {Value("una descripción bastante larga"), Value(1)}};
    SheetLook look{0, 3, 6, true, true};
    platform::writeXls(path, s, XlsFormat::Excel5, look);
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "s = b.sheet_by_index(0)\n"
        "for c in range(4):\n"
        "  xf = b.xf_list[s.cell_xf_index(0, c)]\n"
        "  print(c, b.colour_map[xf.background.pattern_colour_index], xf.background.fill_pattern,"
        " b.font_list[xf.font_index].bold)\n"
        "print(s.computed_column_width(0) > s.computed_column_width(1))\n";
    const auto py = path.parent_path() / "look.py";
    FILE* f = fopen(py.c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    EXPECT_EQ(platform_test::capture(std::string(IP_DEBIAN_PYTHON) + " " + py.string() + " " +
                                     path.string() + " 2>&1"),
              "0 (255, 255, 0) 1 1\n1 (255, 255, 0) 1 1\n2 (255, 255, 0) 1 1\n"
              "3 (255, 255, 0) 1 1\nTrue\n");
}

TEST(SpreadsheetRange, ParsesRow1Ranges) {
    EXPECT_EQ(platform::columnsOfRange("A1:H1"), std::make_pair(0, 7));
    EXPECT_EQ(platform::columnsOfRange("J1"), std::make_pair(9, 9));
    EXPECT_EQ(platform::columnsOfRange("AA1:AB1"), std::make_pair(26, 27));
    EXPECT_THROW(platform::columnsOfRange("A2:H2"), std::invalid_argument);
    EXPECT_THROW(platform::columnsOfRange("1:H1"), std::invalid_argument);
}

TEST(CompoundDocument, LargeStreamsUseExtraFatSectorsAndReadBack) {
    // Over 109 FAT sectors (about 7 MB) the header's FAT list continues in DIFAT sectors.
    std::string stream(8 * 1024 * 1024 + 123, '\0');
    for (size_t i = 0; i < stream.size(); ++i) stream[i] = char(i * 7 + (i >> 13));
    const std::string doc = platform::compoundDocument("Book", stream);
    std::string back = platform::compoundStream(doc, "Book");
    back.resize(stream.size());
    EXPECT_TRUE(back == stream);
}

// A result past one sheet continues on further sheets under one file name: the names row on
// each, nothing cut, and an Excel 2.0 request becomes an Excel 5.0 workbook.
TEST(SpreadsheetBook, AResultPastOneSheetContinuesOnFurtherSheets) {
    QTemporaryDir dir;
    const auto path = std::filesystem::path(dir.path().toStdString()) / "Informe.XLS";
    Sheet s;
    s.name = "InformePrescripciones";
    s.rows.push_back({Value("codpre"), Value("total")});
    for (int i = 0; i < platform::kXlsMaxRows; ++i) s.rows.push_back({Value("P"), Value(i)});
    const platform::WrittenBook w = platform::writeBook(path, s, XlsFormat::Excel2);
    EXPECT_EQ(w.format, XlsFormat::Excel5);
    EXPECT_EQ(w.rows, size_t(platform::kXlsMaxRows));
    EXPECT_EQ(w.sheets,
              (std::vector<std::string>{"InformePrescripciones1", "InformePrescripciones2"}));
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "for s in b.sheets():\n"
        "  print(s.name, s.nrows, s.cell_value(0, 0), s.cell_value(0, 1), "
        "int(s.cell_value(s.nrows - 1, 1)))\n";
    const auto py = path.parent_path() / "book.py";
    FILE* f = fopen(py.c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    EXPECT_EQ(platform_test::capture(std::string(IP_DEBIAN_PYTHON) + " '" + py.string() + "' '" +
                                     path.string() + "' 2>&1"),
              "InformePrescripciones1 16384 codpre total 16382\n"
              "InformePrescripciones2 2 codpre total 16383\n");
    const auto back = platform::readXlsBook(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].rows[1][1], Value(16383.0));

    // One that fits stays one sheet of the asked format, under its own name.
    s.rows.resize(platform::kXlsMaxRows);
    const platform::WrittenBook one = platform::writeBook(path, s, XlsFormat::Excel2);
    EXPECT_EQ(one.format, XlsFormat::Excel2);
    EXPECT_EQ(one.sheets, (std::vector<std::string>{"InformePrescripciones"}));
    EXPECT_EQ(platform::readXlsBook(path).size(), 1u);
}
