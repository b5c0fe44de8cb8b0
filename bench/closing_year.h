#pragma once
// The closing benchmark's large year, shared by the benchmarks that run over it: a copy of the
// program folder with VIG15 and VIG16, the concepts IMPRE, SOBTA and CAS with their liquidation
// lines, and a ledger of three documents a property (tax years 2013 to 2015), two of every three
// documents paid: about 1.1 million rows for 100,000 properties, under the ledger's eight tags.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "xbase/file.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

namespace closingyear {

namespace fs = std::filesystem;
using xbase::Table;
using xbase::Value;

inline void put(Table& t, char* record, const char* field, const Value& v) {
    t.encode(t.fieldIndex(field), v, record);
}

// The ledger written raw, then its tags built from the rows.
inline size_t makeLedger(const fs::path& data, int properties) {
    const fs::path dbf = data / "IPTRAIDC.DBF";
    std::string header, blank;
    size_t count = 0;
    {
        std::vector<char> rows;
        auto t = Table::open(dbf, xbase::OpenMode::Exclusive);
        blank = std::string(size_t(t->recordLength()), ' ');
        auto f = xbase::File::open(dbf, xbase::File::Mode::ReadOnly);
        unsigned char fixed[12];
        f->read(0, fixed, sizeof fixed);
        header.resize(fixed[8] | (fixed[9] << 8));
        f->read(0, header.data(), header.size());
        std::string r = blank;
        auto add = [&](const char* apu, const char* numero, int year, const char* code,
                       const char* tipoComp, double monto) {
            put(*t, r.data(), "apu_dir", Value(apu));
            put(*t, r.data(), "numero", Value(numero));
            put(*t, r.data(), "comproba", Value(numero));
            put(*t, r.data(), "prdopago", Value(double(year)));
            put(*t, r.data(), "codcon", Value(code));
            put(*t, r.data(), "tipo_comp", Value(tipoComp));
            put(*t, r.data(), "tipo", Value(tipoComp[0] == 'I' ? "CA" : "FC"));
            put(*t, r.data(), "monto", Value(monto));
            put(*t, r.data(), "emision", Value(xbase::Date::fromYmd(year, 3, 1)));
            rows.insert(rows.end(), r.begin(), r.end());
            ++count;
        };
        put(*t, r.data(), "codigo", Value("13050501"));
        auto flush = [&] {
            if (rows.empty()) return;
            static uint64_t at = 0;
            if (at == 0) at = header.size();
            auto f = xbase::File::open(dbf, xbase::File::Mode::ReadWrite);
            f->write(at, rows.data(), rows.size());
            at += rows.size();
            rows.clear();
        };
        put(*t, r.data(), "cod_prc", Value("0101"));
        put(*t, r.data(), "detalle", Value("Impuesto Predial Unificado"));
        for (int p = 0; p < properties; ++p) {
            char apu[8], numero[12];
            std::snprintf(apu, sizeof apu, "%c%04d", 'A' + p / 10000, p % 10000);
            for (int y = 0; y < 3; ++y) {
                std::snprintf(numero, sizeof numero, "IP%06d", (p * 3 + y) % 1000000);
                add(apu, numero, 2013 + y, "IMPRE", "NC", 1000 + p % 97);
                add(apu, numero, 2013 + y, "SOBTA", "NC", 150);
                add(apu, numero, 2013 + y, "CAS", "NC", 20);
                if ((p + y) % 3) add(apu, numero, 2013 + y, "IMPRE", "IN", -(1150 + p % 97));
            }
            if (rows.size() > (64u << 20)) flush();
        }
        t.reset();
        flush();
    }
    {
        auto f = xbase::File::open(dbf, xbase::File::Mode::ReadWrite);
        const uint32_t n = static_cast<uint32_t>(count);
        for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        header[28] = static_cast<char>(header[28] & ~0x01);
        const uint64_t end = header.size() + uint64_t(count) * blank.size();
        f->write(0, header.data(), header.size());
        const char eof = 0x1A;
        f->write(end, &eof, 1);
        f->truncate(end + 1);
    }
    std::error_code ec;
    fs::remove(data / "IPTRAIDC.CDX", ec);
    auto t = Table::open(dbf, xbase::OpenMode::Exclusive);
    xbase::IndexSet& set = xbase::createStructuralIndex(*t);
    for (const char* tag :
         {"codigo", "apu_dir", "tipo", "prdopago", "numero", "comproba", "emision", "tipo_comp"})
        set.createTag(tag, tag);
    return count;
}

// A fresh copy of the program folder named for the benchmark, with the year's tables in VIG15 (the
// returned data folder), an empty ledger in VIG16, and a liquidation line for each concept.
inline fs::path makeYear(const char* bench, fs::path& prog) {
    fs::path built = IP_PROGRAM_DIR;
    prog = fs::temp_directory_path() / (std::string(bench) + "_" + std::to_string(::getpid()));
    fs::remove_all(prog);
    fs::create_directories(prog / "VIG15");
    fs::create_directories(prog / "VIG16");
    for (const auto& e : fs::directory_iterator(built))
        if (e.is_regular_file()) fs::copy_file(e.path(), prog / e.path().filename());
    const fs::path data = prog / "VIG15";
    for (const char* t :
         {"IPTRAIDC", "IPCONCEP", "IPMLQPRV", "IPMAE", "IPAVALUO", "IPPARAME", "IPCONSEC"})
        Table::copyFiles(prog / (std::string(t) + ".ORG"), data / (std::string(t) + ".DBF"));
    Table::copyFiles(prog / "IPTRAIDC.ORG", prog / "VIG16" / "IPTRAIDC.DBF");
    auto c = Table::open(data / "IPCONCEP.DBF");
    c->append(
        {Value("SOBTA"), Value("SOBRETASA"), Value("F"), Value("F"), Value(2.0), Value(false)});
    c->append({Value("CAS"), Value("CASA"), Value("P"), Value("P"), Value(3.0), Value(false)});
    return data;
}

// Liquidation line renglon `line` for the concept, with every previous-year and interest budget
// code set (and the current-year ones when asked).
inline void addLine(const fs::path& data, const char* code, int line, bool currentCodes = false) {
    auto l = Table::open(data / "IPMLQPRV.DBF");
    uint32_t r = l->appendBlank();
    auto set = [&](const char* f, const char* v) { l->put(r, l->fieldIndex(f), Value(v)); };
    l->put(r, l->fieldIndex("renglon"), Value(double(line)));
    set("codcon", code);
    set("cxcvan", "13059901");
    for (const char* f : {"an_prc", "an_prd", "an_prco", "an_prdo", "an_prdoc", "an_prcoc",
                          "in_prc", "in_prd", "in_prco", "in_prcoc"})
        set(f, f);
    if (currentCodes)
        for (const char* f :
             {"cod_prc", "cod_prd", "cod_prco", "cod_prdo", "cod_prdoc", "cod_prcoc"})
            set(f, f);
}

// The one-minute load average, printed beside the figures.
inline double load() {
    double l = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l) != 1) l = 0;
        std::fclose(f);
    }
    return l;
}

}  // namespace closingyear
