#pragma once
// A PDF file of plain pages: texts in the standard faces every PDF reader carries (Helvetica,
// Times, Courier; WinAnsi-coded, so accents and ñ need no embedded font), lines and boxes. Each
// text is one string placed once, which keeps long listings small and quick to write; pages go
// to the file as they are finished, and finish() writes the cross-reference table.
// Lengths are points, measured from the page's top-left corner.

#include <QString>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PdfFace {
    Helvetica,
    HelveticaBold,
    HelveticaOblique,
    HelveticaBoldOblique,
    Times,
    TimesBold,
    TimesItalic,
    TimesBoldItalic,
    Courier,
    CourierBold,
    CourierOblique,
    CourierBoldOblique,
};

// The standard face drawn for a font family ("Arial", "Helvetica", "Times New Roman",
// "Courier New", …, ignoring case) in a style; nothing for a family none of them stands for.
std::optional<PdfFace> standardFace(std::string_view family, bool bold, bool italic);

// `text` in WinAnsi codes appended to `out`; false (out as it was) when a character has no code
// there or is a control character.
bool appendWinAnsi(std::string& out, const QString& text);

// The width of WinAnsi-coded `text` in `face` at `size` points.
double textWidth(PdfFace face, double size, std::string_view text);

// How far the face reaches above and below its baseline as the program lays a line out, in
// units of the type size.
double faceAscent(PdfFace face);
double faceDescent(PdfFace face);

class PdfTextWriter {
  public:
    // Creates `path`; throws std::runtime_error when it cannot. `title` goes to the document's
    // properties.
    PdfTextWriter(const std::string& path, std::string_view title);
    // An unfinished file is removed.
    ~PdfTextWriter();
    PdfTextWriter(const PdfTextWriter&) = delete;
    PdfTextWriter& operator=(const PdfTextWriter&) = delete;

    void beginPage(double width, double height);
    // WinAnsi-coded `text` with its baseline's left end at (x, baseline).
    void text(PdfFace face, double size, double x, double baseline, std::string_view text);
    void line(double x1, double y1, double x2, double y2, double penWidth);
    void box(double x, double y, double w, double h, double penWidth);
    // What is drawn until endClip() shows only inside the rectangle.
    void clip(double x, double y, double w, double h);
    void endClip();
    void endPage();
    // Writes the page tree, the fonts and the cross-reference table and closes the file; throws
    // std::runtime_error when the file could not be written.
    void finish();

  private:
    void write(std::string_view bytes);
    int newObject();
    void beginObject(int number);
    void endText();
    void setPen(double width);
    void number(double value);

    std::string path_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;
    bool failed_ = false, finished_ = false;
    long long written_ = 0;
    std::vector<long long> offsets_;  // by object number; 0 for object 0
    std::vector<int> pages_;          // their objects, in order
    std::vector<int> fontObject_;     // by face; 0 while unused
    std::string title_;

    // The page being drawn.
    std::string content_;
    double width_ = 0, height_ = 0;
    bool inText_ = false;
    int textFace_ = -1;
    double textSize_ = 0;
    long long lineX_ = 0, lineY_ = 0;  // where the last text began, in hundredths of a point
    double pen_ = -1;
};

}  // namespace platform
