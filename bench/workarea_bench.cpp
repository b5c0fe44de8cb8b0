// The engine through work areas in shared use, each figure beside the raw engine's: a walk with
// two field reads a row (record order, a tag's order, with a filter), seeks on apu_dir, appends
// in shared use (one by one; appendBlank and 13 replaces inside transactions of 100 rows; the
// same through a buffered row committed per row) and replaces of a key field under row locks.
// Run by hand:
//   ./build/bench/workarea_bench [folder] [rows] [synced rows] [walks|appends|one-by-one]
// `rows` (default 1M) for the walks, seeks and appends in transactions; `synced rows` (default
// 2000) for what syncs every row (appends outside a transaction, replaces under row locks).
// "walks", "appends" or "one-by-one" runs that part alone; with WA_ONLY_SEEKS set the walks
// part times only the seeks (after 19 warm-up rounds), with WA_ONLY_B the appends part stops
// after (b): for profiling.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ledger_rows.h"
#include "xbase/context.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using ledgerbench::kTags;
using ledgerbench::ledgerFields;
using ledgerbench::RowMaker;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kApuDir = 1, kTipo = 2, kMonto = 8;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timer {
    Clock::time_point wall = Clock::now();
    double cpu = cpuSeconds();
};

void report(const char* what, double count, const Timer& t, const char* unit) {
    double secs = std::chrono::duration<double>(Clock::now() - t.wall).count();
    double cpu = cpuSeconds() - t.cpu;
    std::printf("  %-52s %8.3f s %12.0f %s  %7.2f us CPU each\n", what, secs, count / secs, unit,
                cpu * 1e6 / count);
    std::fflush(stdout);
}

fs::path makeLedger(const fs::path& folder, const std::string& name, uint32_t rows) {
    fs::path path = folder / (name + ".DBF");
    RowMaker maker;
    auto t = Table::create(path, ledgerFields(), {}, true);
    IndexSet& set = createStructuralIndex(*t);
    for (const char* tag : kTags) set.createTag(tag, tag);
    for (uint32_t r = 1; r <= rows; ++r) t->append(maker.row(r));
    for (uint32_t r = 50; r <= rows; r += 100) t->setDeleted(r, true);  // 1% deleted
    return path;
}

void walks(const fs::path& folder, uint32_t rows) {
    std::printf("walks and seeks, %u rows (1%% deleted), eight tags, shared use\n", rows);
    fs::path path = makeLedger(folder, "IPWALK", rows);
    {
        auto t = Table::open(path);
        double sum = 0;
        size_t chars = 0;
        Timer tm;
        uint32_t n = 0;
        t->scan([&](const RecordRef& r) {
            if (r.deleted()) return true;
            chars += r.raw(kApuDir).size();
            sum += r.number(kMonto);
            ++n;
            return true;
        });
        report("raw: block scan, two fields a row", n, tm, "rows/s");
        Order* tag = t->indexes()->tag("CODIGO");
        tm = Timer{};
        n = 0;
        for (uint32_t r = tag->first(); r; r = tag->next(r)) {
            std::string rec = t->rawRecord(r);
            RecordRef ref(*t, r, rec.data());
            if (ref.deleted()) continue;
            sum += ref.number(kMonto);
            ++n;
        }
        report("raw: tag codigo walk, record read, two fields", n, tm, "rows/s");
        RowMaker maker;
        std::vector<Value> probes;
        for (int i = 0; i < 100000; ++i)
            probes.emplace_back(maker.accounts[maker.rng() % maker.accounts.size()]);
        Order* apu = t->indexes()->tag("APU_DIR");
        tm = Timer{};
        uint64_t found = 0;
        for (const auto& p : probes) found += apu->seek(p, false) != 0;
        report("raw: index seek on apu_dir", double(probes.size()), tm, "seeks/s");
        if (sum < 0 || chars == 0 || found == 0) std::printf("?\n");
    }
    TableContext ctx(folder);
    WorkArea& a = ctx.use("IPWALK");
    auto walk = [&](const char* what) {
        Timer tm;
        double sum = 0;
        size_t chars = 0;
        uint32_t n = 0;
        for (a.goTop(); !a.eof(); a.skip()) {
            chars += a.get(kApuDir).str().size();
            sum += a.get(kMonto).num();
            ++n;
        }
        report(what, n, tm, "rows/s");
        if (sum < 0 || chars == 0) std::printf("?\n");
    };
    bool seeksOnly = std::getenv("WA_ONLY_SEEKS") != nullptr;
    if (!seeksOnly) walk("work area: record order, two field reads a row");
    a.setFilter([](const RecordRef& r) { return r.raw(kTipo) == "FC"; });
    if (!seeksOnly) walk("work area: record order, filter tipo = FC");
    a.setFilter(nullptr);
    a.setOrder("CODIGO");
    if (!seeksOnly) walk("work area: tag codigo order, two field reads a row");
    a.setOrder("APU_DIR");
    RowMaker maker;
    std::vector<Value> probes;
    for (int i = 0; i < 100000; ++i)
        probes.emplace_back(maker.accounts[maker.rng() % maker.accounts.size()]);
    Timer tm;
    uint64_t found = 0;
    double sum = 0;
    for (int rounds = seeksOnly ? 20 : 1; rounds > 1; --rounds)
        for (const auto& p : probes) found += a.seek(p);
    tm = Timer{};
    for (const auto& p : probes)
        if (a.seek(p)) {
            ++found;
            sum += a.get(kMonto).num();
        }
    report("work area: seek on apu_dir, one field read", double(probes.size()), tm, "seeks/s");
    // The same seeks again, with the nodes they need already read: the first round reads most
    // leaves from the file, each read under the index file's shared lock (two lock calls).
    if (!seeksOnly) {
        tm = Timer{};
        for (const auto& p : probes)
            if (a.seek(p)) {
                ++found;
                sum += a.get(kMonto).num();
            }
        report("work area: the same seeks again, nodes cached", double(probes.size()), tm,
               "seeks/s");
    }
    if (found == 0 || sum < 0) std::printf("?\n");
    ctx.closeAll();
    Table::removeFiles(path);
}

