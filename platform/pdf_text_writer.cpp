#include "platform/pdf_text_writer.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "xbase/codepage.h"

namespace platform {

namespace {

// Advance widths of WinAnsi codes 32 to 255 in thousandths of the type size (the standard faces'
// metrics; 0 where WinAnsi has no character). The obliques have the widths of their upright
// faces; every Courier letter is 600 wide.
const short kWidths[6][224] = {
    // Helvetica (and its oblique)
    {278,  278, 355, 556, 556,  889, 667, 191, 333, 333, 389, 584,  278, 333,  278,  278,  556, 556,
     556,  556, 556, 556, 556,  556, 556, 556, 278, 278, 584, 584,  584, 556,  1015, 667,  667, 722,
     722,  667, 611, 778, 722,  278, 500, 667, 556, 833, 722, 778,  667, 778,  722,  667,  611, 722,
     667,  944, 667, 667, 611,  278, 278, 278, 469, 556, 333, 556,  556, 500,  556,  556,  278, 556,
     556,  222, 222, 500, 222,  833, 556, 556, 556, 556, 333, 500,  278, 556,  500,  722,  500, 500,
     500,  334, 260, 334, 584,  0,   556, 0,   222, 556, 333, 1000, 556, 556,  333,  1000, 667, 333,
     1000, 0,   611, 0,   0,    222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500,  333,  944, 0,
     500,  667, 278, 333, 556,  556, 556, 556, 260, 556, 333, 737,  370, 556,  584,  333,  737, 333,
     400,  584, 333, 333, 333,  556, 537, 278, 333, 333, 365, 556,  834, 834,  834,  611,  667, 667,
     667,  667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278,  278, 278,  722,  722,  778, 778,
     778,  778, 778, 584, 778,  722, 722, 722, 722, 667, 667, 611,  556, 556,  556,  556,  556, 556,
     889,  500, 556, 556, 556,  556, 278, 278, 278, 278, 556, 556,  556, 556,  556,  556,  556, 584,
     611,  556, 556, 556, 556,  500, 556, 500},
    // Helvetica-Bold (and its oblique)
    {278,  333, 474, 556, 556,  889, 722, 238, 333, 333, 389, 584,  278, 333,  278, 278,  556, 556,
     556,  556, 556, 556, 556,  556, 556, 556, 333, 333, 584, 584,  584, 611,  975, 722,  722, 722,
     722,  667, 611, 778, 722,  278, 556, 722, 611, 833, 722, 778,  667, 778,  722, 667,  611, 722,
     667,  944, 667, 667, 611,  333, 278, 333, 584, 556, 333, 556,  611, 556,  611, 556,  333, 611,
     611,  278, 278, 556, 278,  889, 611, 611, 611, 611, 389, 556,  333, 611,  556, 778,  556, 556,
     500,  389, 280, 389, 584,  0,   556, 0,   278, 556, 500, 1000, 556, 556,  333, 1000, 667, 333,
     1000, 0,   611, 0,   0,    278, 278, 500, 500, 350, 556, 1000, 333, 1000, 556, 333,  944, 0,
     500,  667, 278, 333, 556,  556, 556, 556, 280, 556, 333, 737,  370, 556,  584, 333,  737, 333,
     400,  584, 333, 333, 333,  611, 556, 278, 333, 333, 365, 556,  834, 834,  834, 611,  722, 722,
     722,  722, 722, 722, 1000, 722, 667, 667, 667, 667, 278, 278,  278, 278,  722, 722,  778, 778,
     778,  778, 778, 584, 778,  722, 722, 722, 722, 667, 667, 611,  556, 556,  556, 556,  556, 556,
     889,  556, 556, 556, 556,  556, 278, 278, 278, 278, 611, 611,  611, 611,  611, 611,  611, 584,
     611,  611, 611, 611, 611,  556, 611, 556},
    // Times-Roman
    {250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564,  250, 333, 250, 278,  500, 500,
     500, 500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564,  564, 444, 921, 722,  667, 667,
     722, 611, 556, 722, 722, 333, 389, 722, 611, 889, 722, 722,  556, 722, 667, 556,  611, 722,
     722, 944, 722, 722, 611, 333, 278, 333, 469, 500, 333, 444,  500, 444, 500, 444,  333, 500,
     500, 278, 278, 500, 278, 778, 500, 500, 500, 500, 333, 389,  278, 500, 500, 722,  500, 500,
     444, 480, 200, 480, 541, 0,   500, 0,   333, 500, 444, 1000, 500, 500, 333, 1000, 556, 333,
     889, 0,   611, 0,   0,   333, 333, 444, 444, 350, 500, 1000, 333, 980, 389, 333,  722, 0,
     444, 722, 250, 333, 500, 500, 500, 500, 200, 500, 333, 760,  276, 500, 564, 333,  760, 333,
     400, 564, 300, 300, 333, 500, 453, 250, 333, 300, 310, 500,  750, 750, 750, 444,  722, 722,
     722, 722, 722, 722, 889, 667, 611, 611, 611, 611, 333, 333,  333, 333, 722, 722,  722, 722,
     722, 722, 722, 564, 722, 722, 722, 722, 722, 722, 556, 500,  444, 444, 444, 444,  444, 444,
     667, 444, 444, 444, 444, 444, 278, 278, 278, 278, 500, 500,  500, 500, 500, 500,  500, 564,
     500, 500, 500, 500, 500, 500, 500, 500},
    // Times-Bold
    {250, 333, 555, 500, 500, 1000, 833,  278,  333, 333,  500, 570, 250,  333, 250, 278,
     500, 500, 500, 500, 500, 500,  500,  500,  500, 500,  333, 333, 570,  570, 570, 500,
     930, 722, 667, 722, 722, 667,  611,  778,  778, 389,  500, 778, 667,  944, 722, 778,
     611, 778, 722, 556, 667, 722,  722,  1000, 722, 722,  667, 333, 278,  333, 581, 500,
     333, 500, 556, 444, 556, 444,  333,  500,  556, 278,  333, 556, 278,  833, 556, 500,
     556, 556, 444, 389, 333, 556,  500,  722,  500, 500,  444, 394, 220,  394, 520, 0,
     500, 0,   333, 500, 500, 1000, 500,  500,  333, 1000, 556, 333, 1000, 0,   667, 0,
     0,   333, 333, 500, 500, 350,  500,  1000, 333, 1000, 389, 333, 722,  0,   444, 722,
     250, 333, 500, 500, 500, 500,  220,  500,  333, 747,  300, 500, 570,  333, 747, 333,
     400, 570, 300, 300, 333, 556,  540,  250,  333, 300,  330, 500, 750,  750, 750, 500,
     722, 722, 722, 722, 722, 722,  1000, 722,  667, 667,  667, 667, 389,  389, 389, 389,
     722, 722, 778, 778, 778, 778,  778,  570,  778, 722,  722, 722, 722,  722, 611, 556,
     500, 500, 500, 500, 500, 500,  722,  444,  444, 444,  444, 444, 278,  278, 278, 278,
     500, 556, 500, 500, 500, 500,  500,  570,  500, 556,  556, 556, 556,  500, 556, 500},
    // Times-Italic
    {250, 333, 420, 500, 500, 833, 778, 214, 333, 333, 500,  675, 250, 333, 250, 278, 500, 500, 500,
     500, 500, 500, 500, 500, 500, 500, 333, 333, 675, 675,  675, 500, 920, 611, 611, 667, 722, 611,
     611, 722, 722, 333, 444, 667, 556, 833, 667, 722, 611,  722, 611, 500, 556, 722, 611, 833, 611,
     556, 556, 389, 278, 389, 422, 500, 333, 500, 500, 444,  500, 444, 278, 500, 500, 278, 278, 444,
     278, 722, 500, 500, 500, 500, 389, 389, 278, 500, 444,  667, 444, 444, 389, 400, 275, 400, 541,
     0,   500, 0,   333, 500, 556, 889, 500, 500, 333, 1000, 500, 333, 944, 0,   556, 0,   0,   333,
     333, 556, 556, 350, 500, 889, 333, 980, 389, 333, 667,  0,   389, 556, 250, 389, 500, 500, 500,
     500, 275, 500, 333, 760, 276, 500, 675, 333, 760, 333,  400, 675, 300, 300, 333, 500, 523, 250,
     333, 300, 310, 500, 750, 750, 750, 500, 611, 611, 611,  611, 611, 611, 889, 667, 611, 611, 611,
     611, 333, 333, 333, 333, 722, 667, 722, 722, 722, 722,  722, 675, 722, 722, 722, 722, 722, 556,
     611, 500, 500, 500, 500, 500, 500, 500, 667, 444, 444,  444, 444, 444, 278, 278, 278, 278, 500,
     500, 500, 500, 500, 500, 500, 675, 500, 500, 500, 500,  500, 444, 500, 444},
    // Times-BoldItalic
    {250, 389, 555, 500, 500, 833, 778, 278, 333, 333, 500, 570,  250, 333,  250, 278,  500, 500,
     500, 500, 500, 500, 500, 500, 500, 500, 333, 333, 570, 570,  570, 500,  832, 667,  667, 667,
     722, 667, 667, 722, 778, 389, 500, 667, 611, 889, 722, 722,  611, 722,  667, 556,  611, 722,
     667, 889, 667, 611, 611, 333, 278, 333, 570, 500, 333, 500,  500, 444,  500, 444,  333, 500,
     556, 278, 278, 500, 278, 778, 556, 500, 500, 500, 389, 389,  278, 556,  444, 667,  500, 444,
     389, 348, 220, 348, 570, 0,   500, 0,   333, 500, 500, 1000, 500, 500,  333, 1000, 556, 333,
     944, 0,   611, 0,   0,   333, 333, 500, 500, 350, 500, 1000, 333, 1000, 389, 333,  722, 0,
     389, 611, 250, 389, 500, 500, 500, 500, 220, 500, 333, 747,  266, 500,  606, 333,  747, 333,
     400, 570, 300, 300, 333, 576, 500, 250, 333, 300, 300, 500,  750, 750,  750, 500,  667, 667,
     667, 667, 667, 667, 944, 667, 667, 667, 667, 667, 389, 389,  389, 389,  722, 722,  722, 722,
     722, 722, 722, 570, 722, 722, 722, 722, 722, 611, 611, 500,  500, 500,  500, 500,  500, 500,
     722, 444, 444, 444, 444, 444, 278, 278, 278, 278, 500, 556,  500, 500,  500, 500,  500, 570,
     500, 556, 556, 556, 556, 444, 500, 444},
};

// Ascent and descent as the program's text layout gives them for the faces it draws these
// families with, so a text sits in its box where the painted pages put it.
const double kAscent[12] = {1.0776, 1.0728, 1.0728, 1.0752, 1.0560, 1.0464,
                            0.9528, 0.9744, 0.9360, 1.0080, 0.9360, 0.9984};
const double kDescent[12] = {0.3000, 0.3096, 0.2856, 0.3096, 0.2832, 0.3432,
                             0.2712, 0.3264, 0.3192, 0.3936, 0.3192, 0.3936};

const char* const kBaseFont[12] = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
};

// The characters of WinAnsi codes 128 to 159; 0 where the code is unused.
const char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

int winAnsiCode(char16_t c) {
    if ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff)) return c;
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c && c != 0) return 0x80 + i;
    return -1;
}

}  // namespace

