// The concept liquidation alone (no writes): every property of registers of 10,000, 100,000 and
// 300,000 properties with three concepts of five rate rows each, as billing by ranges liquidates
// them, and the peak memory. Target: at least 1,000,000 properties per second on one core.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/text_ui.h"
#include "liquidation/liquidation.h"
#include "peak_memory.h"
#include "shell/program.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

// Builds a throwaway data folder from the program's blank tables, fills three rate tables, the
// line table and a register, and then times the liquidation of every record of that register. The
// constructor does all the file work and leaves raw records and liquidation lines in memory, so
// the timed loop walks strings instead of scanning the file. The table stays open beside them
// because each record view is made against it. The destructor closes it and removes the folder.
struct Register {
    fs::path root;
    app::TextUi ui;
    shell::Program program{ui};
    std::unique_ptr<xbase::Table> ipmae;
    std::vector<std::string> rows;  // the raw records, read once
    std::vector<liquidation::LiquidationLine> lines;

    explicit Register(int properties) {
        root = fs::temp_directory_path() / "liquidation_bench";
        // The folder name is fixed, so what an interrupted run left behind is cleared before the
        // blank tables are copied in.
        fs::remove_all(root);
        fs::create_directories(root / "VIG15");
        fs::path prog(IP_PROGRAM_DIR);
        auto copy = [&](const char* from, const std::string& to) {
            xbase::Table::copyFiles(prog / (std::string(from) + ".ORG"), root / "VIG15" / to);
        };
        copy("IPMAE", "IPMAE.DBF");
        copy("IPMLQPRV", "IPMLQPRV.DBF");
        const char* codes[] = {"IMPRE", "BOMBE", "SOBRE"};
        for (const char* code : codes) {
            copy("IPIMPRE", std::string("IP") + code + ".DBF");
            auto t = xbase::Table::open(root / "VIG15" / (std::string("IP") + code + ".DBF"),
                                        xbase::OpenMode::Exclusive);
            // All five spans include 2015, the year liquidated below, so the years alone rule no
            // row out and the conditions decide. For i = 1 the row runs 2012 to 2015 at 0.002 with
            // XCOD_ESTRAT='01'; for i = 2 it runs 2013 to 2015 at 0.003 with XCLASE_PRE=1 .AND.
            // XAVALUO>2000000.
            for (int i = 0; i < 5; ++i) {
                uint32_t r = t->appendBlank();
                t->put(r, t->fieldIndex("vigenciad"), xbase::Value(std::to_string(2011 + i)));
                t->put(r, t->fieldIndex("vigenciah"), xbase::Value(i == 4 ? "2020" : "2015"));
                t->put(r, t->fieldIndex("porcentaje"), xbase::Value(0.001 * (i + 1)));
                t->put(r, t->fieldIndex("condicion"),
                       xbase::Value(i % 2 ? "XCOD_ESTRAT='0" + std::to_string(i) + "'"
                                          : "XCLASE_PRE=1 .AND. XAVALUO>" +
                                                std::to_string(i * 1000000)));
            }
        }
        {
            auto t = xbase::Table::open(root / "VIG15" / "IPMLQPRV.DBF");
            int n = 1;
            for (const char* code : codes) {
                uint32_t r = t->appendBlank();
                t->put(r, t->fieldIndex("renglon"), xbase::Value(n++));
                t->put(r, t->fieldIndex("codcon"), xbase::Value(code));
                t->put(r, t->fieldIndex("actividad"), xbase::Value(code));
                t->put(r, t->fieldIndex("genfac"), xbase::Value(true));
            }
            lines = liquidation::readLiquidationLines(*t);
        }
        ipmae = xbase::Table::open(root / "VIG15" / "IPMAE.DBF", xbase::OpenMode::Exclusive);
        // Stratum and class cycle so that the conditions hold for some properties and fail for
        // others: i = 3 gets stratum 03 and class 2, which meets the fourth rate row but none of
        // those that ask for class 1.
        for (int i = 0; i < properties; ++i) {
            uint32_t r = ipmae->appendBlank();
            char acc[8];
            std::snprintf(acc, sizeof acc, "A%04d", i % 10000);
            ipmae->put(r, ipmae->fieldIndex("cuentapre"), xbase::Value(acc));
            ipmae->put(r, ipmae->fieldIndex("codpre"), xbase::Value("0101" + std::to_string(i)));
            ipmae->put(r, ipmae->fieldIndex("cod_estrat"),
                       xbase::Value("0" + std::to_string(i % 5)));
            ipmae->put(r, ipmae->fieldIndex("clase_pre"), xbase::Value(1 + i % 2));
        }
        // The exclusive handle must go before the same file is opened again in the default mode.
        ipmae.reset();
        ipmae = xbase::Table::open(root / "VIG15" / "IPMAE.DBF");
        // The bytes are copied out because they are used long after the scan has moved on from the
        // record.
        ipmae->scan([&](const xbase::RecordRef& r) {
            rows.emplace_back(r.bytes(), static_cast<size_t>(ipmae->recordLength()));
            return true;
        });
        program.declare();
        program.setFolders(root, "VIG15");
    }
    ~Register() {
        // Closes the table before its folder is deleted.
        ipmae.reset();
        fs::remove_all(root);
    }
};

// Building the register stays outside the timed loop. Within it the order matters: beginRun once
// per pass over the register, then beginProperty, setAvaluo and liquidate for each record.
void liquidateRegister(benchmark::State& state) {
    Register reg(static_cast<int>(state.range(0)));
    liquidation::Liquidator liq(reg.program, liquidation::Caller::Ranges);
    double total = 0;
    std::vector<double> amounts;
    for (auto _ : state) {
        liq.beginRun();
        uint32_t recno = 0;
        for (const auto& bytes : reg.rows) {
            // The view takes its bytes from the string in memory, and the number is raised first
            // so that records count from 1. The value grows with it: record 1 gets 1000997, and
            // record 1004 is the first above 2000000, with 2000988.
            xbase::RecordRef row(*reg.ipmae, ++recno, bytes.data());
            liq.beginProperty(*reg.ipmae, row);
            double avaluo = 1000000.0 + 997.0 * recno;
            liq.setAvaluo(avaluo);
            liq.liquidate(reg.lines, amounts, "2015", avaluo, "A0001");
            for (double a : amounts) total += a;
        }
        // The sum is kept observable so that the optimizer cannot drop the liquidation as unused
        // work.
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // kIsRate divides the count by the measured time, so the figure can be compared across the
    // three register sizes.
    state.counters["properties/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(liquidateRegister)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarksShowingPeak(argc, argv);
}
