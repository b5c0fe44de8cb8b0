#include "xbase/dbf_codec.h"

#include <cstring>

namespace xbase {

static void formatDateOnce(Date d, char* out);

void formatDate(Date d, char* out) {
    // Rows written together mostly carry the same few dates: a small cache by day number.
    struct Slot {
        Date date{-1};
        char text[8];
    };
    thread_local Slot cache[16];
    Slot& slot = cache[static_cast<uint32_t>(d.jdn) % 16];
    if (slot.date != d) {
        formatDateOnce(d, slot.text);
        slot.date = d;
    }
    std::memcpy(out, slot.text, 8);
}

static void formatDateOnce(Date d, char* out) {
    if (d.empty()) {
        std::memset(out, ' ', 8);
        return;
    }
    int y, m, dd;
    d.toYmd(y, m, dd);
    if (y < 0 || y > 9999) {
        std::memset(out, ' ', 8);
        return;
    }
    int parts[8] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, dd / 10, dd % 10};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>('0' + parts[i]);
}

Date parseDate(const char* p) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9') return Date{};
        v[i] = p[i] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    int m = v[4] * 10 + v[5];
    int d = v[6] * 10 + v[7];
    if (y == 0 || m < 1 || m > 12 || d < 1 || d > 31) return Date{};
    Date r = Date::fromYmd(y, m, d);
    if (r.day() != d) return Date{};  // 31 April and the like
    return r;
}

}  // namespace xbase
