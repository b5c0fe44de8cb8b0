// Fuzz target: the table opener. The input is a table's files (see table_format.h): the .DBF,
// its memo file and its compound index. The table is opened as the system opens a table of the
// shared folder, every row and field read, every tag walked and sought, the indexes checked,
// and one write made: the first row written back with its own values, then a blank row added.
// Only the engine's own errors may come out; a damaged file is an error, never a crash or hang.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "table_format.h"
#include "xbase/error.h"
#include "xbase/expr/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

// Rows read and index steps taken per input: enough for the seeds, bounded for the fuzzer.
constexpr uint32_t kMaxRows = 2000;
constexpr size_t kMaxSteps = 1000000;

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A walk ends: the input's index holds far fewer keys than kMaxSteps, so a walk that takes
// more steps loops, and would never end in any reader. (A row listed twice is not a loop.)
void walkOnce(Order& o, uint32_t start, uint32_t (Order::*step)(uint32_t), const char* way) {
    size_t steps = 0;
    for (uint32_t r = start; r != 0; r = (o.*step)(r))
        if (++steps > kMaxSteps)
            fuzz::fault(std::string("a ") + way + " walk of tag " + o.tagName() + " that loops");
}

void walk(Order& o) {
    walkOnce(o, o.first(), &Order::next, "forward");
    walkOnce(o, o.last(), &Order::prev, "backward");
    uint32_t nearest = 0;
    switch (o.keyType()) {
        case 'C':
            o.seek(Value("A"), true, &nearest);
            o.seek(Value(""), true, &nearest);
            break;
        case 'N':
            o.seek(Value(0.0), false, &nearest);
            break;
        default:
            o.seek(Value(Date::fromYmd(2015, 3, 31)), false, &nearest);
            break;
    }
}

void exercise(Table& t, bool writable) {
    uint32_t rows = t.recordCount();
    uint32_t n = rows < kMaxRows ? rows : kMaxRows;
    for (uint32_t r = 1; r <= n; ++r) {
        (void)t.isDeleted(r);
        for (const Value& v : t.getRow(r)) fuzz::checkValue(v);
    }
    uint32_t scanned = 0;
    t.scan([&](const RecordRef& ref) {
        for (int f = 0; f < t.fieldCount(); ++f) (void)ref.raw(f);
        return ++scanned < kMaxRows;
    });
    if (IndexSet* set = t.indexes()) {
        for (const std::string& name : set->tagNames())
            if (Order* o = set->tag(name)) walk(*o);
        (void)checkIndexes(t);
    }
    if (!writable) return;
    if (rows > 0) t.putRow(1, t.getRow(1));
    t.appendBlank();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TableFiles in =
        fuzz::splitTableInput(std::string_view(reinterpret_cast<const char*>(data), size));
    const fs::path folder = fuzz::runFolder() / "tabla";
    fs::remove_all(folder);
    fs::create_directories(folder);
    write(folder / "T.DBF", in.dbf);
    if (!in.memo.empty()) write(folder / (in.dbt ? "T.DBT" : "T.FPT"), in.memo);
    if (!in.cdx.empty()) write(folder / "T.CDX", in.cdx);
    for (OpenMode mode : {OpenMode::Shared, OpenMode::ReadOnly}) {
        try {
            auto t = Table::open(folder / "T.DBF", mode);
            exercise(*t, mode != OpenMode::ReadOnly);
            break;  // read-only only when the writable open was refused
        } catch (const Error&) {
        } catch (const expr::ExprError&) {  // a tag's stored key expression
        }
    }
    return 0;
}
