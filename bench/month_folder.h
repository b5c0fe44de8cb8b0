#pragma once
// A program folder for the month benchmarks: the build's program files copied into a temporary
// folder, a data folder BENCH with the staging tables, the ledger and the suite's reference
// tables, and March open in the suite. Removed when the object goes.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "suite/month_files.h"
#include "suite/reference_tables.h"
#include "xbase/table.h"

struct MonthFolder {
    std::filesystem::path prog, data;

    explicit MonthFolder(const std::string& name) {
        namespace fs = std::filesystem;
        const fs::path built = IP_PROGRAM_DIR;
        prog = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        fs::remove_all(prog);
        fs::create_directories(prog / "BENCH");
        for (const auto& e : fs::directory_iterator(built))
            if (e.is_regular_file()) fs::copy_file(e.path(), prog / e.path().filename());
        data = prog / "BENCH";
        for (const char* t : {"IPTRACON", "IPTRAPRE", "IPTRABAN", "IPDIR", "IPTRAIDC"})
            xbase::Table::copyFiles(prog / (std::string(t) + ".ORG"),
                                    data / (std::string(t) + ".DBF"));
        suite::placeReferenceTables(prog, data);
        suite::openMonth(prog, data, "03", suite::Flavour::Win);
    }
    ~MonthFolder() { std::filesystem::remove_all(prog); }
    MonthFolder(const MonthFolder&) = delete;
    MonthFolder& operator=(const MonthFolder&) = delete;
};
