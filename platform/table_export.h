#pragma once
// Tables to spreadsheets and to report rows. EXPORTA_XLS is the report screens' one way of
// writing a result table to the data folder: row 1 the field names in field order, then every
// row that is not deleted, in record order; a file of the same name is replaced without asking.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/report.h"
#include "platform/spreadsheet_file.h"
#include "xbase/table.h"

namespace platform {

// The sheet of a table, named `sheetName`.
Sheet sheetOfTable(xbase::Table& table, std::string sheetName);

// Writes <dataFolder>/<baseName>.XLS (an existing file of that name in any case is replaced);
// the single sheet is named after the base name. Returns the file written.
std::filesystem::path EXPORTA_XLS(xbase::Table& table, const std::filesystem::path& dataFolder,
                                  std::string_view baseName, XlsFormat format);

// The same into a file the user named: ".XLS" is added when the name has no extension and a
// name without a folder lands in the data folder.
std::filesystem::path exportTableTo(xbase::Table& table, const std::filesystem::path& dataFolder,
                                    std::string_view typedName, XlsFormat format);

// A result held in memory (its names, then its rows), written the same two ways. A result longer
// than one sheet continues on further sheets of an Excel 5.0 workbook under the same file name
// (platform/spreadsheet_file.h, writeBook); `book` says how it was written.
struct Exported {
    std::filesystem::path file;
    WrittenBook book;
};
Sheet sheetOfRows(const ReportRows& rows, std::string sheetName);
Exported EXPORTA_XLS(const ReportRows& rows, const std::filesystem::path& dataFolder,
                     std::string_view baseName, XlsFormat format);
Exported exportTableTo(const ReportRows& rows, const std::filesystem::path& dataFolder,
                       std::string_view typedName, XlsFormat format);

// Where an export of a name the user typed goes: a plain file name of the data folder with the
// spreadsheet's extension (".XLS" added when the name has none). `refusal` says why nothing may
// be written: a folder, a drive or "..", a character no file name holds, any other extension (so
// no table, index, memo, log or suite file is ever replaced), or an entry of that name that is
// not a plain file. `exists`: an earlier export of that name is there, to be asked about.
struct ExportTarget {
    std::filesystem::path file;
    std::string refusal;
    bool exists = false;
};
ExportTarget spreadsheetTarget(const std::filesystem::path& dataFolder, std::string_view typedName);

// The rows of a table for a report (deleted rows left out).
ReportRows reportRowsOf(xbase::Table& table);
// Opens a layout's table by name in the data folder, read-only; with a test, only the rows it
// keeps are held (a layout over the whole ledger holds only what its filter selects), and with
// `fields` only those of the table's fields (ignoring case; empty: all).
struct TableReader {
    std::filesystem::path dataFolder;
    ReportRows operator()(const std::string& name, const RowTest& keep = {}) const {
        return (*this)(name, {}, keep);
    }
    ReportRows operator()(const std::string& name, const std::vector<std::string>& fields,
                          const RowTest& keep) const;
};
TableReader tablesIn(std::filesystem::path dataFolder);

}  // namespace platform