std::optional<PdfFace> standardFace(std::string_view family, bool bold, bool italic) {
    int base;
    if (xbase::sameName(family, "Arial") || xbase::sameName(family, "Helvetica"))
        base = 0;
    else if (xbase::sameName(family, "Times New Roman") || xbase::sameName(family, "Times"))
        base = 4;
    else if (xbase::sameName(family, "Courier New") || xbase::sameName(family, "Courier"))
        base = 8;
    else
        return std::nullopt;
    return PdfFace(base + (bold ? 1 : 0) + (italic ? 2 : 0));
}

bool appendWinAnsi(std::string& out, const QString& text) {
    const size_t start = out.size();
    for (const QChar c : text) {
        const int code = winAnsiCode(c.unicode());
        if (code < 0) {
            out.resize(start);
            return false;
        }
        out += char(code);
    }
    return true;
}

double textWidth(PdfFace face, double size, std::string_view text) {
    if (face >= PdfFace::Courier) return 600 * double(text.size()) * size / 1000.0;
    static const int kRow[8] = {0, 1, 0, 1, 2, 3, 4, 5};
    const short* widths = kWidths[kRow[int(face)]];
    long sum = 0;
    for (const char c : text) {
        const unsigned char code = static_cast<unsigned char>(c);
        if (code >= 32) sum += widths[code - 32];
    }
    return sum * size / 1000.0;
}

