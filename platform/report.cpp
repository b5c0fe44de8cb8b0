#include "platform/report.h"

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QPen>
#include <QTextLayout>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/pdf_text_writer.h"
#include "platform/report_expr.h"
#include "xbase/codepage.h"
#include "xbase/number.h"

namespace platform {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// One thing to paint, in millimetres from the paper's corner.
struct Item {
    ObjectKind kind;
    QRectF rect;  // a line: from topLeft to bottomRight
    QString text;
    const ReportObject* object;
};

struct Page {
    std::vector<Item> items;
};

std::string thousands(const std::string& digits) {
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

int compareValues(const xbase::Value& a, const xbase::Value& b) {
    if (a.type() != b.type()) return int(a.type()) - int(b.type());
    switch (a.type()) {
        case xbase::ValueType::Character:
            return a.str().compare(b.str());
        case xbase::ValueType::Numeric:
            return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
        case xbase::ValueType::Date:
            return a.date().jdn - b.date().jdn;
        case xbase::ValueType::DateTime:
            return a.dateTime() < b.dateTime() ? -1 : a.dateTime() > b.dateTime() ? 1 : 0;
        case xbase::ValueType::Logical:
            return int(a.logical()) - int(b.logical());
        case xbase::ValueType::Null:
            break;
    }
    return 0;
}

// The names one band sees: the row's fields (by plain name or alias-qualified), then the
// program-wide values, then the page number.
class Scope : public ReportNames {
  public:
    Scope(const ReportRows& rows, const ReportInput& input) : rows_(rows), input_(input) {}
    const std::vector<xbase::Value>* row = nullptr;
    int page = 0;

    std::optional<xbase::Value> value(std::string_view name) const override {
        std::string_view field = name;
        if (auto arrow = name.rfind("->"); arrow != std::string_view::npos)
            field = name.substr(arrow + 2);
        else if (auto dot = name.rfind('.'); dot != std::string_view::npos)
            field = name.substr(dot + 1);
        for (size_t i = 0; i < rows_.names.size(); ++i) {
            if (!xbase::sameName(rows_.names[i], field)) continue;
            if (!row) return xbase::Value();  // no current row: blank
            return (*row)[i];
        }
        if (input_.programValues)
            if (auto v = input_.programValues(name)) return v;
        if (xbase::sameName(name, "_PAGENO")) return xbase::Value(page);
        return std::nullopt;
    }

  private:
    const ReportRows& rows_;
    const ReportInput& input_;
};

class LaidOutReport : public ReportDocument {
  public:
    LaidOutReport(const ReportLayout& layout, ReportInput input)
        : layout_(layout), input_(std::move(input)) {
        const ExprReportEvaluator language;
        const ReportEvaluator& ev = input_.evaluator ? *input_.evaluator : language;
        ReportRows rows = loadRows(ev);
        selectRows(rows, ev);
        layOut(rows, ev);
    }

    std::string name() const override { return layout_.title; }
    QPageLayout pageLayout() const override {
        const QPageSize size(layout_.paper == PaperSize::A4      ? QPageSize::A4
                             : layout_.paper == PaperSize::Legal ? QPageSize::Legal
                                                                 : QPageSize::Letter);
        return QPageLayout(size, layout_.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                           QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    int pageCount() override { return int(pages_.size()); }

    void paintPage(QPainter& p, int page, const QRectF& pageRect) override {
        if (page < 0 || page >= int(pages_.size())) return;
        const QSizeF mm = pageLayout().fullRect(QPageLayout::Millimeter).size();
        const double scale = pageRect.width() / mm.width();
        p.save();
        p.translate(pageRect.topLeft());
        p.setBrush(Qt::NoBrush);
        // The painter keeps its font between items: setting the same one again costs a font
        // resolution and a layout of every text with a fresh font engine look-up.
        const QFont* current = nullptr;
        for (const Item& it : pages_[page].items) {
            const ReportObject& o = *it.object;
            const QRectF r(it.rect.x() * scale, it.rect.y() * scale, it.rect.width() * scale,
                           it.rect.height() * scale);
            QPen pen(Qt::black);
            pen.setWidthF(std::max(o.penWidth * scale, 1.0));
            p.setPen(pen);
            switch (it.kind) {
                case ObjectKind::Line:
                    p.drawLine(r.topLeft(), r.bottomRight());
                    break;
                case ObjectKind::Box:
                    p.drawRect(r);
                    break;
                case ObjectKind::Picture: {
                    const QImage img(it.text);
                    if (!img.isNull()) p.drawImage(r, img);
                    break;
                }
                default: {
                    const QFont& f = fontOf(o);
                    if (current != &f) {
                        p.setFont(f);
                        current = &f;
                    }
                    const int align = (o.align == Align::Right    ? Qt::AlignRight
                                       : o.align == Align::Center ? Qt::AlignHCenter
                                                                  : Qt::AlignLeft) |
                                      Qt::AlignVCenter;
                    if (!drawShaped(p, f, r, o.align, it.text))
                        p.drawText(r, align | Qt::TextSingleLine, it.text);
                }
            }
        }
        p.restore();
    }

    bool writePdf(const std::string& pdfPath) override {
        // Every page must be within what the plain writer draws.
        std::string scratch;
        for (const Page& page : pages_) {
            for (const Item& it : page.items) {
                if (it.kind == ObjectKind::Picture) return false;
                if (it.kind == ObjectKind::Line || it.kind == ObjectKind::Box) continue;
                if (!faceOf(*it.object)) return false;
                scratch.clear();
                if (!appendWinAnsi(scratch, it.text)) return false;
            }
        }
        const QRectF paper = pageLayout().fullRect(QPageLayout::Point);
        const QSizeF mm = pageLayout().fullRect(QPageLayout::Millimeter).size();
        const double scale = paper.width() / mm.width();
        // The thinnest line the painted pages draw: one dot at 300 dpi.
        const double thinnest = 72.0 / 300;
        PdfTextWriter pdf(pdfPath, layout_.title);
        std::string text;
        for (const Page& page : pages_) {
            pdf.beginPage(paper.width(), paper.height());
            for (const Item& it : page.items) {
                const ReportObject& o = *it.object;
                const QRectF r(it.rect.x() * scale, it.rect.y() * scale, it.rect.width() * scale,
                               it.rect.height() * scale);
                const double pen = std::max(o.penWidth * scale, thinnest);
                if (it.kind == ObjectKind::Line) {
                    pdf.line(r.left(), r.top(), r.right(), r.bottom(), pen);
                    continue;
                }
                if (it.kind == ObjectKind::Box) {
                    pdf.box(r.x(), r.y(), r.width(), r.height(), pen);
                    continue;
                }
                if (it.text.isEmpty()) continue;
                text.clear();
                appendWinAnsi(text, it.text);
                const auto& [face, size] = *faceOf(o);
                // On one line, centred vertically and aligned in its box as the painted pages
                // place it; cut at the box only where it overflows.
                const double ascent = faceAscent(face) * size,
                             height = ascent + faceDescent(face) * size;
                const double advance = textWidth(face, size, text);
                const double top = r.y() + (r.height() - height) / 2;
                const double x = o.align == Align::Right    ? r.right() - advance
                                 : o.align == Align::Center ? r.x() + (r.width() - advance) / 2
                                                            : r.x();
                const double slack = 1e-6;
                const bool clip = x < r.left() - slack || x + advance > r.right() + slack ||
                                  top < r.top() - slack || top + height > r.bottom() + slack;
                if (clip) pdf.clip(r.x(), r.y(), r.width(), r.height());
                pdf.text(face, size, x, top + ascent, text);
                if (clip) pdf.endClip();
            }
            pdf.endPage();
        }
        pdf.finish();
        return true;
    }

  private:
    ReportRows loadRows(const ReportEvaluator& ev) {
        if (input_.rows) return *input_.rows;
        if (layout_.table.empty()) return {};
        if (input_.openTableWhere) {
            const std::vector<std::string> fields = namesInLayout(layout_);
            if (layout_.filter.empty()) return input_.openTableWhere(layout_.table, fields, {});
            // The filter runs while the table is read, so only the selected rows are held; the
            // selection below finds every row it keeps true again.
            const auto filter = ev.compile(layout_.filter);
            ReportRows names;
            Scope scope(names, input_);
            return input_.openTableWhere(
                layout_.table, fields,
                [&](const std::vector<std::string>& read, const std::vector<xbase::Value>& row) {
                    if (names.names.empty()) names.names = read;
                    scope.row = &row;
                    const xbase::Value v = filter->evaluate(scope);
                    if (!v.isLogical())
                        throw ReportError(layout_.name +
                                          ": el filtro no es lógico: " + layout_.filter);
                    return v.logical();
                });
        }
        if (!input_.openTable)
            throw ReportError(layout_.name + ": no hay de dónde leer la tabla " + layout_.table);
        return input_.openTable(layout_.table);
    }

    void selectRows(ReportRows& rows, const ReportEvaluator& ev) {
        Scope scope(rows, input_);
        if (!layout_.filter.empty()) {
            const auto filter = ev.compile(layout_.filter);
            std::vector<std::vector<xbase::Value>> kept;
            for (auto& r : rows.rows) {
                scope.row = &r;
                const xbase::Value v = filter->evaluate(scope);
                if (!v.isLogical())
                    throw ReportError(layout_.name + ": el filtro no es lógico: " + layout_.filter);
                if (v.logical()) kept.push_back(std::move(r));
            }
            rows.rows = std::move(kept);
        }
        if (!layout_.order.empty()) {
            std::vector<std::unique_ptr<ReportExpression>> order;
            for (const auto& o : layout_.order) order.push_back(ev.compile(o));
            std::vector<std::pair<std::vector<xbase::Value>, size_t>> keys;
            for (size_t i = 0; i < rows.rows.size(); ++i) {
                scope.row = &rows.rows[i];
                std::vector<xbase::Value> key;
                for (const auto& e : order) key.push_back(e->evaluate(scope));
                keys.emplace_back(std::move(key), i);
            }
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
                for (size_t k = 0; k < a.first.size(); ++k)
                    if (int c = compareValues(a.first[k], b.first[k])) return c < 0;
                return false;
            });
            std::vector<std::vector<xbase::Value>> sorted;
            sorted.reserve(keys.size());
            for (const auto& k : keys) sorted.push_back(std::move(rows.rows[k.second]));
            rows.rows = std::move(sorted);
        }
    }

    struct Compiled {
        const ReportObject* object;
        std::unique_ptr<ReportExpression> expr;
        double group = 0, all = 0;  // running totals of a suma / cuenta
    };

    void layOut(const ReportRows& rows, const ReportEvaluator& ev) {
        // Compile each expression once.
        for (const auto& b : layout_.bands) {
            for (const auto& o : b.objects) {
                Compiled c{&o, nullptr};
                try {
                    if (o.kind == ObjectKind::Field || o.kind == ObjectKind::Sum)
                        c.expr = ev.compile(o.text);
                } catch (const std::exception& e) {
                    throw ReportError(layout_.name + ", línea " + std::to_string(o.line) + ": " +
                                      e.what());
                }
                compiled_.emplace(&o, std::move(c));
            }
        }
        std::unique_ptr<ReportExpression> groupExpr;
        if (!layout_.group.empty()) groupExpr = ev.compile(layout_.group);

        const QSizeF mm = pageLayout().fullRect(QPageLayout::Millimeter).size();
        pageHeight_ = mm.height();
        const ReportBand* footer = layout_.band(BandKind::PageFooter);
        bottom_ = pageHeight_ - layout_.marginBottom - (footer ? footer->height : 0);
        Scope scope(rows, input_);
        scope_ = &scope;
        scope.row = rows.rows.empty() ? nullptr : &rows.rows.front();
        startPage(true);

        std::optional<xbase::Value> groupKey;
        for (size_t i = 0; i < rows.rows.size(); ++i) {
            if (groupExpr) {
                scope.row = &rows.rows[i];
                const xbase::Value key = groupExpr->evaluate(scope);
                if (!groupKey || compareValues(key, *groupKey) != 0) {
                    if (groupKey) {
                        scope.row = &rows.rows[i - 1];
                        place(BandKind::GroupFooter, true);
                    }
                    for (auto& [o, c] : compiled_) c.group = 0;
                    groupKey = key;
                    scope.row = &rows.rows[i];
                    place(BandKind::GroupHeader, false);
                }
            }
            scope.row = &rows.rows[i];
            for (auto& [o, c] : compiled_) {
                if (o->kind == ObjectKind::Count) {
                    c.group += 1;
                    c.all += 1;
                } else if (o->kind == ObjectKind::Sum) {
                    const xbase::Value v = c.expr->evaluate(scope);
                    const double d = v.isNumeric() ? v.num() : 0;
                    c.group += d;
                    c.all += d;
                }
            }
            place(BandKind::Detail, false);
        }
        if (groupKey) place(BandKind::GroupFooter, true);
        place(BandKind::Summary, false);
        finishPage();
    }

    void startPage(bool first) {
        pages_.emplace_back();
        y_ = layout_.marginTop;
        scope_->page = int(pages_.size());
        if (first) emitBand(BandKind::Title, false);
        emitBand(BandKind::PageHeader, false);
    }

    void finishPage() {
        const ReportBand* footer = layout_.band(BandKind::PageFooter);
        if (!footer) return;
        y_ = pageHeight_ - layout_.marginBottom - footer->height;
        emitBand(BandKind::PageFooter, false);
    }

    // Places a band at the cursor, on a new page when it does not fit the rest of this one.
    void place(BandKind kind, bool groupTotals) {
        const ReportBand* band = layout_.band(kind);
        if (!band) return;
        if (y_ + band->height > bottom_ + 1e-9 && y_ > layout_.marginTop + headerHeight() + 1e-9) {
            finishPage();
            startPage(false);
        }
        emitBand(kind, groupTotals);
    }

    double headerHeight() const {
        const ReportBand* h = layout_.band(BandKind::PageHeader);
        const ReportBand* t = pages_.size() == 1 ? layout_.band(BandKind::Title) : nullptr;
        return (h ? h->height : 0) + (t ? t->height : 0);
    }

    void emitBand(BandKind kind, bool groupTotals) {
        const ReportBand* band = layout_.band(kind);
        if (!band) return;
        for (const auto& o : band->objects) {
            Item it{o.kind, QRectF(layout_.marginLeft + o.x, y_ + o.y, o.w, o.h), {}, &o};
            const Compiled& c = compiled_.at(&o);
            try {
                switch (o.kind) {
                    case ObjectKind::Text:
                        it.text = q(o.text);
                        break;
                    case ObjectKind::Field:
                        it.text = q(formatReportValue(c.expr->evaluate(*scope_), o.format));
                        break;
                    case ObjectKind::Sum:
                    case ObjectKind::Count:
                        it.text = q(formatReportValue(xbase::Value(groupTotals ? c.group : c.all),
                                                      o.format));
                        break;
                    case ObjectKind::Line:
                        it.rect = QRectF(QPointF(layout_.marginLeft + o.x, y_ + o.y),
                                         QPointF(layout_.marginLeft + o.w, y_ + o.h));
                        break;
                    case ObjectKind::Picture: {
                        std::filesystem::path file(o.text);
                        if (file.is_relative()) file = layout_.folder / file;
                        it.text = q(file.string());
                        break;
                    }
                    case ObjectKind::Box:
                        break;
                }
            } catch (const ReportError& e) {
                throw ReportError(layout_.name + ", línea " + std::to_string(o.line) + ": " +
                                  e.what());
            }
            pages_.back().items.push_back(std::move(it));
        }
        y_ += band->height;
    }

    // One text shaped once in one font: reports repeat most of their texts (dates, names,
    // headings, amounts), and shaping is most of what drawing a text costs.
    struct Shaped {
        QTextLayout layout;
        qreal width = 0, height = 0, advance = 0;
    };

    // Draws `text` in `r` on one line, centred vertically, as QPainter::drawText does with
    // Qt::TextSingleLine, from a layout kept for the next time the same text comes in the same
    // font. False for the texts that need more than one plain left-to-right run (decorations,
    // line breaks, tabs, mnemonics, scripts beyond Latin-1): the caller draws those itself.
    bool drawShaped(QPainter& p, const QFont& font, const QRectF& r, Align align,
                    const QString& text) {
        if (text.isEmpty() || font.underline() || font.strikeOut() || font.overline()) return false;
        for (const QChar c : text)
            if (c.unicode() < 0x20 || c.unicode() > 0xff || c == u'&') return false;
        const QPaintDevice* device = p.device();
        const int dpi = device ? device->logicalDpiY() : 0;
        if (device != shapedDevice_ || dpi != shapedDpi_ || shapedCount_ > 50000) {
            shaped_.clear();
            shapedDevice_ = device;
            shapedDpi_ = dpi;
            shapedCount_ = 0;
        }
        auto& inFont = shaped_[&font];
        std::unique_ptr<Shaped>& s = inFont[text];
        if (!s) {
            s = std::make_unique<Shaped>();
            ++shapedCount_;
            s->layout.setText(text);
            s->layout.setFont(p.font());
            QTextOption option;
            option.setTextDirection(p.layoutDirection());
            option.setAlignment(Qt::AlignLeft);
            option.setFlags(QTextOption::IncludeTrailingSpaces);
            s->layout.setTextOption(option);
            s->layout.setCacheEnabled(true);
            s->layout.beginLayout();
            QTextLine line = s->layout.createLine();
            line.setLineWidth(0x01000000);
            line.setPosition(QPointF(0, 0));
            s->layout.endLayout();
            s->width = line.naturalTextWidth();
            s->height = line.ascent() + line.descent();
            s->advance = line.horizontalAdvance();
        }
        const qreal yoff = (r.height() - s->height) / 2;
        const qreal boundsOff = align == Align::Right    ? r.width() - s->width
                                : align == Align::Center ? (r.width() - s->width) / 2
                                                         : 0;
        const qreal xoff = align == Align::Right    ? r.width() - s->advance
                           : align == Align::Center ? (r.width() - s->advance) / 2
                                                    : 0;
        const bool clip = !r.contains(QRectF(r.x() + boundsOff, r.y() + yoff, s->width, s->height));
        if (clip) {
            p.save();
            p.setClipRect(r, Qt::IntersectClip);
        }
        s->layout.lineAt(0).draw(&p, QPointF(r.x() + xoff, r.y() + yoff));
        if (clip) p.restore();
        return true;
    }

    // The standard face and size a text object is written in; nothing for a look the plain
    // writer does not draw (another family, underlined).
    const std::optional<std::pair<PdfFace, double>>& faceOf(const ReportObject& o) {
        if (const auto it = faceOfObject_.find(&o); it != faceOfObject_.end()) return it->second;
        std::optional<std::pair<PdfFace, double>> found;
        const auto face = standardFace(o.fontFamily.empty() ? layout_.fontFamily : o.fontFamily,
                                       o.bold, o.italic);
        if (face && !o.underline) {
            // The painted pages set type in whole dots at 300 dpi (8 points is 33 dots, not
            // 33.3); so do these, so that every text takes the same room as it did there.
            const double dots =
                std::round((o.fontSize > 0 ? o.fontSize : layout_.fontSize) * 300 / 72);
            found.emplace(*face, std::max(dots, 1.0) * 72 / 300);
        }
        return faceOfObject_.emplace(&o, found).first->second;
    }

    // The font of a text object, made once: objects of one look share one font.
    const QFont& fontOf(const ReportObject& o) {
        if (const auto it = fontOfObject_.find(&o); it != fontOfObject_.end()) return *it->second;
        QFont f(q(o.fontFamily.empty() ? layout_.fontFamily : o.fontFamily));
        f.setPointSizeF(o.fontSize > 0 ? o.fontSize : layout_.fontSize);
        f.setBold(o.bold);
        f.setItalic(o.italic);
        f.setUnderline(o.underline);
        const QFont* shared = nullptr;
        for (const auto& known : fonts_)
            if (*known == f) shared = known.get();
        if (!shared) {
            fonts_.push_back(std::make_unique<QFont>(f));
            shared = fonts_.back().get();
        }
        fontOfObject_.emplace(&o, shared);
        return *shared;
    }

    ReportLayout layout_;
    ReportInput input_;
    std::vector<std::unique_ptr<QFont>> fonts_;
    std::map<const ReportObject*, const QFont*> fontOfObject_;
    std::map<const ReportObject*, std::optional<std::pair<PdfFace, double>>> faceOfObject_;
    std::map<const ReportObject*, Compiled> compiled_;
    std::map<const QFont*, std::unordered_map<QString, std::unique_ptr<Shaped>>> shaped_;
    const QPaintDevice* shapedDevice_ = nullptr;
    int shapedDpi_ = 0;
    size_t shapedCount_ = 0;
    std::vector<Page> pages_;
    Scope* scope_ = nullptr;
    double y_ = 0, bottom_ = 0, pageHeight_ = 0;
};

}  // namespace

std::string formatReportValue(const xbase::Value& v, std::string_view picture) {
    switch (v.type()) {
        case xbase::ValueType::Character: {
            std::string s = v.str();
            while (!s.empty() && s.back() == ' ') s.pop_back();
            if (picture.find("@!") != std::string_view::npos) s = xbase::upperText(s);
            return s;
        }
        case xbase::ValueType::Numeric: {
            int decimals = 0;
            if (const size_t point = picture.find('.'); point != std::string_view::npos) {
                for (size_t i = point + 1;
                     i < picture.size() && (picture[i] == '9' || picture[i] == '#'); ++i)
                    ++decimals;
            } else if (picture.empty() && v.num() != std::floor(v.num())) {
                decimals = 2;
            }
            // Rounded by the system's rule, as the field stores it and the screens show it.
            std::string s = xbase::formatFixed(std::fabs(v.num()), decimals);
            const bool zero = s.find_first_not_of("0.") == std::string::npos;
            if (picture.find(',') != std::string_view::npos) {
                const size_t point = s.find('.');
                s = thousands(s.substr(0, point)) +
                    (point == std::string::npos ? "" : s.substr(point));
            }
            if (v.num() < 0 && !zero) s = "-" + s;
            return s;
        }
        case xbase::ValueType::Date: {
            if (v.date().empty()) return {};
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", v.date().day(), v.date().month(),
                          v.date().year());
            return buf;
        }
        case xbase::ValueType::DateTime: {
            if (v.dateTime().empty()) return {};
            const xbase::Date d{v.dateTime().jdn};
            const int s = v.dateTime().msec / 1000;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", d.day(), d.month(),
                          d.year(), s / 3600, s / 60 % 60, s % 60);
            return buf;
        }
        case xbase::ValueType::Logical:
            return v.logical() ? ".T." : ".F.";
        case xbase::ValueType::Null:
            break;
    }
    return {};
}

