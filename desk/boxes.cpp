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