double faceAscent(PdfFace face) {
    return kAscent[int(face)];
}
double faceDescent(PdfFace face) {
    return kDescent[int(face)];
}

PdfTextWriter::PdfTextWriter(const std::string& path, std::string_view title)
    : path_(path), buffer_(1 << 20), fontObject_(12, 0), title_(title) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw std::runtime_error("No se pudo escribir " + path);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    // Objects 1 to 4 are the catalog, the page tree, the shared resources and the document's
    // properties, written last.
    offsets_.assign(5, 0);
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfTextWriter::~PdfTextWriter() {
    if (file_) std::fclose(file_);
    if (!finished_) std::remove(path_.c_str());
}

void PdfTextWriter::write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    written_ += static_cast<long long>(bytes.size());
}

int PdfTextWriter::newObject() {
    offsets_.push_back(0);
    return int(offsets_.size()) - 1;
}

void PdfTextWriter::beginObject(int number) {
    offsets_[size_t(number)] = written_;
    write(std::to_string(number) + " 0 obj\n");
}

// A length to two decimals, without trailing zeros.
void PdfTextWriter::number(double value) {
    long long v = std::llround(value * 100);
    if (v < 0) {
        content_ += '-';
        v = -v;
    }
    content_ += std::to_string(v / 100);
    if (const int cents = int(v % 100)) {
        content_ += '.';
        content_ += char('0' + cents / 10);
        if (cents % 10) content_ += char('0' + cents % 10);
    }
}