void appends(const fs::path& folder, uint32_t rows, uint32_t synced, bool onlyOneByOne) {
    std::printf("appends in shared use, eight tags, every write or commit synced\n");
    RowMaker maker;
    std::vector<std::vector<Value>> made;
    for (uint32_t r = 1; r <= std::max(rows, synced); ++r) made.push_back(maker.row(r));
    {
        fs::path path = makeLedger(folder, "IPAPPA", 0);
        auto t = Table::open(path);
        Timer tm;
        for (uint32_t r = 0; r < synced; ++r) t->append(made[r]);
        report("(a) Table::append one by one, no transaction", synced, tm, "rows/s");
        t.reset();
        Table::removeFiles(path);
    }
    if (onlyOneByOne) return;
    bool onlyB = std::getenv("WA_ONLY_B") != nullptr;
    for (bool buffered : {false, true}) {
        if (onlyB && buffered) break;
        fs::path path = makeLedger(folder, "IPAPPB", 0);
        TableContext ctx(folder);
        WorkArea& a = ctx.use("IPAPPB");
        if (buffered) a.setBuffering(Buffering::Row);
        Timer tm;
        for (uint32_t r = 0; r < rows;) {
            Transaction txn;
            txn.add(a.table());
            for (int i = 0; i < 100 && r < rows; ++i, ++r) {
                a.appendBlank();
                for (int f = 0; f < 13; ++f) a.replace(f, made[r][size_t(f)]);
                if (buffered) a.commit();
            }
            txn.commit();
        }
        report(buffered ? "(c) the same, buffered row committed per row"
                        : "(b) appendBlank + 13 replaces, transactions of 100",
               rows, tm, "rows/s");
        auto problems = checkIndexes(a.table());
        if (!problems.empty()) std::printf("  index check: %s\n", problems.front().c_str());
        ctx.closeAll();
        Table::removeFiles(path);
    }
    {
        fs::path path = makeLedger(folder, "IPREPL", synced);
        TableContext ctx(folder);
        WorkArea& a = ctx.use("IPREPL");
        Timer tm;
        for (uint32_t i = 0; i < synced; ++i) {
            uint32_t r = 1 + (i * 7919u) % synced;
            a.go(r);
            a.table().lockRecord(r);
            a.replace(kApuDir, Value(maker.accounts[i % maker.accounts.size()]));
            a.table().unlockRecord(r);
        }
        report("replace of apu_dir under a row lock, no transaction", synced, tm, "rows/s");
        ctx.closeAll();
        Table::removeFiles(path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = argc > 1 ? argv[1] : fs::temp_directory_path();
    uint32_t rows = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 1000000;
    uint32_t synced = argc > 3 ? static_cast<uint32_t>(std::atol(argv[3])) : 2000;
    std::string only = argc > 4 ? argv[4] : "";
    if (only.empty() || only == "walks") walks(folder, rows);
    if (only.empty() || only == "appends" || only == "one-by-one")
        appends(folder, std::min<uint32_t>(rows, 100000), synced, only == "one-by-one");
    return 0;
}
