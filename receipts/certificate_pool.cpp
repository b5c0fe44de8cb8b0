// The certificate number pool: see certificate_pool.h.
#include "receipts/certificate_pool.h"

#include <algorithm>
#include <cctype>

#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace receipts {

namespace P = templates::IPCONSEP;
using templates::trimmed;
using xbase::Value;

PoolExhausted::PoolExhausted() : std::runtime_error(std::string(kPoolExhaustedText)) {}

namespace {

// The fixed width, "PZ" and exactly six digits, is what lets takeNumber compare numbers as plain
// strings: "PZ000009" sorts before "PZ000010".
bool wellFormed(std::string_view n) {
    return n.size() == 8 && n[0] == 'P' && n[1] == 'Z' &&
           std::all_of(n.begin() + 2, n.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Unlocks on every way out.
struct Locked {
    xbase::Table& t;
    explicit Locked(xbase::Table& table) : t(table) {
        if (!t.lockTable()) throw xbase::Error(xbase::ErrorCode::Locked, t.name());
    }
    ~Locked() { t.unlockTable(); }
};

}  // namespace

std::optional<std::string> nextCertificateNumber(std::string_view number) {
    if (!wellFormed(number)) return std::nullopt;
    const int n = std::stoi(std::string(number.substr(2)));
    // wellFormed limits n to 0..999999, so stoi cannot overflow; the last value has no successor
    // that fits six digits.
    if (n >= 999999) return std::nullopt;
    char out[16];
    std::snprintf(out, sizeof out, "PZ%06d", n + 1);
    return std::string(out);
}

PoolNumber takeNumber(xbase::Table& pool, bool record) {
    const int fn = pool.fieldIndex(P::numerocon.name), fe = pool.fieldIndex(P::estado.name);
    // A pool table without either column is reported in the same way as an exhausted one.
    if (fn < 0 || fe < 0) throw PoolExhausted();
    std::string lowestFree, highest;
    uint32_t freeRow = 0;
    pool.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        const std::string n = templates::strippedAt(r, fn);
        if (!wellFormed(n)) return true;
        // Issued rows count here as well as free ones, so the successor of highest lies above
        // every well-formed number in the undeleted rows.
        highest = std::max(highest, n);
        if (templates::strippedAt(r, fe) == "E" && (lowestFree.empty() || n < lowestFree)) {
            lowestFree = n;
            freeRow = r.recno();
        }
        return true;
    });
    // Record numbers start at 1, so 0 means that the scan met no free row. This branch marks the
    // row whatever `record` says; the flag matters only below.
    if (freeRow) {
        pool.put(freeRow, fe, Value(std::string("I")));
        return {lowestFree, true};
    }
    // An empty pool was never seeded by the numbering screen: it gives nothing.
    if (highest.empty()) throw PoolExhausted();
    const auto next = nextCertificateNumber(highest);
    if (!next) throw PoolExhausted();
    if (!record) return {*next, false};
    const uint32_t r = pool.appendBlank();
    pool.put(r, fn, Value(*next));
    pool.put(r, fe, Value(std::string("I")));
    return {*next, true};
}

std::string elconsecutivo(const std::filesystem::path& dataFolder) {
    auto pool = templates::openShared(dataFolder, P::kTable);
    // Declared after the pool, so it is destroyed first and unlocks while the table is still open,
    // also when takeNumber throws.
    Locked lock(*pool);
    PoolNumber n = takeNumber(*pool, true);
    // Flushed while the lock is held, so that the next taker reads the mark or the new row.
    pool->flush();
    return n.number;
}

PoolNumber elconsecutivo2(const std::filesystem::path& dataFolder, std::string_view layout) {
    auto pool = templates::openShared(dataFolder, P::kTable);
    Locked lock(*pool);
    PoolNumber n = takeNumber(*pool, quembaLayout(layout));
    pool->flush();
    return n;
}

bool quembaLayout(std::string_view layout) {
    std::string l = trimmed(layout);
    if (l.size() < 8) return false;
    std::string head = l.substr(0, 8);
    for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
    return head == "QUEMBAPZ";
}

}  // namespace receipts
