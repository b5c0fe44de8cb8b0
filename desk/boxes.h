#pragma once
// The text boxes of the screens: dates shown and read as day/month/year, text that turns
// letters to upper case under an optional input mask, and amounts with thousands separators.

#include <QDateEdit>
#include <QLineEdit>
#include <string>

#include "xbase/number.h"
#include "xbase/value.h"

namespace desk {

// "31/03/2026"; the empty date is blank.
std::string formatDate(xbase::Date d);
// Reads "d/m/yyyy" (blanks around the parts allowed, as a mask leaves them); a blank text is
// the empty date, anything that is not a calendar date gives nothing.
std::optional<xbase::Date> parseDate(std::string_view text);

// Amounts: 1234567.5 with 2 decimals → "1,234,567.50", rounded as the fields round; the engine's
// number unit.
using xbase::formatAmount;
using xbase::parseAmount;

class DateBox : public QLineEdit {
    Q_OBJECT
  public:
    // `masked` gives the mask "99/99/9999" the screens ask for.
    explicit DateBox(QWidget* parent = nullptr, bool masked = true);
    xbase::Date date() const;  // the empty date while blank or not a date
    bool isValidDate() const;  // blank, or a calendar date
    void setDate(xbase::Date d);
};

class TextBox : public QLineEdit {
    Q_OBJECT
  public:
    explicit TextBox(QWidget* parent = nullptr, bool upperCase = true);
    void setUpperCase(bool on) { upper_ = on; }

  private:
    bool upper_;
};

class AmountBox : public QLineEdit {
    Q_OBJECT
  public:
    explicit AmountBox(QWidget* parent = nullptr, int decimals = 0);
    double value() const;
    void setValue(double v);

  private:
    int decimals_;
};

// The toolbar's working-date picker and the calendar bound to a date field: day/month/year
// with a calendar pop-up; `changed` fires when the user picks another date.
class DatePicker : public QDateEdit {
    Q_OBJECT
  public:
    explicit DatePicker(QWidget* parent = nullptr);
    xbase::Date value() const;
    void setValue(xbase::Date d);  // the empty date shows the picker's minimum, blank
    int year() const { return date().year(); }

  signals:
    void changed(xbase::Date d);
};

}  // namespace desk
