#pragma once
// The table target's input: one byte of flags (bit 0: the memo is a .DBT, else a .FPT), the
// lengths of the .DBF and of the memo file as 32-bit little-endian numbers, the .DBF bytes, the
// memo bytes, and the rest as the .CDX (none when empty). Lengths past the end are cut.

#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

struct TableFiles {
    bool dbt = false;
    std::string_view dbf, memo, cdx;
};

inline TableFiles splitTableInput(std::string_view in) {
    TableFiles f;
    if (in.size() < 9) {
        f.dbf = in;
        return f;
    }
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(in[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(in[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(in[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(in[at + 3])) << 24;
    };
    f.dbt = (in[0] & 1) != 0;
    uint32_t dbfLen = u32(1), memoLen = u32(5);
    std::string_view rest = in.substr(9);
    f.dbf = rest.substr(0, dbfLen);
    rest = rest.substr(f.dbf.size());
    f.memo = rest.substr(0, memoLen);
    f.cdx = rest.substr(f.memo.size());
    return f;
}

inline std::string joinTableInput(bool dbt, const std::string& dbf, const std::string& memo,
                                  const std::string& cdx) {
    std::string out(1, dbt ? '\1' : '\0');
    for (size_t n : {dbf.size(), memo.size()})
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((n >> (8 * k)) & 0xFF));
    return out + dbf + memo + cdx;
}

}  // namespace fuzz