std::vector<std::string> namesInLayout(const ReportLayout& layout) {
    std::vector<std::string> names;
    auto scan = [&](const std::string& text) {
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (!std::isalpha(c) && c != '_') {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            std::string name = xbase::upperText(text.substr(i, j - i));
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
            i = j;
        }
    };
    scan(layout.filter);
    scan(layout.group);
    for (const auto& o : layout.order) scan(o);
    for (const auto& b : layout.bands)
        for (const auto& o : b.objects)
            if (o.kind == ObjectKind::Field || o.kind == ObjectKind::Sum) scan(o.text);
    return names;
}

std::unique_ptr<ReportDocument> makeReport(const ReportLayout& layout, ReportInput input) {
    return std::make_unique<LaidOutReport>(layout, std::move(input));
}

std::unique_ptr<ReportDocument> reportByName(const std::filesystem::path& folder,
                                             std::string_view name, ReportInput input) {
    const auto file = findLayout(folder, name);
    if (!file) throw LayoutError(missingLayoutText(name));
    return makeReport(loadLayout(*file), std::move(input));
}

std::unique_ptr<ReportDocument> reportByName(const LayoutPlaces& places, std::string_view name,
                                             ReportInput input) {
    const auto file = resolveLayout(places, name);
    if (!file) throw LayoutError(missingLayoutText(name));
    return makeReport(loadLayout(*file), std::move(input));
}

}  // namespace platform
