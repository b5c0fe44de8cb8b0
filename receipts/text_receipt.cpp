/*
 * Builds receipt text for dot-matrix printers in memory and then writes it to disk in one step.
 * The formatting helpers turn amounts, whole numbers and dates into text, and TextFile gathers the
 * bytes until save() is called. runSkeleton() reads the data table through Row and calls the
 * layout's blocks in the order they stand on paper, adding the blank lines between them. The rows
 * of one property must stand together, since a change of codpre closes the open receipt.
 */
#include "receipts/text_receipt.h"

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "xbase/codepage.h"
#include "xbase/number.h"

namespace receipts::text {

namespace fs = std::filesystem;

std::string blanks(int n) {
    return std::string(size_t(std::max(n, 0)), ' ');
}

std::string repeat(char c, int n) {
    return std::string(size_t(std::max(n, 0)), c);
}

std::string picture(double value, std::string_view pic) {
    const size_t point = pic.find('.');
    const std::string_view whole = pic.substr(0, point);
    const int decimals = point == std::string_view::npos ? 0 : int(pic.size() - point - 1);
    std::string digits = xbase::roundedDigits(value, decimals);
    // The sign counts only if a digit other than zero survives the rounding: -0.004 under two
    // decimals prints without a minus.
    const bool negative = value < 0 && digits.find_first_not_of('0') != std::string::npos;
    while (int(digits.size()) < decimals + 1) digits.insert(digits.begin(), '0');
    // At least decimals + 1 digits are in hand here, so a units digit always remains: "005" with
    // two decimals splits into "0" and "05".
    const std::string integer = digits.substr(0, digits.size() - size_t(decimals));
    const std::string fraction = digits.substr(digits.size() - size_t(decimals));

    // The integer part from its right end: trailing commas are blanks; each digit position takes
    // the next digit; a comma shows only where a digit is still to come on its left.
    std::string out;
    size_t end = whole.size();
    // These blanks go after the number and count in its width: 12 under "###," gives " 12 ".
    while (end > 0 && whole[end - 1] == ',') {
        out.insert(out.begin(), ' ');
        --end;
    }
    const std::string_view positions = whole.substr(0, end);
    const bool grouped = positions.find(',') != std::string_view::npos;
    size_t next = integer.size();  // digits still to place: integer[0, next)
    int sinceComma = 0;
    std::string body;
    // 1234567 under "###,###" fills the positions as "234,567" and leaves next at 1; the loop
    // after this one then adds a comma, as three digits stand since the last, and the 1, giving
    // "1,234,567".
    for (size_t i = positions.size(); i-- > 0 && next > 0;) {
        if (positions[i] == ',') {
            body.insert(body.begin(), ',');
            sinceComma = 0;
        } else {
            body.insert(body.begin(), integer[--next]);
            ++sinceComma;
        }
    }
    // Digits beyond the picture: the text grows, grouped by three where the picture groups.
    while (next > 0) {
        if (grouped && sinceComma == 3) {
            body.insert(body.begin(), ',');
            sinceComma = 0;
        }
        body.insert(body.begin(), integer[--next]);
        ++sinceComma;
    }
    if (!body.empty() && body.front() == ',') body.erase(body.begin());
    if (negative) body.insert(body.begin(), '-');
    std::string text = body;
    if (decimals > 0) text += "." + fraction;
    text += out;
    const size_t width = pic.size();
    // -1234.5 under "###,###.##" makes "-1,234.50", nine characters, so one blank goes in front.
    if (text.size() < width) text.insert(text.begin(), width - text.size(), ' ');
    return text;
}

std::string zeros(double n, int width) {
    // The sign is read after rounding, so -0.4 to width 4 gives "0000". A minus takes one place of
    // the width: -7 gives "-007".
    const double v = xbase::roundHalfAway(n, 0);
    std::string digits = xbase::roundedDigits(v, 0);
    const bool negative = v < 0;
    const int room = width - (negative ? 1 : 0);
    if (int(digits.size()) < room) digits.insert(digits.begin(), size_t(room) - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

std::string dmy(xbase::Date d) {
    if (d.empty()) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day(), d.month(), d.year());
    return buf;
}

TextFile& TextFile::operator<<(std::string_view text) {
    bytes_ += xbase::utf8ToCp1252(text);
    return *this;
}

TextFile& TextFile::year() {
    // Appended raw, past the conversion of operator<<, which would turn Ñ into its Windows-1252
    // byte, 0xD1.
    bytes_ += "A\xA5O";
    return *this;
}

void TextFile::end() {
    bytes_ += "\r\n";
}

void TextFile::blankLines(int n) {
    for (int i = 0; i < n; ++i) end();
}

void TextFile::save(const fs::path& file) const {
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system; the process id keeps two processes from writing the same one.
    const fs::path tmp =
        file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()));
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(bytes_.data(), std::streamsize(bytes_.size()));
        // Closing flushes the buffer, so the test that follows also catches a write that fails
        // only at this point, such as on a full disk.
        f.close();
        if (!f) {
            std::error_code ec;
            fs::remove(tmp, ec);
            throw fs::filesystem_error("no se pudo escribir", file,
                                       std::make_error_code(std::errc::io_error));
        }
    }
    fs::rename(tmp, file);
}