void PdfTextWriter::beginPage(double width, double height) {
    content_.clear();
    width_ = width;
    height_ = height;
    inText_ = false;
    textFace_ = -1;
    pen_ = -1;
    // Square line ends and bevelled corners, as the painted pages draw them.
    content_ += "2 J 2 j\n";
}

void PdfTextWriter::text(PdfFace face, double size, double x, double baseline,
                         std::string_view text) {
    if (!inText_) {
        content_ += "BT\n";
        inText_ = true;
        lineX_ = lineY_ = 0;
    }
    if (textFace_ != int(face) || textSize_ != size) {
        if (fontObject_[size_t(face)] == 0) fontObject_[size_t(face)] = newObject();
        content_ += "/F" + std::to_string(int(face)) + ' ';
        number(size);
        content_ += " Tf\n";
        textFace_ = int(face);
        textSize_ = size;
    }
    // Each text moves from where the previous one began, in whole hundredths so that the moves
    // add up exactly.
    const long long px = std::llround(x * 100), py = std::llround((height_ - baseline) * 100);
    number(double(px - lineX_) / 100);
    content_ += ' ';
    number(double(py - lineY_) / 100);
    content_ += " Td (";
    lineX_ = px;
    lineY_ = py;
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') content_ += '\\';
        content_ += c;
    }
    content_ += ") Tj\n";
}

void PdfTextWriter::endText() {
    if (!inText_) return;
    content_ += "ET\n";
    inText_ = false;
}

void PdfTextWriter::setPen(double width) {
    if (width == pen_) return;
    number(width);
    content_ += " w\n";
    pen_ = width;
}

void PdfTextWriter::line(double x1, double y1, double x2, double y2, double penWidth) {
    endText();
    setPen(penWidth);
    number(x1);
    content_ += ' ';
    number(height_ - y1);
    content_ += " m ";
    number(x2);
    content_ += ' ';
    number(height_ - y2);
    content_ += " l S\n";
}

