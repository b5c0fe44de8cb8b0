#include "platform/report_document.h"

#include <QPdfWriter>
#include <stdexcept>

namespace platform {

bool ReportDocument::writePdf(const std::string&) {
    return false;
}

void renderToPdf(ReportDocument& doc, const std::string& pdfPath) {
    if (!doc.writePdf(pdfPath)) paintToPdf(doc, pdfPath);
}

void paintToPdf(ReportDocument& doc, const std::string& pdfPath) {
    QPdfWriter writer(QString::fromStdString(pdfPath));
    writer.setPageLayout(doc.pageLayout());
    writer.setTitle(QString::fromStdString(doc.name()));
    writer.setResolution(300);
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("No se pudo escribir " + pdfPath);
    const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
    const int pages = doc.pageCount();
    for (int p = 0; p < pages; ++p) {
        if (p > 0) writer.newPage();
        doc.paintPage(painter, p, page);
    }
    painter.end();
}

}  // namespace platform
