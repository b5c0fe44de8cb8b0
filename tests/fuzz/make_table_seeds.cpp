// Writes the seeds of the table target into the folder given: tables made by the engine (plain;
// with a .FPT memo and a compound index of character, numeric and date tags; dBASE III with a
// .DBT; enough rows for interior index pages; empty), then mildly damaged copies that a shared
// folder may hold (a cut last record, a cut memo file, a missing index, no end-of-file mark).
//   make_table_seeds tests/fuzz/corpus/table

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "table_format.h"
#include "xbase/field.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

using namespace xbase;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as stored, with no translation of line ends.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parts of one seed. An empty memo or cdx stands for a table without that file; dbt tells
// which memo format the memo bytes are in.
struct Files {
    bool dbt = false;
    std::string dbf, memo, cdx;
};

Files filesOf(const fs::path& dbf, bool dbt) {
    Files f;
    f.dbt = dbt;
    f.dbf = read(dbf);
    // replace_extension changes the path in place, so it works on a copy and dbf stays usable for
    // the index name.
    fs::path memo = fs::path(dbf).replace_extension(dbt ? ".DBT" : ".FPT");
    if (fs::exists(memo)) f.memo = read(memo);
    fs::path cdx = fs::path(dbf).replace_extension(".CDX");
    if (fs::exists(cdx)) f.cdx = read(cdx);
    return f;
}

void save(const fs::path& out, const std::string& name, const Files& f) {
    std::ofstream o(out / name, std::ios::binary | std::ios::trunc);
    std::string bytes = fuzz::joinTableInput(f.dbt, f.dbf, f.memo, f.cdx);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The order must match the values built by row(). The memo field comes last, so the other columns
// are the same with or without it.
FieldList fields(bool memo) {
    FieldList l = {makeField("CODPRE", 'C', 6), makeField("AVALUO", 'N', 12, 2),
                   makeField("NOMBRE", 'C', 20), makeField("FECHA", 'D'), makeField("PAGADO", 'L')};
    if (memo) l.push_back(makeField("NOTA", 'M'));
    return l;
}

// Everything derives from k, so a rerun gives the same rows. For k = 7: code 100007, "ruiz",
// 2015-08-08, not paid, memo "nota". Days stop at 28, so the date is valid in every month.
std::vector<Value> row(int k, bool memo) {
    const char* names[] = {"peña", "ruiz", "díaz", "soto", "gómez", "vélez"};
    std::vector<Value> r = {Value(std::to_string(100000 + k)), Value(1000.25 * k),
                            Value(names[k % 6]), Value(Date::fromYmd(2015, 1 + k % 12, 1 + k % 28)),
                            Value(k % 2 == 0)};
    if (memo) r.push_back(Value(k % 3 == 0 ? std::string(150, 'a' + k % 26) : "nota"));
    return r;
}

// The table handle closes on return, before filesOf() reads the files back from disk.
fs::path make(const fs::path& dir, const std::string& name, int rows, bool memo, bool tags,
              const CreateOptions& options = {}) {
    fs::path p = dir / name;
    auto t = Table::create(p, fields(memo), options);
    for (int k = 0; k < rows; ++k) t->append(row(k, memo));
    // Puts a deleted record into the larger tables; the guard keeps record 2 from being touched in
    // the empty one.
    if (rows > 2) t->setDeleted(2, true);
    if (tags) {
        IndexSet& set = createStructuralIndex(*t);
        set.createTag("CODPRE", "CODPRE");
        set.createTag("NOM", "UPPER(NOMBRE)+DTOS(FECHA)");
        set.createTag("AVALUO", "AVALUO");
        set.createTag("FECHA", "FECHA");
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: make_table_seeds CARPETA\n");
        return 2;
    }
    fs::path out = argv[1];
    fs::create_directories(out);
    // mkdtemp writes the final name over the X characters, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "ip_seeds_XXXXXX").string();
    fs::path dir = mkdtemp(tmpl.data());

    Files plain = filesOf(make(dir, "PLAIN.DBF", 3, false, false), false);
    Files full = filesOf(make(dir, "FULL.DBF", 6, true, true), false);
    CreateOptions d3;
    d3.version = 0x03;
    // The version set above makes the engine write a .DBT memo, so filesOf() has to be told to
    // look for that extension.
    Files dbase3 = filesOf(make(dir, "D3.DBF", 4, true, false, d3), true);
    Files many = filesOf(make(dir, "MANY.DBF", 300, false, true), false);
    Files empty = filesOf(make(dir, "EMPTY.DBF", 0, true, true), false);
    save(out, "plain", plain);
    save(out, "memo_index", full);
    save(out, "dbase3_dbt", dbase3);
    save(out, "many_rows", many);
    save(out, "empty", empty);

    // Mildly damaged copies.
    Files cut = full;
    // Ten bytes are fewer than one record, so the damage stays at the end of the file while the
    // header still counts six rows.
    cut.dbf.resize(cut.dbf.size() - 10);
    save(out, "cut_record", cut);
    Files shortMemo = full;
    // The table and index are left whole, so the records still refer to the memo file at its full
    // length.
    shortMemo.memo.resize(shortMemo.memo.size() / 2);
    save(out, "cut_memo", shortMemo);
    Files noIndex = full;
    noIndex.cdx.clear();
    save(out, "missing_index", noIndex);
    Files noEof = plain;
    // Takes off the last byte only when it really is the 0x1A mark, so that no record data is
    // lost.
    if (!noEof.dbf.empty() && noEof.dbf.back() == '\x1A') noEof.dbf.pop_back();
    save(out, "no_eof_mark", noEof);

    fs::remove_all(dir);
    return 0;
}
