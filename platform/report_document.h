#pragma once
// A report ready to be shown or printed: pages painted on demand on any paint device (the print
// preview, a printer, a PDF file). Report layouts produce these; the Ui previews and prints them.

#include <QPageLayout>
#include <QPainter>
#include <string>

namespace platform {

class ReportDocument {
  public:
    virtual ~ReportDocument() = default;
    virtual std::string name() const = 0;  // the layout's name, for titles and the spooler
    virtual QPageLayout pageLayout() const = 0;
    virtual int pageCount() = 0;
    // Paints page `page` (0-based) with `painter` already on the device; the painter's unit is
    // the device's and `pageRect` is the whole page in those units.
    virtual void paintPage(QPainter& painter, int page, const QRectF& pageRect) = 0;
    // Writes every page to the PDF file `pdfPath` without painting them, when the document can
    // (texts, lines and boxes in the standard faces): much faster for long listings. False, with
    // nothing written, when some page needs painting. Throws std::runtime_error when the file
    // cannot be written.
    virtual bool writePdf(const std::string& pdfPath);
};

// Renders every page to a PDF file (written directly when the document can); throws
// std::runtime_error when the file cannot be written.
void renderToPdf(ReportDocument& doc, const std::string& pdfPath);
// The same, every page painted as on a printer whatever the document can write itself.
void paintToPdf(ReportDocument& doc, const std::string& pdfPath);

}  // namespace platform
