// The debtor exports: their column lists, the spreadsheet they write read back by xlrd, and the
// spreadsheet program's steps.

#include "receipts/debtor_exports.h"
#include "platform/folders.h"
#include "platform/spreadsheet_app.h"
#include "text_layouts_support.h"
#include "xbase/codepage.h"

namespace receipts::testing {
namespace {

// Every cell of the first sheet as xlrd reads it: one line a row, cells joined by '|'.
std::vector<std::string> xlrdRows(const fs::path& file) {
    // The script lands in the workbook's own folder. Its name differs from morosos.xls, so the
    // test's count of that file is not disturbed, and a later call simply overwrites it.
    const fs::path py = file.parent_path() / "xlrd_rows.py";
    {
        std::ofstream f(py);
        f << "import sys, xlrd\n"
             "b = xlrd.open_workbook(sys.argv[1])\n"
             "print('BIFF%d' % b.biff_version)\n"
             "s = b.sheet_by_index(0)\n"
             "for r in range(s.nrows):\n"
             "  print('|'.join(str(s.cell_value(r, c)) for c in range(s.ncols)))\n";
    }
    // Standard error is joined to the output, so a Python failure arrives as ordinary lines, and
    // the first of them is printed when the row count does not match.
    const std::string out = testsupport::capture(std::string(IP_DEBIAN_PYTHON) + " '" +
                                                 py.string() + "' '" + file.string() + "' 2>&1");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Empty cells inside a line are kept, but getline yields nothing after a final '|': "a||b" gives
// three cells and "a|b|" gives two. A row whose last cell is empty therefore comes back one short.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string c; std::getline(in, c, '|');) out.push_back(c);
    return out;
}

TEST(DebtorExports, ColumnListsOfTheFourClients) {
    const struct {
        const char* name;
        size_t count;
        // The lists part at this column, index 8 counting from zero, while index 2 and the last
        // column are the same for all four.
        const char* ninth;  // the property's name
    } cases[] = {{"tarmelmorosos", 33, "nombre_pre"},
                 {"merlatmorosos", 24, "direccion2"},
                 {"quembamorosos", 27, "direccion2"},
                 {"brisalmorosos", 25, "nombre_pre"}};
    for (const auto& c : cases) {
        const auto& cols = exportColumns(c.name);
        ASSERT_EQ(cols.size(), c.count) << c.name;
        EXPECT_EQ(cols[2].header, "direccion") << c.name;
        EXPECT_EQ(cols[8].header, c.ninth) << c.name;
        EXPECT_EQ(cols.back().header, "emision") << c.name;
    }
    // Header and source are separate: Merlat's "predial" column is filled from the field impre, so
    // renaming one must not touch the other.
    EXPECT_EQ(exportColumns("merlatmorosos")[16].header, "predial");
    EXPECT_EQ(exportColumns("merlatmorosos")[16].source, "impre");
    EXPECT_EQ(exportColumns("quembamorosos")[25].header, "interescorpo");
    EXPECT_EQ(exportColumns("brisalmorosos")[23].header, "numerorc");
    // The name of a receipt program gives an empty list, not an error.
    EXPECT_TRUE(exportColumns("recibotarmel").empty());
}

class Exports : public TextLayouts {
  protected:
    // Runs the registered program directly, without the general receipt around it. Only
    // establecimiento is filled, and the name must be registered because the result of find is
    // dereferenced at once.
    void exportWith(const std::string& name, const DataTable& rows) {
        ReceiptData d;
        d.establecimiento = rows;
        ClientCall call{program, d, values, "", {}};
        call.spreadsheet = &spreadsheet;
        (*programs.find(name))(call);
    }
    // Steps pile up across exports, so a test that runs several clears them in between.
    platform::RecordingSpreadsheet spreadsheet;
};

TEST_F(Exports, OneRowPerPropertyAndYearReadByXlrd) {
    // An earlier export, in another letter case, is replaced.
    std::ofstream(data() / "MOROSOS.XLS") << "old";
    // The exports must not filter on activo; this property supplies the last row of the sheet.
    PropertyYears inactive{"A0002", years(2015, 1, {{"impre", 500}})};
    inactive.activo = false;
    const DataTable rows =
        establecimiento({{"A0001", years(2012, 3, {{"impre", 1000}, {"neto", 1100}})}, inactive});
    for (const char* name : {"tarmelmorosos", "merlatmorosos", "quembamorosos", "brisalmorosos"}) {
        exportWith(name, rows);
        // Names are compared without regard to letter case, so a leftover MOROSOS.XLS beside a new
        // morosos.xls would count as 2.
        int files = 0;
        for (const auto& e : fs::directory_iterator(data()))
            files += xbase::sameName(e.path().filename().string(), "morosos.xls");
        EXPECT_EQ(files, 1) << name;
        const auto lines = xlrdRows(platform::resolveInFolder(data(), "morosos.xls"));
        // One version line, one header and 3 + 1 property years make 6. The assertion stops the
        // test before lines[5] could be read out of range.
        ASSERT_EQ(lines.size(), 1u + 1 + 4) << name << ": " << (lines.empty() ? "" : lines[0]);
        EXPECT_EQ(lines[0], "BIFF20") << name;
        const auto header = split(lines[1]);
        const auto& cols = exportColumns(name);
        ASSERT_EQ(header.size(), cols.size()) << name;
        for (size_t i = 0; i < cols.size(); ++i) EXPECT_EQ(header[i], cols[i].header) << name;
        // Three debt years repeat the owner; the inactive property is there too.
        for (int r = 2; r <= 4; ++r) {
            const auto cells = split(lines[size_t(r)]);
            EXPECT_EQ(cells[1], "PEÑA") << name;
            EXPECT_EQ(cells[6], "A0001") << name;
            EXPECT_EQ(cells[14], std::to_string(2010 + r) + ".0") << name;
        }
        EXPECT_EQ(split(lines[5])[6], "A0002") << name;
        // Quemba's list holds this amount one column earlier than the other three.
        const size_t impre = name == std::string_view("quembamorosos") ? 15 : 16;
        EXPECT_EQ(split(lines[2])[impre], "1000.0") << name;
    }
}

TEST_F(Exports, TheTwoThatOpenTheSpreadsheetMarkTheirHeader) {
    const DataTable rows = establecimiento({{"A0001", years(2014, 1)}});
    const std::string folder = data().string();
    exportWith("tarmelmorosos", rows);
    // The whole sequence is compared because order matters: the sheet can be chosen and marked
    // only after the file is open, and "leave" comes last.
    EXPECT_EQ(spreadsheet.steps,
              (std::vector<std::string>{"start", "visible true", "open " + folder + "/morosos.xls",
                                        "sheet morosos", "color A1:AC1 6", "bold A1:AC1 true",
                                        "autofit", "leave"}));
    ASSERT_EQ(messageTexts().size(), 1u);
    EXPECT_EQ(messageTexts()[0], "Se generó el archivo tipo Excel en " + folder + "/morosos.XLS");

    spreadsheet.steps.clear();
    ui.clear();
    exportWith("merlatmorosos", rows);
    EXPECT_EQ(spreadsheet.steps[3], "sheet MOROSOS");
    // X is the 24th column, so the marked range spans Merlat's full list of 24.
    EXPECT_EQ(spreadsheet.steps[4], "color A1:X1 6");
    EXPECT_EQ(messageTexts().size(), 1u);

    for (const char* name : {"quembamorosos", "brisalmorosos"}) {
        spreadsheet.steps.clear();
        ui.clear();
        exportWith(name, rows);
        // A spreadsheet was handed to these two as well; they write the file and report it without
        // using it.
        EXPECT_TRUE(spreadsheet.steps.empty()) << name;
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Se generó el archivo tipo Excel en " +
                                                           folder + "/MOROSOS.XLS"});
    }
}

TEST_F(Exports, ASpreadsheetThatFailsShowsTheGuardedBoxAndKeepsTheFile) {
    // The recorder fails at the open step, which comes after the file is written, so the export
    // must survive the failure.
    spreadsheet.failAt = "open";
    exportWith("tarmelmorosos", establecimiento({{"A0001", years(2014, 1)}}));
    // The usual notice about the generated file still comes first, and the failure box follows it
    // at index 1.
    ASSERT_EQ(messageTexts().size(), 2u);
    EXPECT_NE(messageTexts()[1].find("No se tiene instalado EXCEL"), std::string::npos);
    EXPECT_EQ(ui.messages()[1].icon, desk::Icon::Stop);
    EXPECT_TRUE(fs::exists(data() / "morosos.xls"));
}

}  // namespace
}  // namespace receipts::testing
