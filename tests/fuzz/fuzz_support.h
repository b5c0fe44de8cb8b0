#pragma once
// Shared by the fuzz targets: a private temporary folder for the run, removed at exit, and the
// checks that turn a wrong result into a crash the fuzzer reports.

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace fuzz {

// A fault the sanitizers cannot see (a non-finite number, a date outside the calendar, a file
// written outside the data folder): reported as a crash with its reason.
[[noreturn]] inline void fault(const std::string& why) {
    std::fprintf(stderr, "fuzz fault: %s\n", why.c_str());
    std::abort();
}

// A folder of its own under the system's temporary folder, for the whole run.
inline const std::filesystem::path& runFolder() {
    static const std::filesystem::path path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ip_fuzz_XXXXXX").string();
        if (!mkdtemp(tmpl.data())) fault("no temporary folder");
        std::filesystem::path p = tmpl;
        static struct Remove {
            std::filesystem::path p;
            ~Remove() {
                std::error_code ec;
                std::filesystem::remove_all(p, ec);
            }
        } remove{p};
        return p;
    }();
    return path;
}

// What every value the languages give must be.
inline void checkValue(const xbase::Value& v) {
    using xbase::ValueType;
    // The calendar of the dialect, 0001-01-01 .. 9999-12-31, and the empty date.
    static const int32_t first = xbase::Date::fromYmd(1, 1, 1).jdn;
    static const int32_t last = xbase::Date::fromYmd(9999, 12, 31).jdn;
    auto inCalendar = [&](int32_t jdn) { return jdn == 0 || (jdn >= first && jdn <= last); };
    switch (v.type()) {
        case ValueType::Numeric:
            if (!std::isfinite(v.num())) fault("a number that is not finite");
            break;
        case ValueType::Date:
            if (!inCalendar(v.date().jdn)) fault("a date outside the calendar");
            break;
        case ValueType::DateTime:
            if (!inCalendar(v.dateTime().jdn) || v.dateTime().msec < 0 ||
                v.dateTime().msec >= 86400000)
                fault("a datetime outside the calendar");
            break;
        default:
            break;
    }
}

}  // namespace fuzz
