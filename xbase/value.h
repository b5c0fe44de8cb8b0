#pragma once
// A value of the table engine and of the expression language: character (UTF-8 in memory),
// numeric (double), date, datetime, logical or null. Memo fields read as character values.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace xbase {

// A calendar date as a Julian day number; 0 is the empty date (`{}`, blanks on disk).
struct Date {
    int32_t jdn = 0;

    bool empty() const { return jdn == 0; }
    static Date fromYmd(int year, int month, int day);
    void toYmd(int& year, int& month, int& day) const;
    int year() const;
    int month() const;
    int day() const;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// A date and a time of day in milliseconds; jdn 0 is the empty datetime.
struct DateTime {
    int32_t jdn = 0;
    int32_t msec = 0;

    bool empty() const { return jdn == 0; }
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

struct Null {
    friend bool operator==(const Null&, const Null&) { return true; }
};

enum class ValueType { Null, Character, Numeric, Date, DateTime, Logical };

class Value {
  public:
    Value() = default;
    Value(Null) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(double d) : v_(d) {}
    Value(int i) : v_(static_cast<double>(i)) {}
    Value(int64_t i) : v_(static_cast<double>(i)) {}
    Value(Date d) : v_(d) {}
    Value(DateTime d) : v_(d) {}
    Value(bool b) : v_(b) {}

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool isNull() const { return type() == ValueType::Null; }
    bool isCharacter() const { return type() == ValueType::Character; }
    bool isNumeric() const { return type() == ValueType::Numeric; }
    bool isDate() const { return type() == ValueType::Date; }
    bool isDateTime() const { return type() == ValueType::DateTime; }
    bool isLogical() const { return type() == ValueType::Logical; }

    // Accessors: the caller knows the type; a wrong type throws std::bad_variant_access.
    const std::string& str() const { return std::get<std::string>(v_); }
    double num() const { return std::get<double>(v_); }
    Date date() const { return std::get<Date>(v_); }
    DateTime dateTime() const { return std::get<DateTime>(v_); }
    bool logical() const { return std::get<bool>(v_); }

    // One-letter type as the xBase TYPE() function gives it: C N D T L, and X for null.
    char typeLetter() const;

    friend bool operator==(const Value&, const Value&) = default;

  private:
    std::variant<Null, std::string, double, Date, DateTime, bool> v_;
};

}  // namespace xbase
