#pragma once
// The byte-level encodings of DBF fields and headers: ASCII dates (numbers: xbase/number.h),
// little- and big-endian integers. Shared by the table, its memo files and the benchmarks.

#include <cstdint>
#include <cstring>

#include "xbase/number.h"  // the N and F fields: formatNumber, parseNumber
#include "xbase/value.h"

namespace xbase {

// The width the family gives to a fixed-size type (D L I Y T B), 0 for the others.
inline int fixedFieldWidth(char type) {
    switch (type) {
        case 'L':
            return 1;
        case 'I':
            return 4;
        case 'D':
        case 'Y':
        case 'T':
        case 'B':
            return 8;
        default:
            return 0;
    }
}

// "YYYYMMDD", or blanks for the empty date. Reading: blanks, zeros or an impossible date are empty.
void formatDate(Date d, char* out);
Date parseDate(const char* p);

inline uint16_t getLe16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline uint32_t getLe32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint64_t getLe64(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return uint64_t(getLe32(b)) | (uint64_t(getLe32(b + 4)) << 32);
}
inline uint32_t getBe32(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
inline uint16_t getBe16(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline void putLe16(void* p, uint16_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}
inline void putLe32(void* p, uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putLe64(void* p, uint64_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putBe32(void* p, uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}
inline void putBe16(void* p, uint16_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v >> 8);
    b[1] = static_cast<unsigned char>(v);
}

}  // namespace xbase
