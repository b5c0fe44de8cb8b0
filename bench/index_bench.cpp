// Compound index on a ledger-like table (about 400 bytes a row) with the ledger's eight
// single-field tags: appends keeping every tag current, reindex, random exact seeks. Run by hand:
//   ./build/bench/index_bench [folder] [rows]
// The rows live in memory so that the figures are the index's own.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "xbase/index/compact_index.h"

using namespace xbase;
using namespace xbase::index;
using Clock = std::chrono::steady_clock;

namespace {

FieldList ledgerFields() {
    struct F {
        const char* name;
        char type;
        int width;
        int dec;
    } defs[] = {{"CODIGO", 'C', 20, 0},     {"APU_DIR", 'C', 5, 0},   {"TIPO", 'C', 2, 0},
                {"PRDOPAGO", 'N', 4, 0},    {"NUMERO", 'C', 10, 0},   {"COMPROBA", 'C', 10, 0},
                {"EMISION", 'D', 8, 0},     {"TIPO_COMP", 'C', 2, 0}, {"MONTO", 'N', 20, 2},
                {"DETALL_BAN", 'C', 60, 0}, {"CODCON", 'C', 5, 0},    {"VENCE", 'D', 8, 0},
                {"INTERES", 'N', 17, 2},    {"DETALLE", 'C', 120, 0}, {"ORIGEN", 'C', 10, 0},
                {"CUENTAPRE", 'C', 20, 0},  {"OBSERVA", 'C', 80, 0}};
    FieldList f;
    uint32_t off = 1;
    for (const auto& d : defs) {
        f.push_back(FieldDef{d.name, d.type, d.width, d.dec, 0, off});
        off += d.width;
    }
    return f;
}

class MemoryRows : public RowSource {
  public:
    explicit MemoryRows(FieldList fields) : fields_(std::move(fields)) {
        for (const auto& f : fields_) length_ = std::max<size_t>(length_, f.offset + f.width);
    }
    const FieldList& fields() const override { return fields_; }
    uint32_t recordCount() override { return static_cast<uint32_t>(data_.size() / length_); }
    std::string rawRecord(uint32_t r) override {
        return std::string(data_.data() + (r - 1) * length_, length_);
    }
    void scan(const std::function<bool(uint32_t, const char*)>& fn) override {
        uint32_t n = recordCount();
        for (uint32_t r = 1; r <= n; ++r)
            if (!fn(r, data_.data() + (r - 1) * length_)) return;
    }
    bool exclusive() const override { return exclusive_; }
    bool readOnly() const override { return false; }
    void underHeaderLock(bool, const std::function<void()>& write) override { write(); }

    void append(const std::string& rec) { data_.insert(data_.end(), rec.begin(), rec.end()); }
    const char* record(uint32_t r) const { return data_.data() + (r - 1) * length_; }
    size_t length() const { return length_; }
    bool exclusive_ = true;

  private:
    FieldList fields_;
    size_t length_ = 1;
    std::vector<char> data_;
};

double since(Clock::time_point a) {
    return std::chrono::duration<double>(Clock::now() - a).count();
}

void put(std::string& rec, const FieldDef& f, const std::string& text) {
    std::string v = text;
    if (f.type == 'N') v.insert(0, std::max<int>(0, f.width - int(v.size())), ' ');
    v.resize(f.width, ' ');
    std::memcpy(rec.data() + f.offset, v.data(), f.width);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    uint32_t rows = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 1000000;
    auto path = folder / "IPTRAIDC_BENCH.CDX";
    FieldList fields = ledgerFields();
    auto source = std::make_unique<MemoryRows>(fields);
    MemoryRows* mem = source.get();
    auto set = CompactIndex::createCompound(path, std::move(source));
    const char* tags[] = {"codigo", "apu_dir",  "tipo",    "prdopago",
                          "numero", "comproba", "emision", "tipo_comp"};
    for (const char* t : tags) set->createTag(t, t);

    std::mt19937 rng(1);
    const char* tipos[] = {"FC", "CA", "ND", "FC"};
    std::vector<std::string> accounts;
    for (int i = 0; i < 40000; ++i) {
        char a[8];
        std::snprintf(a, sizeof a, "%c%04d", 'A' + i / 10000, i % 10000);
        accounts.push_back(a);
    }
    std::string rec(mem->length(), ' ');
    put(rec, fields[13], "Impuesto predial unificado vigencia actual");
    put(rec, fields[14], "Predial");
    std::printf("ledger index, %u rows, eight tags\n", rows);
    // The rows are made first, so that the time is the index's.
    for (uint32_t r = 1; r <= rows; ++r) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "1.3.05.07.%02u", unsigned(rng() % 60));
        put(rec, fields[0], buf);
        put(rec, fields[1], accounts[rng() % accounts.size()]);
        put(rec, fields[2], tipos[r % 4]);
        put(rec, fields[3], std::to_string(2000 + rng() % 26));
        std::snprintf(buf, sizeof buf, "IP%06u", r);
        put(rec, fields[4], buf);
        std::snprintf(buf, sizeof buf, "%07u", r / 3);
        put(rec, fields[5], buf);
        std::snprintf(buf, sizeof buf, "%04u%02u%02u", unsigned(2000 + rng() % 26),
                      unsigned(1 + rng() % 12), unsigned(1 + rng() % 28));
        put(rec, fields[6], buf);
        put(rec, fields[7], r % 3 ? "NC" : "IN");
        std::snprintf(buf, sizeof buf, "%.2f", (rng() % 10000000) / 100.0);
        put(rec, fields[8], buf);
        mem->append(rec);
    }
    auto start = Clock::now();
    for (uint32_t r = 1; r <= rows; ++r) set->rowAppended(r, mem->record(r));
    set->flush();
    double secs = since(start);
    std::printf("  %-40s %8.3f s %12.0f rows/s\n", "append, eight tags current", secs, rows / secs);

    start = Clock::now();
    set->reindex();
    set->flush();
    secs = since(start);
    std::printf("  %-40s %8.3f s %12.0f rows/s per tag\n", "reindex, eight tags", secs,
                rows * 8.0 / secs);

    Order* apu = set->tag("APU_DIR");
    const int kSeeks = 100000;
    std::vector<Value> probes;
    for (int i = 0; i < kSeeks; ++i) probes.emplace_back(accounts[rng() % accounts.size()]);
    uint64_t found = 0;
    start = Clock::now();
    for (const auto& p : probes) found += apu->seek(p, false) != 0;
    secs = since(start);
    std::printf("  %-40s %8.3f s %12.0f seeks/s (%llu found)\n",
                "exact seeks on apu_dir, exclusive", secs, kSeeks / secs,
                static_cast<unsigned long long>(found));

    mem->exclusive_ = false;
    found = 0;
    start = Clock::now();
    for (const auto& p : probes) found += apu->seek(p, false) != 0;
    secs = since(start);
    std::printf("  %-40s %8.3f s %12.0f seeks/s (%llu found)\n", "exact seeks on apu_dir, shared",
                secs, kSeeks / secs, static_cast<unsigned long long>(found));

    start = Clock::now();
    auto problems = set->check();
    std::printf("  %-40s %8.3f s %zu problems\n", "integrity check", since(start), problems.size());
    set.reset();
    std::filesystem::remove(path);
    return problems.empty() ? 0 : 1;
}
