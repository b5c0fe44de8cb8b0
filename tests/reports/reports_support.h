/*
 * Builds a throwaway program folder for each test, fills its tables through the same row builders
 * that posting uses, and turns report output into plain text that a test can compare. A test runs
 * SetUp, adds properties before or beside their bills, payments and write-offs, and then runs a
 * report against data(). The row helpers open the table, write and let it go, so the reports find
 * the rows on disk. Spreadsheet files are read back by an outside Python, while the steps sent to
 * the spreadsheet program go to a recorder held by the fixture.
 */
#pragma once
// A program folder with every template and the shipped layouts, a data folder VIG15 with the
// register, the concepts and a ledger written with the posting row builders, a scripted Ui that
// also prints each previewed document to a PDF, a fixed clock (10/03/2015) and a recording
// spreadsheet program; readers of what the reports write (xlrd, pdftotext, dbfread).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desk/screen_registry.h"
#include "desk/scripted_ui.h"
#include "platform/platform_test_support.h"
#include "platform/report_document.h"
#include "platform/spreadsheet_app.h"
#include "posting/ledger_row.h"
#include "receipts/receipts_support.h"
#include "reports/ledger_reads.h"
#include "shell/program.h"
#include "support/template_tables.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace reports::testing {

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Value;

inline Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

using platform_test::capture;
using receipts::testing::PdfUi;

// Forwards every step to a recorder the test keeps.
class Forward : public platform::SpreadsheetApp {
  public:
    explicit Forward(platform::RecordingSpreadsheet& r) : r_(r) {}
    void start() override { r_.start(); }
    void setVisible(bool v) override { r_.setVisible(v); }
    void openWorkbook(const fs::path& f) override { r_.openWorkbook(f); }
    void selectSheet(const std::string& n) override { r_.selectSheet(n); }
    void setCellValue(const std::string& c, const std::string& t) override {
        r_.setCellValue(c, t);
    }
    void setInteriorColorIndex(const std::string& r, int i) override {
        r_.setInteriorColorIndex(r, i);
    }
    void setBold(const std::string& r, bool b) override { r_.setBold(r, b); }
    void autoFitColumns() override { r_.autoFitColumns(); }
    void leaveOpen() override { r_.leaveOpen(); }

  private:
    platform::RecordingSpreadsheet& r_;
};

// Writes the script to read.py in the folder, replacing the one before, and returns what it
// prints. Arguments go to the shell in single quotes, so they may hold spaces but no single quote.
inline std::string python(const fs::path& folder, const std::string& script,
                          const std::vector<std::string>& args) {
    const fs::path py = folder / "read.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(py) << script;
    std::string cmd = std::string(IP_DEBIAN_PYTHON) + " '" + py.string() + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    // Error output is joined in, so a Python traceback appears in the failed comparison.
    return capture(cmd + " 2>&1");
}

// Every sheet of a spreadsheet as xlrd reads it: "sheet NAME" lines ("sheet -" for the single
// sheet of an Excel 2.0 file, which carries no name), then one line a row, the
// cells joined by '|' (numbers without a trailing ".0").
inline std::string xlrdRows(const fs::path& file) {
    return python(file.parent_path(),
                  "import sys, xlrd\n"
                  "b = xlrd.open_workbook(sys.argv[1])\n"
                  "def show(v):\n"
                  "  if isinstance(v, float):\n"
                  "    return ('%.2f' % v).rstrip('0').rstrip('.')\n"
                  "  return v\n"
                  "for s in b.sheets():\n"
                  "  print('sheet', s.name if b.biff_version >= 50 else '-')\n"
                  "  for r in range(s.nrows):\n"
                  "    print('|'.join(str(show(s.cell_value(r, c))) for c in range(s.ncols)))\n",
                  {file.string()});
}

// A result as xlrdRows shows a sheet (without the "sheet" line).
inline std::string rowsText(const ReportRows& rows) {
    // Must format as the Python show() does, or equal results would compare as different. Dates
    // come out as the year alone, and values of other types as empty text.
    auto show = [](const Value& v) -> std::string {
        if (v.isNumeric()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", v.num());
            std::string s = buf;
            // Two decimals are always printed, so the point stops the trimming of zeros: 100 goes
            // from "100.00" to "100." and then "100", and 45.25 stays whole.
            s.erase(s.find_last_not_of('0') + 1);
            if (s.back() == '.') s.pop_back();
            return s;
        }
        if (v.isCharacter()) return v.str();
        if (v.isDate()) return v.date().empty() ? "" : std::to_string(v.date().year());
        return "";
    };
    std::string out;
    for (size_t i = 0; i < rows.names.size(); ++i) out += (i ? "|" : "") + rows.names[i];
    out += "\n";
    for (const auto& r : rows.rows) {
        for (size_t i = 0; i < r.size(); ++i) out += (i ? "|" : "") + show(r[i]);
        out += "\n";
    }
    return out;
}

class ReportsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // folders; whatever an earlier run left under the name is removed first.
        root = fs::temp_directory_path() /
               ("reports_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        programDir = root / "prog";
        fs::create_directories(programDir / "VIG15");
        for (const auto& def : testsupport::templateDefs())
            templates::writeTemplate(def, programDir);
        fs::copy(fs::path(IP_TEST_SOURCE_DIR) / ".." / "informes", programDir / "informes",
                 fs::copy_options::recursive);
        // The .ORG templates written above become the empty working tables, so this has to follow
        // writeTemplate and come before any row is added.
        for (const char* t : {"IPMAE", "IPCONCEP", "IPTRAIDC", "IPPARAME", "IPDISTRI"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        program.declare();
        program.setFolders(programDir, "VIG15");
        program.set("g_empresa", Value("MUNICIPIO DE PRUEBA"));
        program.set("g_prefusua", Value("AA"));
        setWorkingDate(ymd(2015, 3, 10));
        // The clock is fixed at ten in the morning, in milliseconds, and is separate from the
        // working date: setWorkingDate does not move it.
        program.clock = [] { return xbase::expr::ClockReading{ymd(2015, 3, 10), 10 * 3600000}; };
        setConcepts({"IMPRE", "CAS", "PAZSA"});
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path data() const { return programDir / "VIG15"; }

    // Sets the date and the period together so that the working year agrees with the working date.
    // The period is text, not a number.
    void setWorkingDate(Date d) {
        program.set("g_fecha", Value(d));
        program.set("g_periodo", Value(std::to_string(d.year())));
    }
    void setConcepts(const std::vector<std::string>& codes) {
        std::vector<std::vector<Value>> rows;
        for (const auto& c : codes) rows.push_back({Value(c), Value("CONCEPTO " + c)});
        testsupport::makeTable(data(), "IPCONCEP", rows);
    }
    // Fields not set here stay as appendBlank leaves them. Reports show the name as apellidos then
    // nombres, "PEREZ GOMEZ ANA" by default.
    void addProperty(const std::string& account, const std::string& codpre,
                     const std::string& apellidos = "PEREZ GOMEZ", bool activo = true) {
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        const uint32_t r = t->appendBlank();
        t->put(r, t->fieldIndex("cuentapre"), Value(account));
        t->put(r, t->fieldIndex("codpre"), Value(codpre));
        t->put(r, t->fieldIndex("activo"), Value(activo));
        t->put(r, t->fieldIndex("nombre_pre"), Value("LOTE " + account));
        t->put(r, t->fieldIndex("nombres"), Value("ANA"));
        t->put(r, t->fieldIndex("apellidos"), Value(apellidos));
        t->put(r, t->fieldIndex("direccion"), Value("CALLE " + account));
        t->put(r, t->fieldIndex("numero_ide"), Value(79000000.0));
    }

    // Returns the record number, which reverse() needs to find the row again.
    uint32_t append(const posting::LedgerRow& row) {
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        posting::LedgerWriter w(*t);
        return w.append(row);
    }
    // A bill row.
    uint32_t bill(const std::string& account, int year, const std::string& codcon, double monto,
                  const std::string& numero = "IP000001") {
        posting::ConceptLine line;
        line.codcon = codcon;
        line.cxcvac = "130505";
        posting::BillDocument doc{account, numero, numero, ymd(year, 1, 15), year, "08:00:00"};
        return append(posting::rangeBillRow(line, doc, monto, ymd(year, 3, 31)));
    }
    // The part that payments and write-offs have in common. Amounts are given as positives; the
    // row builders make them lessen the balance.
    posting::Settlement settlement(const std::string& account, int year, const std::string& codcon,
                                   double monto, Date when, const std::string& numero) {
        posting::Settlement s;
        s.codigo = "110505";
        s.apu_dir = account;
        s.numero = numero;
        s.comproba = "IP000900";
        s.codcon = codcon;
        s.hora = "09:00:00";
        s.emision = when;
        s.vence = ymd(year, 3, 31);
        s.fec_fac = ymd(year, 1, 15);
        s.prdopago = year;
        s.monto = monto;
        return s;
    }
    // A payment of `monto` with its interest and discount.
    uint32_t pay(const std::string& account, int year, const std::string& codcon, double monto,
                 double interes, double de, Date when, const std::string& numero = "IP000001") {
        posting::Settlement s = settlement(account, year, codcon, monto, when, numero);
        s.interes = interes;
        s.de = de;
        // Interest adds to the cash received and the discount takes from it: 2015 with a discount
        // of 201.5 gives 1813.5. The balance falls by monto, not by neto.
        s.neto = monto + interes - de;
        return append(posting::paymentRow(s));
    }
    uint32_t writeOff(const std::string& account, int year, const std::string& codcon, double monto,
                      posting::WriteOff kind, const std::string& numero = "IP000001",
                      Date when = ymd(2015, 2, 1)) {
        return append(
            posting::writeOffRow(settlement(account, year, codcon, monto, when, numero), kind));
    }
    // A reversal marks the rows it takes out deleted.
    void reverse(uint32_t recno) {
        auto t = xbase::Table::open(data() / "IPTRAIDC.DBF");
        t->setDeleted(recno, true);
    }

    SpreadsheetFactory recorder() {
        // The lambda keeps a pointer to the fixture, so the factory must not be used after the
        // test ends.
        return [this] { return std::make_unique<Forward>(excel); };
    }

    fs::path root, programDir;
    // Must stay above program: members are built in the order declared, and program is built with
    // a reference to ui.
    PdfUi ui;
    shell::Program program{ui};
    platform::RecordingSpreadsheet excel;
    desk::ScreenRegistry screens;
};

}  // namespace reports::testing