void PdfTextWriter::box(double x, double y, double w, double h, double penWidth) {
    endText();
    setPen(penWidth);
    number(x);
    content_ += ' ';
    number(height_ - y - h);
    content_ += ' ';
    number(w);
    content_ += ' ';
    number(h);
    content_ += " re S\n";
}

void PdfTextWriter::clip(double x, double y, double w, double h) {
    endText();
    content_ += "q ";
    number(x);
    content_ += ' ';
    number(height_ - y - h);
    content_ += ' ';
    number(w);
    content_ += ' ';
    number(h);
    content_ += " re W n\n";
}

void PdfTextWriter::endClip() {
    endText();
    content_ += "Q\n";
    // The font and the pen set inside are undone with the clip.
    textFace_ = -1;
    pen_ = -1;
}

void PdfTextWriter::endPage() {
    endText();
    // Listings repeat themselves line after line: the fastest compression already takes most
    // of a page away.
    const QByteArray packed =
        qCompress(QByteArray::fromRawData(content_.data(), qsizetype(content_.size())), 1);
    // qCompress puts the length in front of the zlib stream.
    const std::string_view stream(packed.constData() + 4, size_t(packed.size() - 4));
    const int contents = newObject();
    beginObject(contents);
    write("<< /Length " + std::to_string(stream.size()) + " /Filter /FlateDecode >>\nstream\n");
    write(stream);
    write("\nendstream\nendobj\n");
    const int page = newObject();
    beginObject(page);
    content_.clear();
    content_ += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    number(width_);
    content_ += ' ';
    number(height_);
    content_ += "] /Resources 3 0 R /Contents " + std::to_string(contents) + " 0 R >>\nendobj\n";
    write(content_);
    content_.clear();
    pages_.push_back(page);
}

void PdfTextWriter::finish() {
    for (size_t f = 0; f < fontObject_.size(); ++f) {
        if (!fontObject_[f]) continue;
        beginObject(fontObject_[f]);
        write(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + kBaseFont[f] +
              " /Encoding /WinAnsiEncoding >>\nendobj\n");
    }
    beginObject(3);
    std::string fonts;
    for (size_t f = 0; f < fontObject_.size(); ++f)
        if (fontObject_[f])
            fonts += " /F" + std::to_string(f) + ' ' + std::to_string(fontObject_[f]) + " 0 R";
    write("<< /ProcSet [/PDF /Text] /Font <<" + fonts + " >> >>\nendobj\n");
    beginObject(2);
    write("<< /Type /Pages /Count " + std::to_string(pages_.size()) + " /Kids [");
    std::string kids;
    for (size_t i = 0; i < pages_.size(); ++i) {
        kids += (i % 16 == 0 ? "\n" : " ") + std::to_string(pages_[i]) + " 0 R";
        if (kids.size() > 65536) {
            write(kids);
            kids.clear();
        }
    }
    write(kids + "\n] >>\nendobj\n");
    beginObject(1);
    write("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    // The title in UTF-16 (big-endian, with its byte-order mark), so any letter survives.
    beginObject(4);
    std::string title = "<FEFF";
    char hex[8];
    for (const QChar c : QString::fromStdString(title_)) {
        std::snprintf(hex, sizeof hex, "%04X", unsigned(c.unicode()));
        title += hex;
    }
    write("<< /Title " + title + "> /Producer (Impuesto Predial) >>\nendobj\n");

    const long long xref = written_;
    write("xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n");
    std::string entries;
    char entry[24];
    for (size_t i = 1; i < offsets_.size(); ++i) {
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offsets_[i]);
        entries += entry;
        if (entries.size() > 65536) {
            write(entries);
            entries.clear();
        }
    }
    write(entries);
    write("trailer\n<< /Size " + std::to_string(offsets_.size()) +
          " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed_ || !closed) {
        std::remove(path_.c_str());
        throw std::runtime_error("No se pudo escribir " + path_);
    }
    finished_ = true;
}

}  // namespace platform
