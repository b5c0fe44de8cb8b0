// The table engine on a ledger-like table (about 400 bytes a row): appends in exclusive use and
// a full scan with a two-field predicate, at 100k and 1M rows. Run by hand:
//   ./build/bench/engine_bench [folder] [rows...]
// Prints rows per second for each step.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "xbase/table.h"

using namespace xbase;
using Clock = std::chrono::steady_clock;

namespace {

FieldList ledgerFields() {
    return {makeField("CODIGO", 'C', 20),     makeField("APU_DIR", 'C', 5),
            makeField("TIPO", 'C', 2),        makeField("PRDOPAGO", 'N', 4),
            makeField("NUMERO", 'C', 10),     makeField("COMPROBA", 'C', 10),
            makeField("EMISION", 'D'),        makeField("TIPO_COMP", 'C', 2),
            makeField("MONTO", 'N', 20, 2),   makeField("DETALL_BAN", 'C', 60),
            makeField("CODCON", 'C', 5),      makeField("VENCE", 'D'),
            makeField("INTERES", 'N', 17, 2), makeField("DESCUEN", 'N', 17, 2),
            makeField("DETALLE", 'C', 60),    makeField("RFEREN", 'C', 10),
            makeField("ORIGEN", 'C', 10),     makeField("CUENTAPRE", 'C', 20),
            makeField("COD_BANCO", 'C', 5),   makeField("CHEQUE", 'C', 15),
            makeField("USUARIO", 'C', 10),    makeField("FECHA_COM", 'D'),
            makeField("ESTADO", 'C', 1),      makeField("GENFAC", 'L'),
            makeField("BASE", 'N', 17, 2),    makeField("TASA", 'N', 8, 5),
            makeField("OBSERVA", 'C', 47)};
}

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void report(const char* what, uint32_t rows, double secs) {
    std::printf("  %-34s %9u rows %8.3f s %12.0f rows/s\n", what, rows, secs, rows / secs);
}

void runSize(const std::filesystem::path& folder, uint32_t rows) {
    std::printf("ledger, %u rows\n", rows);
    auto path = folder / ("LEDGER" + std::to_string(rows) + ".DBF");
    const char* tipos[] = {"FC", "CA", "ND", "FC"};
    {
        auto t = Table::create(path, ledgerFields(), {}, true);
        std::vector<Value> row = {Value("1.3.05.07.01"),
                                  Value("00123"),
                                  Value("FC"),
                                  Value(2015),
                                  Value("IP00000001"),
                                  Value("0000001"),
                                  Value(Date::fromYmd(2015, 3, 1)),
                                  Value("IN"),
                                  Value(125000.0),
                                  Value("PAGO EN BANCO DE BOGOTA"),
                                  Value("IMPRE"),
                                  Value(Date::fromYmd(2015, 6, 30)),
                                  Value(1234.5),
                                  Value(0.0),
                                  Value("Impuesto predial unificado vigencia actual"),
                                  Value("R-77"),
                                  Value("Predial"),
                                  Value("01-00-0123-0001-000"),
                                  Value("BOG"),
                                  Value("CH-000123"),
                                  Value("CAJERO1"),
                                  Value(Date::fromYmd(2015, 3, 2)),
                                  Value("A"),
                                  Value(true),
                                  Value(98765432.1),
                                  Value(0.01625),
                                  Value("")};
        auto start = Clock::now();
        for (uint32_t i = 0; i < rows; ++i) {
            row[1] = Value(std::to_string(i % 50000));
            row[2] = Value(tipos[i % 4]);
            row[3] = Value(2000 + int(i % 20));
            row[4] = Value(std::to_string(i));
            row[8] = Value(double(i % 100000) * 12.5 + 0.25);
            t->append(row);
        }
        auto appended = Clock::now();
        t->flush();
        auto flushed = Clock::now();
        report("append (exclusive)", rows, seconds(start, appended));
        report("append + flush to disk", rows, seconds(start, flushed));
    }
    auto t = Table::open(path);
    int tipo = t->fieldIndex("TIPO"), prdopago = t->fieldIndex("PRDOPAGO");
    double best = 1e9;
    uint32_t matches = 0;
    for (int pass = 0; pass < 3; ++pass) {
        matches = 0;
        auto start = Clock::now();
        t->scan([&](const RecordRef& r) {
            std::string_view tp = r.raw(tipo);
            if (!r.deleted() && tp[0] == 'F' && tp[1] == 'C' && r.number(prdopago) == 2015)
                ++matches;
            return true;
        });
        best = std::min(best, seconds(start, Clock::now()));
    }
    report("scan tipo='FC' and prdopago=2015", rows, best);
    std::printf("  (%u rows matched)\n", matches);
    t.reset();
    Table::removeFiles(path);
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    std::vector<uint32_t> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    if (sizes.empty()) sizes = {100000, 1000000};
    std::filesystem::create_directories(folder);
    for (uint32_t n : sizes) runSize(folder, n);
    return 0;
}
