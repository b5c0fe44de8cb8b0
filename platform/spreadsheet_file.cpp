#include "platform/spreadsheet_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "platform/folders.h"
#include "xbase/codepage.h"
#include "xbase/number.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------------------------
// Little-endian record building.

class Bytes {
  public:
    void u8(unsigned v) { s_ += static_cast<char>(v & 0xFF); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        u32(static_cast<uint32_t>(bits));
        u32(static_cast<uint32_t>(bits >> 32));
    }
    void raw(std::string_view b) { s_.append(b); }
    void zeros(size_t n) { s_.append(n, '\0'); }
    void str8(std::string_view cp1252) {  // byte string, 8-bit length
        u8(cp1252.size());
        raw(cp1252);
    }
    void str16(std::string_view cp1252) {  // byte string, 16-bit length
        u16(cp1252.size());
        raw(cp1252);
    }
    std::string& data() { return s_; }
    size_t size() const { return s_.size(); }

  private:
    std::string s_;
};

void record(Bytes& out, unsigned id, Bytes body) {
    out.u16(id);
    out.u16(body.size());
    out.raw(body.data());
}

uint16_t rd16(std::string_view s, size_t at) {
    if (at + 2 > s.size()) throw std::runtime_error("Archivo de hoja de cálculo truncado");
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
uint32_t rd32(std::string_view s, size_t at) {
    return rd16(s, at) | uint32_t(rd16(s, at + 2)) << 16;
}
double rdf64(std::string_view s, size_t at) {
    uint64_t bits = rd32(s, at) | uint64_t(rd32(s, at + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// ---------------------------------------------------------------------------------------------
// Cells.

// Excel's day numbers count from 30 December 1899 (Julian day 2415019).
constexpr int32_t kExcelEpochJdn = 2415019;

enum class CellKind { Empty, Text, Number, Date, DateTime };

struct Cell {
    CellKind kind = CellKind::Empty;
    std::string text;  // Windows-1252
    double number = 0;
};

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string clip255(std::string cp1252) {
    if (cp1252.size() > 255) cp1252.resize(255);
    return cp1252;
}

Cell toCell(const xbase::Value& v) {
    Cell c;
    switch (v.type()) {
        case xbase::ValueType::Character: {
            std::string t = clip255(xbase::utf8ToCp1252(rtrim(v.str())));
            if (!t.empty()) c = {CellKind::Text, t, 0};
            break;
        }
        case xbase::ValueType::Numeric:
            c = {CellKind::Number, {}, v.num()};
            break;
        case xbase::ValueType::Date:
            if (!v.date().empty()) c = {CellKind::Date, {}, double(v.date().jdn - kExcelEpochJdn)};
            break;
        case xbase::ValueType::DateTime:
            if (!v.dateTime().empty())
                c = {CellKind::DateTime,
                     {},
                     double(v.dateTime().jdn - kExcelEpochJdn) + v.dateTime().msec / 86400000.0};
            break;
        case xbase::ValueType::Logical:
            c = {CellKind::Text, v.logical() ? "T" : "F", 0};
            break;
        case xbase::ValueType::Null:
            break;
    }
    return c;
}

size_t displayLength(const Cell& c) {
    switch (c.kind) {
        case CellKind::Text:
            return c.text.size();
        case CellKind::Number: {
            return xbase::formatGeneral(c.number, 10).size();
        }
        case CellKind::Date:
            return 10;
        case CellKind::DateTime:
            return 19;
        case CellKind::Empty:
            break;
    }
    return 0;
}

struct Grid {
    std::vector<std::vector<Cell>> rows;
    int columns = 0;
};

Grid toGrid(const Sheet& sheet, const SheetLook& look) {
    if (sheet.rows.size() > size_t(kXlsMaxRows))
        throw std::length_error("La hoja tiene " + std::to_string(sheet.rows.size()) +
                                " filas; el formato admite " + std::to_string(kXlsMaxRows));
    Grid g;
    for (const auto& r : sheet.rows) {
        std::vector<Cell> cells;
        cells.reserve(r.size());
        for (const auto& v : r) cells.push_back(toCell(v));
        g.columns = std::max(g.columns, int(cells.size()));
        g.rows.push_back(std::move(cells));
    }
    if (look.headerLastColumn >= 0) g.columns = std::max(g.columns, look.headerLastColumn + 1);
    if (g.columns > kXlsMaxColumns)
        throw std::length_error("La hoja tiene " + std::to_string(g.columns) +
                                " columnas; el formato admite " + std::to_string(kXlsMaxColumns));
    if (g.rows.empty() && look.headerLastColumn >= 0) g.rows.emplace_back();
    return g;
}

bool inHeader(const SheetLook& look, size_t row, int col) {
    return row == 0 && col >= look.headerFirstColumn && col <= look.headerLastColumn;
}

// Every cell to write, in row order: the non-empty ones and the whole header range.
template <class Fn>
void forEachCell(const Grid& g, const SheetLook& look, Fn fn) {
    const Cell empty;
    for (size_t r = 0; r < g.rows.size(); ++r) {
        for (int c = 0; c < g.columns; ++c) {
            const Cell& cell = c < int(g.rows[r].size()) ? g.rows[r][c] : empty;
            const bool header = inHeader(look, r, c);
            if (cell.kind != CellKind::Empty || header) fn(uint16_t(r), uint16_t(c), cell, header);
        }
    }
}

// Width of each column in 1/256 of a character, fitted to the longest content.
std::vector<unsigned> fittedWidths(const Grid& g) {
    std::vector<unsigned> w(g.columns, 0);
    for (const auto& r : g.rows)
        for (size_t c = 0; c < r.size(); ++c) w[c] = std::max<unsigned>(w[c], displayLength(r[c]));
    for (auto& x : w) x = std::min<unsigned>(std::max<unsigned>(x, 2) + 2, 255) * 256;
    return w;
}

// ---------------------------------------------------------------------------------------------
// Excel 2.0: the worksheet stream alone. Cells carry 3 attribute bytes: XF, format and font
// indexes, and style bits. Format 0 General, 1 date, 2 date and time; font 0 plain, 1 bold.

constexpr const char* kDateFormat = "dd/mm/yyyy";
constexpr const char* kDateTimeFormat = "dd/mm/yyyy hh:mm:ss";

void biff2Cell(Bytes& out, uint16_t row, uint16_t col, const Cell& c, bool bold) {
    auto attrs = [&](Bytes& b, unsigned format) {
        b.u16(row);
        b.u16(col);
        b.u8(0);
        b.u8(format | (bold ? 1u << 6 : 0u));
        b.u8(0);
    };
    Bytes b;
    switch (c.kind) {
        case CellKind::Empty:
            attrs(b, 0);
            record(out, 0x0001, b);
            break;
        case CellKind::Text:
            attrs(b, 0);
            b.str8(c.text);
            record(out, 0x0004, b);
            break;
        case CellKind::Number:
        case CellKind::Date:
        case CellKind::DateTime:
            attrs(b, c.kind == CellKind::Date ? 1 : c.kind == CellKind::DateTime ? 2 : 0);
            b.f64(c.number);
            record(out, 0x0003, b);
            break;
    }
}

void fontBiff2(Bytes& out, bool bold) {
    Bytes b;
    b.u16(200);
    b.u16(bold ? 0x0001 : 0x0000);
    b.str8("Arial");
    record(out, 0x0031, b);
}

// ---------------------------------------------------------------------------------------------
// Excel 5.0: workbook globals (fonts, formats, XF records, the sheet directory) then the sheet.
// XF 0..14 are the style records every workbook carries, 15 the plain cell, 16 date, 17 date and
// time, 18 the header range.

enum Xf : uint16_t { kXfCell = 15, kXfDate = 16, kXfDateTime = 17, kXfHeader = 18 };
constexpr uint16_t kFmtDate = 164, kFmtDateTime = 165;

void fontBiff5(Bytes& out, bool bold) {
    Bytes b;
    b.u16(200);
    b.u16(bold ? 0x0001 : 0x0000);
    b.u16(0x7FFF);  // automatic colour
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.u8(0);
    b.str8("Arial");
    record(out, 0x0031, b);
}

void xfBiff5(Bytes& out, uint16_t font, uint16_t format, bool style, uint8_t used,
             unsigned fillColour) {
    Bytes b;
    b.u16(font);
    b.u16(format);
    b.u16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent (0xFFF)
    b.u8(0x20);                      // general alignment, bottom
    b.u8(used);
    // Pattern colour (0x40 automatic) and background colour (0x41 window) with the fill pattern;
    // no borders.
    uint32_t fill = fillColour ? (fillColour | 0x41u << 7 | 1u << 16) : (0x40u | 0x41u << 7);
    b.u32(fill);
    b.u32(0);
    record(out, 0x00E0, b);
}

void biff5Cell(Bytes& out, uint16_t row, uint16_t col, const Cell& c, uint16_t xf) {
    Bytes b;
    b.u16(row);
    b.u16(col);
    switch (c.kind) {
        case CellKind::Empty:
            b.u16(xf);
            record(out, 0x0201, b);
            break;
        case CellKind::Text:
            b.u16(xf);
            b.str16(c.text);
            record(out, 0x0204, b);
            break;
        case CellKind::Number:
        case CellKind::Date:
        case CellKind::DateTime:
            b.u16(c.kind == CellKind::Date       ? uint16_t(kXfDate)
                  : c.kind == CellKind::DateTime ? uint16_t(kXfDateTime)
                                                 : xf);
            b.f64(c.number);
            record(out, 0x0203, b);
            break;
    }
}

std::string sheetName(const std::string& utf8) {
    std::string n = xbase::utf8ToCp1252(utf8);
    for (char& ch : n)
        if (std::strchr("[]:*?/\\", ch)) ch = '_';
    if (n.size() > 31) n.resize(31);
    if (n.empty()) n = "Hoja1";
    return n;
}

}  // namespace

// -----------------------------------------------------------------------------------------------

std::string biff2Stream(const Sheet& sheet, const SheetLook& look) {
    const Grid g = toGrid(sheet, look);
    Bytes out;
    {
        Bytes b;
        b.u16(0x0002);
        b.u16(0x0010);  // worksheet
        record(out, 0x0009, b);
    }
    {
        Bytes b;
        b.u16(1252);
        record(out, 0x0042, b);
    }
    fontBiff2(out, false);
    fontBiff2(out, true);
    for (const char* f : {"General", kDateFormat, kDateTimeFormat}) {
        Bytes b;
        b.str8(f);
        record(out, 0x001E, b);
    }
    if (look.fitColumns) {
        const auto widths = fittedWidths(g);
        for (int c = 0; c < g.columns; ++c) {
            Bytes b;
            b.u8(c);
            b.u8(c);
            b.u16(widths[c]);
            record(out, 0x0024, b);
        }
    }
    {
        Bytes b;
        b.u16(0);
        b.u16(g.rows.size());
        b.u16(0);
        b.u16(g.columns);
        record(out, 0x0000, b);
    }
    forEachCell(g, look, [&](uint16_t r, uint16_t c, const Cell& cell, bool header) {
        biff2Cell(out, r, c, cell, header && look.bold);
    });
    record(out, 0x000A, Bytes());
    return std::move(out.data());
}

namespace {

void bof5(Bytes& out, unsigned type) {
    Bytes b;
    b.u16(0x0500);
    b.u16(type);
    b.u16(0x096C);  // the build and year of Excel 5.0
    b.u16(0x07C9);
    record(out, 0x0809, b);
}

Bytes worksheet(const Grid& g, const SheetLook& look, bool first) {
    Bytes ws;
    bof5(ws, 0x0010);
    if (look.fitColumns) {
        const auto widths = fittedWidths(g);
        for (int c = 0; c < g.columns; ++c) {
            Bytes b;
            b.u16(c);
            b.u16(c);
            b.u16(widths[c]);
            b.u16(kXfCell);
            b.u16(0);
            b.u16(0);
            record(ws, 0x007D, b);
        }
    }
    {
        Bytes b;
        b.u16(0);
        b.u16(g.rows.size());
        b.u16(0);
        b.u16(g.columns);
        b.u16(0);
        record(ws, 0x0200, b);
    }
    forEachCell(g, look, [&](uint16_t r, uint16_t c, const Cell& cell, bool header) {
        biff5Cell(ws, r, c, cell, header ? kXfHeader : kXfCell);
    });
    {
        Bytes b;
        // Gridlines, headings, zeros, automatic grid colour; the first sheet selected and shown.
        b.u16(first ? 0x06B6 : 0x00B6);
        b.u16(0);
        b.u16(0);
        b.u32(0);
        record(ws, 0x023E, b);
    }
    record(ws, 0x000A, Bytes());
    return ws;
}

}  // namespace

std::string biff5Book(const std::vector<Sheet>& sheets, const SheetLook& look) {
    if (sheets.empty()) throw std::invalid_argument("El libro no tiene hojas");
    std::vector<Grid> grids;
    for (const Sheet& sheet : sheets) grids.push_back(toGrid(sheet, look));
    Bytes globals;
    bof5(globals, 0x0005);
    {
        Bytes b;
        b.u16(1252);
        record(globals, 0x0042, b);
    }
    {
        Bytes b;
        for (unsigned v : {0x0168u, 0x001Eu, 0x3A5Cu, 0x23BEu, 0x0038u, 0u, 0u, 1u, 0x0258u})
            b.u16(v);
        record(globals, 0x003D, b);
    }
    // Four fonts (index 4 does not exist in this format): 0 plain, 1 bold, 2 and 3 plain.
    fontBiff5(globals, false);
    fontBiff5(globals, true);
    fontBiff5(globals, false);
    fontBiff5(globals, false);
    for (auto [index, text] : {std::pair{kFmtDate, kDateFormat}, {kFmtDateTime, kDateTimeFormat}}) {
        Bytes b;
        b.u16(index);
        b.str8(text);
        record(globals, 0x041E, b);
    }
    for (int i = 0; i < 15; ++i) xfBiff5(globals, 0, 0, true, i == 0 ? 0x00 : 0xF4, 0);
    xfBiff5(globals, 0, 0, false, 0x00, 0);
    xfBiff5(globals, 0, kFmtDate, false, 0x04, 0);
    xfBiff5(globals, 0, kFmtDateTime, false, 0x04, 0);
    // Excel's ColorIndex n is entry n + 7 of the file's palette.
    const unsigned fill = look.fillColorIndex > 0 ? unsigned(look.fillColorIndex) + 7 : 0;
    xfBiff5(globals, look.bold ? 1 : 0, 0, false, 0x48, fill);
    {
        Bytes b;
        b.u16(0x8000);  // built-in style "Normal" on XF 0
        b.u8(0);
        b.u8(0xFF);
        record(globals, 0x0293, b);
    }
    std::vector<std::string> names;
    for (const Sheet& sheet : sheets) names.push_back(sheetName(sheet.name));
    std::vector<Bytes> worksheets(grids.size());
    for (size_t i = 0; i < grids.size(); ++i) worksheets[i] = worksheet(grids[i], look, i == 0);
    // Each BOUNDSHEET carries its sheet's offset, known once the globals' length is.
    size_t offset = globals.size() + 4;  // + EOF
    for (const auto& name : names) offset += 4 + 4 + 2 + 1 + name.size();
    for (size_t i = 0; i < names.size(); ++i) {
        Bytes b;
        b.u32(offset);
        b.u8(0);
        b.u8(0);
        b.str8(names[i]);
        record(globals, 0x0085, b);
        offset += worksheets[i].size();
    }
    record(globals, 0x000A, Bytes());
    std::string out = std::move(globals.data());
    for (auto& ws : worksheets) out += ws.data();
    return out;
}

std::string biff5Stream(const Sheet& sheet, const SheetLook& look) {
    return biff5Book({sheet}, look);
}

// -----------------------------------------------------------------------------------------------
// Compound document, version 3 (512-byte sectors). The one stream is padded to the 4096-byte
// cut-off so that it lives in regular sectors and no mini stream is needed.

namespace {

constexpr uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                   kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
constexpr size_t kSector = 512;

void dirEntry(Bytes& out, std::string_view name, uint8_t type, uint32_t child, uint32_t start,
              uint32_t size) {
    Bytes b;
    for (char c : name) b.u16(static_cast<uint8_t>(c));
    b.zeros(64 - 2 * name.size());
    b.u16(name.empty() ? 0 : 2 * (name.size() + 1));
    b.u8(type);
    b.u8(1);  // black
    b.u32(kNoStream);
    b.u32(kNoStream);
    b.u32(child);
    b.zeros(16 + 4 + 16);
    b.u32(start);
    b.u32(size);
    b.u32(0);
    out.raw(b.data());
}

}  // namespace

std::string compoundDocument(std::string_view streamName, std::string_view stream) {
    std::string body(stream);
    if (body.size() < 4096) body.resize(4096, '\0');
    body.resize((body.size() + kSector - 1) / kSector * kSector, '\0');
    const uint32_t n = body.size() / kSector;
    uint32_t f = 1, d = 0;
    for (;;) {
        const uint32_t total = n + 1 + f + d;
        const uint32_t f2 = (total + 127) / 128;
        const uint32_t d2 = f2 > 109 ? (f2 - 109 + 126) / 127 : 0;
        if (f2 == f && d2 == d) break;
        f = f2;
        d = d2;
    }
    const uint32_t dirSector = n, firstFat = n + 1, firstDif = n + 1 + f;
    std::vector<uint32_t> fat(size_t(f) * 128, kFreeSect);
    for (uint32_t i = 0; i < n; ++i) fat[i] = i + 1 < n ? i + 1 : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (uint32_t i = 0; i < f; ++i) fat[firstFat + i] = kFatSect;
    for (uint32_t i = 0; i < d; ++i) fat[firstDif + i] = kDifSect;

    Bytes out;
    out.raw(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    out.zeros(16);
    out.u16(0x003E);
    out.u16(0x0003);
    out.u16(0xFFFE);
    out.u16(9);
    out.u16(6);
    out.zeros(6);
    out.u32(0);
    out.u32(f);
    out.u32(dirSector);
    out.u32(0);
    out.u32(4096);
    out.u32(kEndOfChain);
    out.u32(0);
    out.u32(d ? firstDif : kEndOfChain);
    out.u32(d);
    for (uint32_t i = 0; i < 109; ++i) out.u32(i < f ? firstFat + i : kFreeSect);

    out.raw(body);
    Bytes dir;
    dirEntry(dir, "Root Entry", 5, 1, kEndOfChain, 0);
    dirEntry(dir, streamName, 2, kNoStream, 0, body.size());
    dirEntry(dir, "", 0, kNoStream, 0, 0);
    dirEntry(dir, "", 0, kNoStream, 0, 0);
    out.raw(dir.data());
    for (uint32_t v : fat) out.u32(v);
    for (uint32_t i = 0; i < d; ++i) {
        for (uint32_t k = 0; k < 127; ++k) {
            const uint32_t idx = 109 + i * 127 + k;
            out.u32(idx < f ? firstFat + idx : kFreeSect);
        }
        out.u32(i + 1 < d ? firstDif + i + 1 : kEndOfChain);
    }
    return std::move(out.data());
}

std::string compoundStream(std::string_view doc, std::string_view streamName) {
    if (doc.size() < 512 ||
        doc.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        throw std::runtime_error("No es un documento compuesto");
    const size_t sector = size_t(1) << rd16(doc, 30);
    auto at = [&](uint32_t s) { return (size_t(s) + 1) * sector; };
    const uint32_t fatCount = rd32(doc, 44);
    std::vector<uint32_t> fatSectors;
    for (uint32_t i = 0; i < std::min<uint32_t>(fatCount, 109); ++i)
        fatSectors.push_back(rd32(doc, 76 + 4 * i));
    for (uint32_t s = rd32(doc, 68); s < kDifSect && fatSectors.size() < fatCount;) {
        for (size_t k = 0; k + 1 < sector / 4 && fatSectors.size() < fatCount; ++k)
            fatSectors.push_back(rd32(doc, at(s) + 4 * k));
        s = rd32(doc, at(s) + sector - 4);
    }
    std::vector<uint32_t> fat;
    for (uint32_t s : fatSectors)
        for (size_t k = 0; k < sector / 4; ++k) fat.push_back(rd32(doc, at(s) + 4 * k));
    auto chain = [&](uint32_t s) {
        std::string out;
        for (size_t guard = 0; s < kDifSect && guard <= fat.size(); ++guard) {
            if (at(s) + sector > doc.size() || s >= fat.size())
                throw std::runtime_error("Documento compuesto dañado");
            out.append(doc.substr(at(s), sector));
            s = fat[s];
        }
        return out;
    };
    const std::string dir = chain(rd32(doc, 48));
    const uint32_t cutoff = rd32(doc, 56);
    for (size_t e = 0; e + 128 <= dir.size(); e += 128) {
        const unsigned nameLen = rd16(dir, e + 64);
        std::string name;
        for (unsigned i = 0; i + 2 < nameLen && i < 64; i += 2) name += char(dir[e + i]);
        if (dir[e + 66] != 2 || !xbase::sameName(name, streamName)) continue;
        const uint32_t size = rd32(dir, e + 120);
        if (size < cutoff) throw std::runtime_error("Flujo en el mini-flujo: no admitido");
        std::string s = chain(rd32(dir, e + 116));
        if (s.size() < size) throw std::runtime_error("Documento compuesto dañado");
        s.resize(size);
        return s;
    }
    throw std::runtime_error("El documento no tiene el flujo " + std::string(streamName));
}

std::string xlsBytes(const Sheet& sheet, XlsFormat format, const SheetLook& look) {
    if (format == XlsFormat::Excel2) return biff2Stream(sheet, look);
    return compoundDocument("Book", biff5Stream(sheet, look));
}

void writeXls(const std::filesystem::path& path, const Sheet& sheet, XlsFormat format,
              const SheetLook& look) {
    replaceFile(path, xlsBytes(sheet, format, look));
}

// -----------------------------------------------------------------------------------------------
// Reading back.

namespace {

bool isDateFormat(const std::string& f) {
    return f.find("yy") != std::string::npos;
}

xbase::Value fromNumber(double d, bool date) {
    if (!date) return xbase::Value(d);
    const double day = std::floor(d);
    const int32_t msec = int32_t(std::llround((d - day) * 86400000.0));
    if (msec == 0) return xbase::Value(xbase::Date{int32_t(day) + kExcelEpochJdn});
    return xbase::Value(xbase::DateTime{int32_t(day) + kExcelEpochJdn, msec});
}

void put(Sheet& s, unsigned row, unsigned col, xbase::Value v) {
    if (s.rows.size() <= row) s.rows.resize(row + 1);
    auto& r = s.rows[row];
    if (r.size() <= col) r.resize(col + 1);
    r[col] = std::move(v);
}

double rkValue(uint32_t rk) {
    double d;
    if (rk & 2) {
        d = double(int32_t(rk) >> 2);
    } else {
        uint64_t bits = uint64_t(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&d, &bits, 8);
    }
    return rk & 1 ? d / 100 : d;
}

}  // namespace

std::vector<Sheet> readXlsBook(const std::filesystem::path& path) {
    const std::string file = readFile(path);
    Sheet sheet;
    if (file.size() >= 4 && rd16(file, 0) == 0x0009) {
        // Excel 2.0: formats are numbered in file order.
        sheet.name = path.stem().string();
        std::vector<std::string> formats;
        for (size_t p = 0; p + 4 <= file.size();) {
            const unsigned id = rd16(file, p), len = rd16(file, p + 2);
            const std::string_view b = std::string_view(file).substr(p + 4, len);
            p += 4 + len;
            if (id == 0x001E && !b.empty()) {
                formats.emplace_back(b.substr(1, uint8_t(b[0])));
            } else if (id == 0x0004 && len >= 8) {
                put(sheet, rd16(b, 0), rd16(b, 2),
                    xbase::Value(xbase::cp1252ToUtf8(b.substr(8, uint8_t(b[7])))));
            } else if (id == 0x0003 && len >= 15) {
                const unsigned f = uint8_t(b[5]) & 0x3F;
                put(sheet, rd16(b, 0), rd16(b, 2),
                    fromNumber(rdf64(b, 7), f < formats.size() && isDateFormat(formats[f])));
            } else if (id == 0x000A) {
                break;
            }
        }
        return {sheet};
    }
    std::string stream;
    try {
        stream = compoundStream(file, "Book");
    } catch (const std::runtime_error&) {
        stream = compoundStream(file, "Workbook");
    }
    std::map<unsigned, std::string> formats;
    std::vector<unsigned> xfFormat;
    std::vector<std::pair<size_t, std::string>> bound;  // offset and name of each sheet
    for (size_t p = 0; p + 4 <= stream.size();) {
        const unsigned id = rd16(stream, p), len = rd16(stream, p + 2);
        const std::string_view b = std::string_view(stream).substr(p + 4, len);
        p += 4 + len;
        if (id == 0x041E && len >= 3) {
            formats[rd16(b, 0)] = std::string(b.substr(3, uint8_t(b[2])));
        } else if (id == 0x00E0 && len >= 4) {
            xfFormat.push_back(rd16(b, 2));
        } else if (id == 0x0085 && len >= 7) {
            bound.emplace_back(rd32(b, 0), xbase::cp1252ToUtf8(b.substr(7, uint8_t(b[6]))));
        } else if (id == 0x000A) {
            break;
        }
    }
    if (bound.empty()) throw std::runtime_error("El libro no tiene hojas");
    auto dated = [&](unsigned xf) {
        if (xf >= xfFormat.size()) return false;
        const unsigned f = xfFormat[xf];
        if (auto it = formats.find(f); it != formats.end()) return isDateFormat(it->second);
        return (f >= 14 && f <= 22) || (f >= 45 && f <= 47);
    };
    std::vector<Sheet> book;
    for (const auto& [sheetOffset, name] : bound) {
        sheet = Sheet{};
        sheet.name = name;
        for (size_t p = sheetOffset; p + 4 <= stream.size();) {
            const unsigned id = rd16(stream, p), len = rd16(stream, p + 2);
            const std::string_view b = std::string_view(stream).substr(p + 4, len);
            p += 4 + len;
            if (id == 0x0204 && len >= 8) {
                put(sheet, rd16(b, 0), rd16(b, 2),
                    xbase::Value(xbase::cp1252ToUtf8(b.substr(8, rd16(b, 6)))));
            } else if (id == 0x0203 && len >= 14) {
                put(sheet, rd16(b, 0), rd16(b, 2), fromNumber(rdf64(b, 6), dated(rd16(b, 4))));
            } else if (id == 0x027E && len >= 10) {
                put(sheet, rd16(b, 0), rd16(b, 2),
                    fromNumber(rkValue(rd32(b, 6)), dated(rd16(b, 4))));
            } else if (id == 0x000A) {
                break;
            }
        }
        book.push_back(std::move(sheet));
    }
    return book;
}

Sheet readXls(const std::filesystem::path& path) {
    return readXlsBook(path).front();
}

std::vector<Sheet> splitSheet(const Sheet& sheet) {
    if (sheet.rows.size() <= size_t(kXlsMaxRows)) return {sheet};
    const size_t perSheet = size_t(kXlsMaxRows) - 1;
    const size_t data = sheet.rows.size() - 1;
    const size_t count = (data + perSheet - 1) / perSheet;
    std::vector<Sheet> out;
    for (size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i + 1);
        std::string base = sheet.name.substr(0, std::min(sheet.name.size(), 31 - number.size()));
        Sheet part;
        part.name = base + number;
        part.rows.push_back(sheet.rows.front());
        const size_t from = 1 + i * perSheet, to = std::min(sheet.rows.size(), from + perSheet);
        part.rows.insert(part.rows.end(), sheet.rows.begin() + long(from),
                         sheet.rows.begin() + long(to));
        out.push_back(std::move(part));
    }
    return out;
}

WrittenBook writeBook(const std::filesystem::path& path, const Sheet& sheet, XlsFormat format,
                      const SheetLook& look) {
    WrittenBook w;
    w.rows = sheet.rows.empty() ? 0 : sheet.rows.size() - 1;
    const std::vector<Sheet> sheets = splitSheet(sheet);
    if (sheets.size() == 1) {
        writeXls(path, sheet, format, look);
        w.format = format;
    } else {
        replaceFile(path, compoundDocument("Book", biff5Book(sheets, look)));
        w.format = XlsFormat::Excel5;
    }
    for (const auto& s : sheets) w.sheets.push_back(s.name);
    return w;
}

std::pair<int, int> columnsOfRange(std::string_view range) {
    auto cell = [](std::string_view c) {
        size_t i = 0;
        while (i < c.size() && std::isalpha(static_cast<unsigned char>(c[i]))) ++i;
        if (i == 0 || c.substr(i) != "1")
            throw std::invalid_argument("Rango de la fila 1 no válido: " + std::string(c));
        return columnIndex(c.substr(0, i));
    };
    const size_t colon = range.find(':');
    if (colon == std::string_view::npos) {
        const int c = cell(range);
        return {c, c};
    }
    int a = cell(range.substr(0, colon)), b = cell(range.substr(colon + 1));
    if (a > b) std::swap(a, b);
    return {a, b};
}

int columnIndex(std::string_view letters) {
    int n = 0;
    for (char ch : letters) {
        const char u = char(std::toupper(static_cast<unsigned char>(ch)));
        if (u < 'A' || u > 'Z') throw std::invalid_argument("Columna no válida");
        n = n * 26 + (u - 'A' + 1);
    }
    if (n == 0 || n > kXlsMaxColumns) throw std::invalid_argument("Columna no válida");
    return n - 1;
}

}  // namespace platform
