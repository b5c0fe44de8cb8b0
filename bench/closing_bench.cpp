// The year-end closing over a large year: 100,000 properties with three documents each (tax
// years 2013 to 2015; concepts IMPRE and SOBTA accounted at billing, CAS at payment), two of every
// three documents paid: about 1.1 million ledger rows, a third of the documents carried. A first
// closing into an empty next year's folder, then a repeated one.
//   build-release/bench/closing_bench [properties]
// Prints each phase of both closings: the sums, the history copy (with the spreadsheet), the new
// ledger (re-coded rows and tags), the copies of the other tables, the renames, and the total.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/scripted_ui.h"
#include "integration/year_closing.h"
#include "shell/program.h"
#include "xbase/file.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

namespace fs = std::filesystem;
using xbase::Table;
using xbase::Value;

namespace {

void put(Table& t, char* record, const char* field, const Value& v) {
    t.encode(t.fieldIndex(field), v, record);
}

// The ledger written raw, then its tags built from the rows.
size_t makeLedger(const fs::path& data, int properties) {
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

void print(const char* what, const integration::YearClosing::Timings& t, double load) {
    std::printf(
        "%s: %zu rows, %zu carried, %zu kept | sums %.2f s, history %.2f s, ledger %.2f s, "
        "copies %.2f s, renames %.2f s | total %.2f s (without the byte copies %.2f s) | load "
        "%.1f\n",
        what, t.rows, t.carried, t.kept, t.sums, t.history, t.ledger, t.copies, t.renames, t.total,
        t.total - t.history - t.copies, load);
}

double load() {
    double l = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l) != 1) l = 0;
        std::fclose(f);
    }
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    const int properties = argc > 1 ? std::stoi(argv[1]) : 100000;
    fs::path built = IP_PROGRAM_DIR;
    fs::path prog = fs::temp_directory_path() / ("closing_bench_" + std::to_string(::getpid()));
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
    {
        auto c = Table::open(data / "IPCONCEP.DBF");
        c->append(
            {Value("SOBTA"), Value("SOBRETASA"), Value("F"), Value("F"), Value(2.0), Value(false)});
        c->append({Value("CAS"), Value("CASA"), Value("P"), Value("P"), Value(3.0), Value(false)});
        auto l = Table::open(data / "IPMLQPRV.DBF");
        int line = 0;
        for (const char* code : {"IMPRE", "SOBTA", "CAS"}) {
            uint32_t r = l->appendBlank();
            auto set = [&](const char* f, const char* v) { l->put(r, l->fieldIndex(f), Value(v)); };
            l->put(r, l->fieldIndex("renglon"), Value(double(++line)));
            set("codcon", code);
            set("cxcvan", "13059901");
            for (const char* f : {"an_prc", "an_prd", "an_prco", "an_prdo", "an_prdoc", "an_prcoc",
                                  "in_prc", "in_prd", "in_prco", "in_prcoc"})
                set(f, f);
        }
    }
    auto start = std::chrono::steady_clock::now();
    size_t rows = makeLedger(data, properties);
    std::printf("ledger of %zu rows made in %.1f s\n", rows,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

    desk::ScriptedUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(prog, "VIG15");
    program.set("g_periodo", std::string("2015"));
    program.set("g_prefusua", std::string("BE"));
    integration::YearClosing closing(program);
    closing.stepDelay = std::chrono::milliseconds(0);
    for (int i = 0; i < 3; ++i) ui.answer(desk::Answer::Yes);
    auto first = closing.aceptar();
    print("first closing", closing.last, load());
    auto again = closing.aceptar();
    print("repeated closing", closing.last, load());
    if (first != integration::YearClosing::Outcome::Closed ||
        again != integration::YearClosing::Outcome::Closed) {
        for (const auto& m : ui.messages()) std::printf("%s\n", m.text.c_str());
        return 1;
    }
    fs::remove_all(prog);
    return 0;
}
