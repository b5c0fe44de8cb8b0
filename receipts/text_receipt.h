#pragma once
// The toolkit of the client receipt layouts printed as text on dot-matrix printers
// (receipts/client_layouts.h): the printer's control codes, the amount pictures, the text file
// with its line ends and code page, the rows of the receipt data read by name, and the run every
// layout shares (a header when the property changes, year lines counted into pages, padding, the
// footer of the last page).

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "receipts/receipt_data.h"

namespace receipts::text {

// The printer's control sequences (ESC/P).
namespace escp {
inline constexpr std::string_view DC2 = "\x12";  // condensed off
inline constexpr std::string_view SI = "\x0f";   // condensed
inline constexpr std::string_view SO = "\x0e";   // double width for the rest of the line
inline constexpr std::string_view DC4 = "\x14";  // one-line double width off
inline constexpr std::string_view M = "\x1bM";   // 12 characters per inch
inline constexpr std::string_view P = "\x1bP";   // 10 characters per inch
inline constexpr std::string_view BoldOn =
    "\x1b"
    "E";
inline constexpr std::string_view BoldOff =
    "\x1b"
    "F";
inline constexpr std::string_view StrikeOn = "\x1bG";
inline constexpr std::string_view StrikeOff = "\x1bH";
inline constexpr std::string_view WideOn = "\x1bW1";
inline constexpr std::string_view WideOff = "\x1bW0";
}  // namespace escp

std::string blanks(int n);
std::string repeat(char c, int n);

// An amount by a picture: '#' a digit position (leading ones blank), ',' a thousands separator
// shown only where a digit stands to its left, '.' the decimal point; the value rounded to the
// picture's decimals, its minus sign just before its first digit. A value too wide for the
// picture keeps every digit (the text grows to the left, the separators following the picture's
// grouping); a comma after the last digit position shows as a blank; zero shows "0" in the
// units place.
std::string picture(double value, std::string_view pic);

// The whole value of `n` with leading zeros to `width` digits (a negative one with its sign).
std::string zeros(double n, int width);

// A date as day/month/year ("05/03/2015"); empty for an empty date.
std::string dmy(xbase::Date d);

// The bytes of one output file: texts in the Windows-1252 code page, lines ended by CR LF, never
// a form feed.
class TextFile {
  public:
    TextFile& operator<<(std::string_view text);  // UTF-8 text, written in the code page
    // The heading "AÑO" with the letter Ñ of the printer's own character table (byte 165).
    TextFile& year();
    void end();  // ends the line
    void blankLines(int n);
    const std::string& bytes() const { return bytes_; }
    // Written under a temporary name beside `file` and renamed over it, so no reader sees half.
    void save(const std::filesystem::path& file) const;

  private:
    std::string bytes_;
};

// One row of the receipt data, its columns by name; a column the data lacks reads as 0 or as
// empty text.
class Row {
  public:
    Row(const DataTable& table, size_t row) : table_(&table), row_(row) {}
    bool has(std::string_view name) const { return table_->column(name) >= 0; }
    double num(std::string_view name) const;
    std::string text(std::string_view name) const;     // as stored
    std::string trimmed(std::string_view name) const;  // blanks taken away at both ends
    xbase::Date date(std::string_view name) const;
    bool logical(std::string_view name) const;
    int year() const { return int(num("ano")); }

  private:
    const DataTable* table_;
    size_t row_;
};

// The blocks of one layout that the shared run writes.
struct Skeleton {
    int lineascuerpo = 0;                       // a page holds lineascuerpo + 1 year lines
    int overflow = 0;                           // blank lines before the header of a further page
    bool skipInactive = false;                  // billing mode: inactive properties are passed over
    bool firstReceiptOnly = false;              // stop after the first receipt
    std::function<void(const Row&)> begin;      // a new receipt: its sums to zero
    std::function<void(const Row&)> header;     // the header block (again after an overflow)
    std::function<void()> overflowed;           // after the overflow's blank lines
    std::function<void(const Row&)> body;       // one year line, added to the sums
    std::function<void(int pageLines)> footer;  // the footer; the year lines of the last page
};

// The shared run over every row of `table`: the first line DC2 ESC M, then for each property
// (a change of `codpre`) its header, its year lines counted into pages, the padding of the last
// page and its footer. Returns the number of receipts written.
int runSkeleton(TextFile& out, const DataTable& table, const Skeleton& s);

// The first line of every file.
void firstLine(TextFile& out);

}  // namespace receipts::text
