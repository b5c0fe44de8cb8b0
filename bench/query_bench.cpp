// Query helpers over a ledger-like table (about 400 bytes a row). Run by hand:
//   IP_BENCH_ROWS=1000000 ./build/bench/query_bench
// The table is built once in a temporary folder and removed at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "peak_memory.h"
#include "xbase/query.h"
#include "xbase/table.h"

using namespace xbase;

namespace {

struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<Table> ledger;
    std::unique_ptr<Table> properties;
    uint32_t rows = 0;

    Fixture() {
        const char* env = getenv("IP_BENCH_ROWS");
        rows = env ? static_cast<uint32_t>(std::stoul(env)) : 100000;
        std::string tmpl = (std::filesystem::temp_directory_path() / "qbench_XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        uint32_t accounts = rows / 20 + 1;
        {
            auto t =
                Table::create(dir / "IPTRAIDC.DBF",
                              {makeField("APU_DIR", 'C', 10), makeField("PRDOPAGO", 'N', 4),
                               makeField("CODCON", 'C', 5), makeField("NUMERO", 'N', 10),
                               makeField("TIPO", 'C', 2), makeField("EMISION", 'D'),
                               makeField("MONTO", 'N', 20, 2), makeField("DETALL_BAN", 'C', 200),
                               makeField("OBSERVA", 'C', 140)});
            const char* codes[] = {"IMPRE", "BOMB", "CORPO", "INTRS"};
            const char* types[] = {"FC", "CA", "ND"};
            char acct[16];
            for (uint32_t i = 0; i < rows; ++i) {
                snprintf(acct, sizeof acct, "%010u", i % accounts);
                // Each account has about 20 rows: four concepts a year over five years.
                int year = 2000 + static_cast<int>(i / (accounts * 4)) % 25;
                t->append({Value(acct), Value(year), Value(codes[i % 4]),
                           Value(static_cast<int>(i)), Value(types[i % 3]),
                           Value(Date::fromYmd(year, 1 + static_cast<int>(i % 12), 1)),
                           Value(static_cast<double>(i % 1000) * 1.5), Value("detalle"),
                           Value("")});
            }
            auto p = Table::create(dir / "IPMAE.DBF", {makeField("CUENTAPRE", 'C', 10),
                                                       makeField("NOMBRE_PRE", 'C', 40)});
            for (uint32_t a = 0; a < accounts; ++a) {
                snprintf(acct, sizeof acct, "%010u", a);
                p->append({Value(acct), Value("Propietario")});
            }
        }
        ledger = Table::open(dir / "IPTRAIDC.DBF");
        properties = Table::open(dir / "IPMAE.DBF");
    }
    ~Fixture() {
        ledger.reset();
        properties.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

TableScan paymentsOf(Table& t, int year) {
    TableScan s(t, {"APU_DIR", "PRDOPAGO", "CODCON", "NUMERO", "MONTO"});
    int tipo = s.field("TIPO"), prd = s.field("PRDOPAGO");
    s.where([=](const RecordRef& r) { return r.raw(tipo) == "CA" && r.number(prd) == year; });
    return s;
}

void rowsPerSecond(benchmark::State& state, uint32_t rows) {
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_ScanSumTwoFieldPredicate(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        TableScan s = paymentsOf(*f.ledger, 2002);
        benchmark::DoNotOptimize(sumOf(s, "MONTO"));
    }
    rowsPerSecond(state, f.rows);
}

void BM_GroupByAccountYear(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        TableScan s(*f.ledger, {"APU_DIR", "PRDOPAGO", "CODCON", "NUMERO", "MONTO"});
        Rowset g = groupBy(s, {"APU_DIR", "PRDOPAGO"}, {sumAgg(s, "MONTO")});
        benchmark::DoNotOptimize(g.size());
    }
    rowsPerSecond(state, f.rows);
}

void BM_StableSortLedgerOrder(benchmark::State& state) {
    Fixture& f = fixture();
    TableScan s(*f.ledger, {"APU_DIR", "PRDOPAGO", "CODCON", "NUMERO", "MONTO"});
    Rowset all = materialize(s);
    for (auto _ : state) {
        state.PauseTiming();
        Rowset copy = all;
        state.ResumeTiming();
        sortRows(copy, {{"APU_DIR"}, {"PRDOPAGO"}, {"CODCON"}, {"NUMERO"}});
        benchmark::DoNotOptimize(copy.size());
    }
    rowsPerSecond(state, f.rows);
}

void BM_LeftJoinRegister(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        TableScan l(*f.ledger, {"APU_DIR", "NUMERO", "MONTO"});
        TableScan r(*f.properties);
        Rowset j = leftJoin(l, r, keyColumns(l, {"APU_DIR"}), keyColumns(r, {"CUENTAPRE"}));
        benchmark::DoNotOptimize(j.size());
    }
    rowsPerSecond(state, f.rows);
}

void BM_IntoWorkingTable(benchmark::State& state) {
    Fixture& f = fixture();
    TableScan s(*f.ledger, {"APU_DIR", "PRDOPAGO", "MONTO"});
    Rowset g = groupBy(s, {"APU_DIR", "PRDOPAGO"}, {sumAgg(s, "MONTO")});
    for (auto _ : state) into(g, f.dir, "AB0000001").reset();
    rowsPerSecond(state, static_cast<uint32_t>(g.size()));
}

}  // namespace

BENCHMARK(BM_ScanSumTwoFieldPredicate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupByAccountYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortLedgerOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeftJoinRegister)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntoWorkingTable)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    return runBenchmarksShowingPeak(argc, argv);
}
