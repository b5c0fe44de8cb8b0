#pragma once
// Spreadsheet files written by the system itself: an Excel 2.0 worksheet (BIFF2, a bare record
// stream whose single sheet takes the file's base name) or an Excel 5.0 workbook (BIFF5 in a
// compound document, one sheet named explicitly). Texts are Windows-1252, at most 255
// characters a cell; numbers and dates are numbers (dates with a day/month/year format).
// The look (header fill and bold, fitted columns) is written only where a caller asks for it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace platform {

enum class XlsFormat { Excel2, Excel5 };

// One worksheet: rows of values; row 0 holds the column names. Character values are written as
// texts without their trailing blanks, logicals as the texts "T" and "F", null values and empty
// dates as empty cells.
struct Sheet {
    std::string name;
    std::vector<std::vector<xbase::Value>> rows;
};

// How the header range of row 1 looks after the desktop program's formatting steps.
struct SheetLook {
    int headerFirstColumn = -1;  // 0-based, inclusive; -1: no header range
    int headerLastColumn = -1;
    int fillColorIndex = 0;  // the spreadsheet's standard palette, 1..56 (6 yellow); 0 none
    bool bold = false;
    bool fitColumns = false;
};

// The two formats' limits; a larger sheet is refused with std::length_error.
constexpr int kXlsMaxRows = 16384;
constexpr int kXlsMaxColumns = 256;

std::string biff2Stream(const Sheet& sheet, const SheetLook& look = {});
std::string biff5Stream(const Sheet& sheet, const SheetLook& look = {});
// A workbook of several sheets, each with the same look.
std::string biff5Book(const std::vector<Sheet>& sheets, const SheetLook& look = {});
// A compound document holding one stream under `streamName`.
std::string compoundDocument(std::string_view streamName, std::string_view stream);
// The named stream of a compound document; throws std::runtime_error when absent or unreadable.
std::string compoundStream(std::string_view document, std::string_view streamName);

// The file's bytes in the asked format.
std::string xlsBytes(const Sheet& sheet, XlsFormat format, const SheetLook& look = {});
// Writes (replacing any file of that name) the sheet; an Excel 2.0 file ignores sheet.name.
void writeXls(const std::filesystem::path& path, const Sheet& sheet, XlsFormat format,
              const SheetLook& look = {});
// A result longer than one sheet: the names row (row 0) heads every sheet and the rows after it
// continue on further sheets of kXlsMaxRows rows each, named after the sheet's name and their
// number (the name cut to leave room for it). A sheet that fits comes back alone and unrenamed.
std::vector<Sheet> splitSheet(const Sheet& sheet);
// What writeBook wrote: the format (Excel 5.0 whenever several sheets were needed), the names
// of the sheets and the rows after the names row.
struct WrittenBook {
    XlsFormat format = XlsFormat::Excel2;
    std::vector<std::string> sheets;
    size_t rows = 0;
};
// Writes a result of any length under one file name: a sheet that fits as writeXls does, a
// longer one as an Excel 5.0 workbook continuing on further sheets (splitSheet). Nothing is cut.
WrittenBook writeBook(const std::filesystem::path& path, const Sheet& sheet, XlsFormat format,
                      const SheetLook& look = {});
// Reads back the first sheet of a file this writer wrote (either format); an Excel 2.0 sheet is
// named after the file's base name. Numbers with a date format come back as dates.
Sheet readXls(const std::filesystem::path& path);
// Every sheet of a file this writer wrote, in workbook order.
std::vector<Sheet> readXlsBook(const std::filesystem::path& path);

// "A1:H1" → first and last 0-based columns of row 1; "C1" → one column. Throws
// std::invalid_argument for anything else.
std::pair<int, int> columnsOfRange(std::string_view range);
// "A" → 0, "AB" → 27.
int columnIndex(std::string_view letters);

}  // namespace platform
