// The opening-balance import end to end: 100,000 IPSALDOS rows over a register of 100,000
// active properties (one row each, tax years 2010 to 2014), three concepts of two rate rows
// each, into an empty ledger: the accounts filled, the assessed values stored, every pair
// liquidated and its rows written in batches under the numbering lock. Target: under 30 s.
//
//   build/bench/opening_bench [rows] [pairs per commit]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "billing/opening.h"
#include "desk/scripted_ui.h"
#include "shell/program.h"
#include "xbase/field.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

// Times one import of opening balances from start to end, in a temporary folder made for the run.
// It first writes the rate tables, the line table, the register and IPSALDOS, closing each by
// leaving its scope, then sets up the program and queues the answers the import will ask for. Only
// the call of traerSaldos is between the clock readings. The exit code is 0 only when the import
// reports that it reached its end.
int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    billing::ImportOptions options;
    // Without a second argument the import's own default batch size stands.
    if (argc > 2) options.pairsPerCommit = static_cast<size_t>(std::atoi(argv[2]));

    fs::path root = fs::temp_directory_path() / "opening_bench";
    fs::remove_all(root);
    fs::create_directories(root / "VIG15");
    fs::path prog(IP_PROGRAM_DIR), data = root / "VIG15";
    for (const char* t : {"IPMAE", "IPMLQPRV", "IPAVALUO", "IPTRAIDC", "IPCONSEC"})
        xbase::Table::copyFiles(prog / (std::string(t) + ".ORG"), data / (std::string(t) + ".DBF"));
    const char* codes[] = {"IMPRE", "BOMBE", "SOBRE"};
    {
        auto lines = xbase::Table::open(data / "IPMLQPRV.DBF");
        int n = 1;
        for (const char* code : codes) {
            fs::path p = data / (std::string("IP") + code + ".DBF");
            xbase::Table::copyFiles(prog / "IPIMPRE.ORG", p);
            auto t = xbase::Table::open(p);
            // The two spans meet without overlapping, 2000 to 2012 and 2013 to 2020, so each tax
            // year from 2010 to 2014 falls in exactly one row. Only the later row carries a
            // condition.
            for (int i = 0; i < 2; ++i) {
                uint32_t r = t->appendBlank();
                t->put(r, t->fieldIndex("vigenciad"), xbase::Value(i ? "2013" : "2000"));
                t->put(r, t->fieldIndex("vigenciah"), xbase::Value(i ? "2020" : "2012"));
                // Uses n before it is raised for the line below, so the first concept gets 0.001
                // and 0.002 and the third 0.003 and 0.004.
                t->put(r, t->fieldIndex("porcentaje"), xbase::Value(0.001 * (n + i)));
                t->put(r, t->fieldIndex("condicion"),
                       xbase::Value(i ? "XCLASE_PRE=1 .OR. XAVALUO>2000000" : ""));
            }
            uint32_t r = lines->appendBlank();
            lines->put(r, lines->fieldIndex("renglon"), xbase::Value(n++));
            lines->put(r, lines->fieldIndex("codcon"), xbase::Value(code));
            lines->put(r, lines->fieldIndex("actividad"), xbase::Value(code));
            lines->put(r, lines->fieldIndex("genfac"), xbase::Value(true));
            lines->put(r, lines->fieldIndex("cxcvac"), xbase::Value("13050501"));
            lines->put(r, lines->fieldIndex("ingvac"), xbase::Value("41050501"));
        }
    }
    {
        // Both tables of this block close at its end, which releases the exclusive hold on the
        // register before the import needs it.
        auto ipmae = xbase::Table::open(data / "IPMAE.DBF", xbase::OpenMode::Exclusive);
        auto saldos =
            xbase::Table::create(data / "IPSALDOS.DBF", {xbase::makeField("predio", 'C', 15),
                                                         xbase::makeField("ano", 'C', 4),
                                                         xbase::makeField("avaluo", 'N', 15)});
        // Field positions are looked up once here and not for each of the rows.
        int fc = ipmae->fieldIndex("codpre"), fa = ipmae->fieldIndex("cuentapre"),
            fact = ipmae->fieldIndex("activo"), fk = ipmae->fieldIndex("clase_pre");
        // Row 12345 gets code 010000000012345, account B2345, class 2, year 2010 and value
        // 1456765. The later rate row's condition splits the properties: row 33 (2013, class 2,
        // 1001221) fails it, while row 27029 (2014, class 2, 2000073) passes on its value alone.
        // The account letter stays within A to Z up to 260,000 rows.
        for (int i = 0; i < rows; ++i) {
            char code[16], account[8];
            std::snprintf(code, sizeof code, "01%013d", i);
            std::snprintf(account, sizeof account, "%c%04d", 'A' + i / 10000, i % 10000);
            uint32_t r = ipmae->appendBlank();
            ipmae->put(r, fc, xbase::Value(code));
            ipmae->put(r, fa, xbase::Value(account));
            ipmae->put(r, fact, xbase::Value(true));
            ipmae->put(r, fk, xbase::Value(1 + i % 2));
            // The same code goes into both tables, so each balance row has its property in the
            // register.
            saldos->append({xbase::Value(code), xbase::Value(std::to_string(2010 + i % 5)),
                            xbase::Value(1000000.0 + 37.0 * i)});
        }
    }

    desk::ScriptedUi ui;
    shell::Program program{ui};
    program.declare();
    program.setFolders(root, "VIG15");
    program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
    program.set("g_periodo", std::string("2015"));
    // Both answers are queued before the import starts, in the order in which it asks.
    ui.answer(desk::Answer::Yes);  // the confirmation
    ui.answer(desk::Answer::Yes);  // the numbers start at IP000001

    auto t0 = std::chrono::steady_clock::now();
    auto sum = billing::traerSaldos(program, options);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The rate counts ledger rows written, not IPSALDOS rows read, so it is not the first figure
    // divided by the seconds. An import that stopped early still prints its line, marked at the
    // end.
    std::printf(
        "%d IPSALDOS rows, %zu pairs, %zu ledger rows, %zu per commit: %.2f s "
        "(%.0f rows/s)%s\n",
        rows, sum.pairs, sum.rows, options.pairsPerCommit, s, sum.rows / s,
        sum.end == billing::ImportSummary::End::Done ? "" : "  NOT DONE");
    fs::remove_all(root);
    return sum.end == billing::ImportSummary::End::Done ? 0 : 1;
}
