// The compound index on a ledger-like table (about 400 bytes a row) with the ledger's eight
// single-field tags (codigo, apu_dir, tipo, prdopago, numero, comproba, emision, tipo_comp):
// appends keeping every tag current, reindex, random exact seeks on apu_dir. Run by hand:
//   ./build/bench/index_bench [folder] [rows]
// First the index alone (rows made beforehand and held in memory, so that the time is the
// index's), then through the table engine, with the same appends timed without tags.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ledger_rows.h"
#include "xbase/index/compact_index.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

using namespace xbase;
using namespace xbase::index;
using Clock = std::chrono::steady_clock;
using ledgerbench::kTags;
using ledgerbench::ledgerFields;
using ledgerbench::RowMaker;

namespace {

class MemoryRows : public RowSource {
  public:
    explicit MemoryRows(FieldList fields) : fields_(std::move(fields)) {
        length_ = fields_.back().offset + fields_.back().width;
    }
    const FieldList& fields() const override { return fields_; }
    uint32_t recordCount() override { return static_cast<uint32_t>(data_.size() / length_); }
    std::string rawRecord(uint32_t r) override { return std::string(record(r), length_); }
    void scan(const std::function<bool(uint32_t, const char*)>& fn) override {
        for (uint32_t r = 1, n = recordCount(); r <= n; ++r)
            if (!fn(r, record(r))) return;
    }
    bool exclusive() const override { return exclusive_; }
    bool readOnly() const override { return false; }
    void underHeaderLock(bool, const std::function<void()>& write) override { write(); }

    // A row as the engine would write it: fields padded, numbers right-aligned, dates YYYYMMDD.
    void append(const std::vector<Value>& values) {
        size_t at = data_.size();
        data_.resize(at + length_, ' ');
        char* rec = data_.data() + at;
        for (size_t i = 0; i < values.size(); ++i) {
            const FieldDef& f = fields_[i];
            char buf[64];
            std::string text;
            if (values[i].isCharacter()) text = values[i].str();
            if (values[i].isNumeric()) {
                std::snprintf(buf, sizeof buf, "%*.*f", f.width, f.decimals, values[i].num());
                text = buf;
            }
            if (values[i].isDate()) {
                std::snprintf(buf, sizeof buf, "%04d%02d%02d", values[i].date().year(),
                              values[i].date().month(), values[i].date().day());
                text = buf;
            }
            std::memcpy(rec + f.offset, text.data(), std::min<size_t>(text.size(), f.width));
        }
    }
    const char* record(uint32_t r) const { return data_.data() + size_t(r - 1) * length_; }
    bool exclusive_ = true;

  private:
    FieldList fields_;
    size_t length_;
    std::vector<char> data_;
};

double since(Clock::time_point a) {
    return std::chrono::duration<double>(Clock::now() - a).count();
}

void report(const char* what, double count, double secs, const char* unit) {
    std::printf("  %-44s %8.3f s %12.0f %s\n", what, secs, count / secs, unit);
    std::fflush(stdout);
}

void seeks(Order& apu, RowMaker& maker, const char* what) {
    const int kSeeks = 100000;
    std::vector<Value> probes;
    for (int i = 0; i < kSeeks; ++i)
        probes.emplace_back(maker.accounts[maker.rng() % maker.accounts.size()]);
    uint64_t found = 0;
    auto start = Clock::now();
    for (const auto& p : probes) found += apu.seek(p, false) != 0;
    report(what, kSeeks, since(start), "seeks/s");
    if (found != kSeeks)
        std::printf("  (only %llu found)\n", static_cast<unsigned long long>(found));
}

void indexAlone(const std::filesystem::path& folder, uint32_t rows) {
    std::printf("the index alone, %u rows in memory, eight tags\n", rows);
    auto path = folder / "IPTRAIDC_BENCH.CDX";
    auto source = std::make_unique<MemoryRows>(ledgerFields());
    MemoryRows* mem = source.get();
    auto set = CompactIndex::createCompound(path, std::move(source));
    for (const char* t : kTags) set->createTag(t, t);
    RowMaker maker;
    for (uint32_t r = 1; r <= rows; ++r) mem->append(maker.row(r));
    auto start = Clock::now();
    for (uint32_t r = 1; r <= rows; ++r) set->rowAppended(r, mem->record(r));
    set->flush();
    report("append, eight tags current", rows, since(start), "rows/s");
    start = Clock::now();
    set->reindex();
    set->flush();
    report("reindex, eight tags", rows * 8.0, since(start), "rows/s per tag");
    seeks(*set->tag("APU_DIR"), maker, "exact seeks on apu_dir, exclusive");
    mem->exclusive_ = false;
    seeks(*set->tag("APU_DIR"), maker, "exact seeks on apu_dir, shared");
    start = Clock::now();
    auto problems = set->check();
    std::printf("  %-44s %8.3f s %zu problems\n", "integrity check", since(start), problems.size());
    set.reset();
    std::filesystem::remove(path);
}

void throughTable(const std::filesystem::path& folder, uint32_t rows) {
    std::printf("through the table engine, %u rows, exclusive use\n", rows);
    double plain = 0;
    for (bool tags : {false, true}) {
        auto path = folder / (tags ? "IPTRAIDC_TAGS.DBF" : "IPTRAIDC_PLAIN.DBF");
        RowMaker maker;
        auto t = Table::create(path, ledgerFields(), {}, true);
        if (tags) {
            IndexSet& set = createStructuralIndex(*t);
            for (const char* name : kTags) set.createTag(name, name);
        }
        auto start = Clock::now();
        for (uint32_t r = 1; r <= rows; ++r) t->append(maker.row(r));
        double secs = since(start);
        start = Clock::now();
        t.reset();  // the close writes what exclusive use held back, and syncs the files
        double closing = since(start);
        if (!tags) plain = secs;
        report(tags ? "append with eight tags" : "append without tags", rows, secs, "rows/s");
        std::printf("  %-44s %8.3f s\n", "close: writes held back, sync to disk", closing);
        if (!tags) {
            Table::removeFiles(path);
            continue;
        }
        std::printf("  %-44s %8.3f s\n", "of the appends, the tags'", secs - plain);
        t = Table::open(path, OpenMode::Exclusive);
        start = Clock::now();
        t->indexes()->reindex();
        t->indexes()->files();  // writes what is held back
        report("reindex, eight tags", rows * 8.0, since(start), "rows/s per tag");
        seeks(*t->indexes()->tag("APU_DIR"), maker, "exact seeks on apu_dir, exclusive");
        t.reset();
        t = Table::open(path, OpenMode::Shared);
        seeks(*t->indexes()->tag("APU_DIR"), maker, "exact seeks on apu_dir, shared");
        start = Clock::now();
        auto problems = checkIndexes(*t);
        std::printf("  %-44s %8.3f s %zu problems\n", "integrity check", since(start),
                    problems.size());
        t.reset();
        Table::removeFiles(path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    uint32_t rows = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 1000000;
    indexAlone(folder, rows);
    throughTable(folder, rows);
    return 0;
}
