// A result longer than one sheet: one file, the rows continued on further sheets of an Excel 5.0
// workbook with the names row on each, nothing cut, a notice, and the spreadsheet steps on each.

#include <gtest/gtest.h>

#include "reports_support.h"

namespace reports::testing {
namespace {

class Book : public ReportsFolder {};

TEST_F(Book, AResultPastOneSheetContinuesOnASecondSheet) {
    ReportRows rows;
    rows.names = {"codpre", "total"};
    for (int i = 0; i < 16384; ++i) rows.rows.push_back({Value("P" + std::to_string(i)), Value(i)});
    const platform::Exported e =
        exportResult(program, rows, "InformePrescripciones", platform::XlsFormat::Excel2);
    EXPECT_EQ(e.file, data() / "InformePrescripciones.XLS");
    EXPECT_EQ(ui.lastMessage().text,
              "El informe tiene 16384 filas; se escribió en 2 hojas de "
              "Excel 5.0");
    const std::string read =
        python(data(),
               "import sys, xlrd\n"
               "b = xlrd.open_workbook(sys.argv[1])\n"
               "for s in b.sheets():\n"
               "  print(s.name, s.nrows, s.cell_value(0, 0), s.cell_value(1, 0), "
               "s.cell_value(s.nrows - 1, 0))\n",
               {e.file.string()});
    EXPECT_EQ(read,
              "InformePrescripciones1 16384 codpre P0 P16382\n"
              "InformePrescripciones2 2 codpre P16383 P16383\n");

    openResult(program, excel, e, "InformePrescripciones", {{"A", "Código Predio"}}, "A1:H1",
               false);
    std::vector<std::string> sheets;
    for (const auto& s : excel.steps)
        if (s.rfind("sheet ", 0) == 0) sheets.push_back(s);
    EXPECT_EQ(sheets, (std::vector<std::string>{"sheet InformePrescripciones1",
                                                "sheet InformePrescripciones2"}));
    EXPECT_EQ(std::count(excel.steps.begin(), excel.steps.end(), "value A1 Código Predio"), 2);

    // The desktop's program finds each sheet of the workbook by its name.
    platform::RecordingLauncher launcher;
    platform::DesktopSpreadsheet desktop(launcher, "/bin/true");
    desktop.start();
    desktop.openWorkbook(e.file);
    desktop.selectSheet("InformePrescripciones2");
    desktop.setCellValue("A1", "Código Predio");
    desktop.leaveOpen();
    const auto shown = platform::readXlsBook(desktop.shownCopy());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].rows[0][0], Value("Código Predio"));
    EXPECT_EQ(shown[0].rows[0][0], Value("codpre"));
}

}  // namespace
}  // namespace reports::testing