double Row::num(std::string_view name) const {
    const int c = table_->column(name);
    if (c < 0) return 0;
    const xbase::Value& v = table_->rows[row_][size_t(c)];
    // Character values are not parsed: a number stored as text reads as 0.
    if (v.isNumeric()) return v.num();
    if (v.isLogical()) return v.logical() ? 1 : 0;
    return 0;
}

std::string Row::text(std::string_view name) const {
    const int c = table_->column(name);
    if (c < 0) return {};
    const xbase::Value& v = table_->rows[row_][size_t(c)];
    if (v.isCharacter()) return v.str();
    if (v.isNumeric()) return xbase::formatGeneral(v.num(), 15);
    return {};
}

std::string Row::trimmed(std::string_view name) const {
    const std::string t = text(name);
    const size_t b = t.find_first_not_of(' ');
    // Without this return a text of blanks only would pass npos to substr, which throws.
    if (b == std::string::npos) return {};
    return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

xbase::Date Row::date(std::string_view name) const {
    const int c = table_->column(name);
    if (c < 0) return {};
    const xbase::Value& v = table_->rows[row_][size_t(c)];
    return v.isDate() ? v.date() : xbase::Date{};
}

bool Row::logical(std::string_view name) const {
    const int c = table_->column(name);
    if (c < 0) return false;
    const xbase::Value& v = table_->rows[row_][size_t(c)];
    // A missing column reads as false, so under skipInactive a table without activo yields no
    // receipts.
    return v.isLogical() && v.logical();
}

void firstLine(TextFile& out) {
    out << escp::DC2 << escp::M;
    out.end();
}

int runSkeleton(TextFile& out, const DataTable& table, const Skeleton& s) {
    firstLine(out);
    int receipts = 0, lines = 0;
    bool open = false;
    std::string current;
    auto finish = [&] {
        // With lineascuerpo 10 and 3 year lines, 8 blank lines bring the body to 11. The footer
        // still receives 3, as the padding is not counted.
        if (lines < s.lineascuerpo) out.blankLines(s.lineascuerpo + 1 - lines);
        s.footer(lines);
    };
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const Row row(table, i);
        if (s.skipInactive && !row.logical("activo")) continue;
        const std::string codpre = row.text("codpre");
        // The open flag is needed because an empty codpre on the first row would equal the initial
        // current.
        if (!open || codpre != current) {
            if (open) {
                finish();
                if (s.firstReceiptOnly) return receipts;
            }
            open = true;
            current = codpre;
            ++receipts;
            lines = 0;
            if (s.begin) s.begin(row);
            s.header(row);
        }
        // Tested before a line is written, so a body that exactly fills the page starts no further
        // one: with lineascuerpo 10 the twelfth line does. begin is not called again, so the
        // receipt's sums run on, and overflowed comes after the repeated header.
        if (lines == s.lineascuerpo + 1) {
            out.blankLines(s.overflow);
            s.header(row);
            if (s.overflowed) s.overflowed();
            lines = 0;
        }
        s.body(row);
        ++lines;
    }
    // No change of property follows the last receipt, so it is closed here; a table without rows
    // leaves just the first line and returns 0.
    if (open) finish();
    return receipts;
}

}  // namespace receipts::text
