#pragma once
// A settings file (*.MEM): named values of text, number, date or logical that a screen stores
// and every reader restores by name, with the reader's own default when the file or the name
// is missing. The format is private to the system: one line per value, UTF-8,
//     NAME C "text with \" and \\ escaped"   NAME N 12.5   NAME D 20260131   NAME L .T.
// and an empty date as `NAME D -`. Names are matched ignoring case.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace platform {

class SettingsFile {
  public:
    // A missing file gives an empty set; a line that cannot be read is skipped.
    static SettingsFile load(const std::filesystem::path& path);
    // Replaces the file as a whole.
    void save(const std::filesystem::path& path) const;

    void set(std::string_view name, const xbase::Value& value);  // C N D L only
    std::optional<xbase::Value> get(std::string_view name) const;
    bool contains(std::string_view name) const { return get(name).has_value(); }

    // The stored value when it has the asked type, else the default.
    std::string text(std::string_view name, std::string_view fallback) const;
    double number(std::string_view name, double fallback) const;
    xbase::Date date(std::string_view name, xbase::Date fallback) const;
    bool logical(std::string_view name, bool fallback) const;

  private:
    std::map<std::string, xbase::Value> values_;  // by upper-case name, in name order
};

}  // namespace platform
