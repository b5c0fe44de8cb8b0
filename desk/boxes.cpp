#include "desk/boxes.h"

#include <QFocusEvent>
#include <cmath>
#include <cstdio>

#include "xbase/codepage.h"

namespace desk {

std::string formatDate(xbase::Date d) {
    if (d.empty()) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day(), d.month(), d.year());
    return buf;
}

std::optional<xbase::Date> parseDate(std::string_view text) {
    int part[3] = {0, 0, 0};
    int idx = 0, digits = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            part[idx] = part[idx] * 10 + (c - '0');
            ++digits;
            any = true;
        } else if (c == '/' || c == '-') {
            if (++idx > 2) return std::nullopt;
            digits = 0;
        } else if (c != ' ') {
            return std::nullopt;
        }
    }
    if (!any) return xbase::Date{};
    if (idx != 2 || part[2] < 100) return std::nullopt;
    const int d = part[0], m = part[1], y = part[2];
    if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const xbase::Date date = xbase::Date::fromYmd(y, m, d);
    if (date.day() != d || date.month() != m) return std::nullopt;  // 31/02 and the like
    return date;
}

std::string formatAmount(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
    std::string digits = buf;
    const size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    if (point != std::string::npos) out += digits.substr(point);
    const bool negative = value < 0 && std::stod(digits) != 0;
    return negative ? "-" + out : out;
}

std::optional<double> parseAmount(std::string_view text) {
    std::string clean;
    for (char c : text)
        if (c != ',' && c != ' ') clean += c;
    if (clean.empty()) return 0.0;
    try {
        size_t used = 0;
        const double v = std::stod(clean, &used);
        if (used != clean.size()) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

DateBox::DateBox(QWidget* parent, bool masked) : QLineEdit(parent) {
    if (masked) setInputMask("99/99/9999");
}

xbase::Date DateBox::date() const {
    return parseDate(text().toStdString()).value_or(xbase::Date{});
}

bool DateBox::isValidDate() const {
    return parseDate(text().toStdString()).has_value();
}

void DateBox::setDate(xbase::Date d) {
    setText(QString::fromStdString(formatDate(d)));
}

TextBox::TextBox(QWidget* parent, bool upperCase) : QLineEdit(parent), upper_(upperCase) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!upper_) return;
        // Latin letters with accents and ñ too, as the stored names have them.
        const QString up = QString::fromStdString(xbase::upperText(t.toStdString()));
        if (up == t) return;
        const int pos = cursorPosition();
        setText(up);
        setCursorPosition(pos);
    });
}

AmountBox::AmountBox(QWidget* parent, int decimals) : QLineEdit(parent), decimals_(decimals) {
    setAlignment(Qt::AlignRight);
    setValue(0);
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (auto v = parseAmount(text().toStdString())) setValue(*v);
    });
}

double AmountBox::value() const {
    return parseAmount(text().toStdString()).value_or(0.0);
}

void AmountBox::setValue(double v) {
    setText(QString::fromStdString(formatAmount(v, decimals_)));
}

DatePicker::DatePicker(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat("dd/MM/yyyy");
    setCalendarPopup(true);
    setMinimumDate(QDate(1753, 1, 1));
    setSpecialValueText(" ");  // the minimum stands for the empty date
    connect(this, &QDateEdit::dateChanged, this, [this] { emit changed(value()); });
}

xbase::Date DatePicker::value() const {
    const QDate d = date();
    if (d == minimumDate()) return {};
    return xbase::Date::fromYmd(d.year(), d.month(), d.day());
}

void DatePicker::setValue(xbase::Date d) {
    setDate(d.empty() ? minimumDate() : QDate(d.year(), d.month(), d.day()));
}

}  // namespace desk
