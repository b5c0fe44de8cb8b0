// The cadastral file load against a large register: the demo maker's 100,000 properties, and a
// generated .DAT of 100,000 lines (by default 90% of them lines of registered properties, some
// with a second owner line, the rest new properties).
//   build/bench/cadastral_bench [lines] [share of new lines in percent]
// Prints the time of the whole load (reading, the transaction, the spreadsheet, the pack).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/text_ui.h"
#include "large_demo.h"
#include "register/cadastral_load.h"
#include "shell/program.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace {

std::string field(std::string v, size_t width, bool right = false) {
    if (v.size() > width) v.resize(width);
    return right ? std::string(width - v.size(), ' ') + v : v + std::string(width - v.size(), ' ');
}

// One line at the file's columns.
std::string datLine(const std::string& code, const std::string& name, long long ide,
                    const std::string& address, long long value, int year) {
    std::string s = "73001" + field(code, 15) + "0000000" + field(name, 33) + " C" +
                    field(std::to_string(ide), 12, true) + field(address, 34) + "  " +
                    field("0", 8, true) + field("250", 4, true) + field("120", 6, true) +
                    field(std::to_string(value), 12, true) + "     " + std::to_string(year);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::stoi(argv[1]) : 100000;
    const int newShare = argc > 2 ? std::stoi(argv[2]) : 10;
    const int year = 2026;
    const fs::path prog = largedemo::makeProgramFolder("cadastral_bench");
    if (prog.empty()) return 1;
    const fs::path data = prog / "BENCH26";

    // The file: registered codes in register order (every tenth with a second owner line),
    // then the new ones.
    std::vector<std::string> codes;
    {
        auto mae = xbase::Table::open(data / "IPMAE.DBF");
        const int f = mae->fieldIndex("codpre");
        mae->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) codes.push_back(r.text(f));
            return true;
        });
    }
    const fs::path file = prog / "CATASTRO.DAT";
    {
        std::ofstream out(file, std::ios::binary);
        const int fresh = lines * newShare / 100;
        int written = 0;
        for (size_t i = 0; written < lines - fresh && i < codes.size(); ++i) {
            out << datLine(codes[i], "APELLIDO" + std::to_string(i) + " SEGUNDO NOMBRE-UNO",
                           1000000 + long(i), "CALLE " + std::to_string(i), 5000000 + long(i) * 7,
                           year)
                << "\r\n";
            if (++written < lines - fresh && i % 10 == 0)
                out << datLine(codes[i], "OTRO DUENO", 90000000 + long(i),
                               "CALLE " + std::to_string(i), 5000000 + long(i) * 7, year)
                    << "\r\n",
                    ++written;
        }
        for (int i = 0; i < fresh; ++i)
            out << datLine("9" + std::to_string(10000000000000LL + i), "NUEVO PROPIETARIO",
                           2000000 + i, "VEREDA " + std::to_string(i), 3000000, year)
                << "\r\n";
    }

    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "BENCH26");
    program.set("g_prefusua", std::string("BE"));
    program.set("g_periodo", std::to_string(year));
    reg::CadastralLoad load(program);
    auto start = std::chrono::steady_clock::now();
    const bool ok = load.load(file);
    const double took = largedemo::seconds(start);
    const auto& c = load.counts();
    std::printf(
        "%s: %d lines (%d known, %d new properties, %d co-owners, %d values, %d without "
        "stratum) in %.2f s%s\n",
        ok ? "loaded" : "FAILED", c.lines, c.known, c.created, c.coOwners, c.valuations,
        c.withoutStratum, took, c.packed ? "" : " (not packed)");
    fs::remove_all(prog);
    return ok ? 0 : 1;
}
