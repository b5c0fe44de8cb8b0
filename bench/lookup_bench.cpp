// The look-ups over a generated property register (the whole IPMAE record, about 1.4 KB a row).
// Run by hand:
//   IP_BENCH_ROWS=100000 ./build/bench/lookup_bench
// Opening the pick list (reading its rows, and the window with its list), a prefix seek in an
// open list, and "FILTRAR" of two words. The folder is built once and removed at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "classlib/account_lookup.h"
#include "classlib/pick_list.h"
#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4.h"
#include "classlib/ui/frmf4predios.h"
#include "desk/scripted_ui.h"
#include "peak_memory.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "templates/template_def.h"
#include "xbase/table.h"

using namespace classlib;

namespace {

// Times the pick list, the account chart list and the property look-up over one generated
// register. The first benchmark to call fixture() builds the folder, the table, the Qt application
// and the program, and the later ones reuse them. propertyList() adds the tags on top, once, and
// the benchmarks that need tags call it before their timed loop even when they work on a list of
// their own. Those that reorder the shared list put it back to order 5 when they finish.
const char* const kSurnames[] = {
    "GOMEZ",   "RODRIGUEZ", "MARTINEZ", "LOPEZ",   "GARCIA", "PEREZ",    "SANCHEZ",
    "RAMIREZ", "TORRES",    "DIAZ",     "VARGAS",  "MORENO", "JIMENEZ",  "ROJAS",
    "CASTRO",  "ORTIZ",     "RUIZ",     "HERRERA", "MEDINA", "AGUILAR",  "SUAREZ",
    "ROMERO",  "VALENCIA",  "CARDONA",  "OSORIO",  "MEJIA",  "RESTREPO", "CASTILLO",
    "GUZMAN",  "SALAZAR",   "QUINTERO", "PATIÑO",  "MUÑOZ",  "ARIAS",    "GIRALDO"};
// The row builder picks from these arrays with the literal moduli 35 and 18, which are their
// lengths. Adding or removing an entry means changing the modulus too, since a shorter array would
// be read past its end.
const char* const kNames[] = {"MARIA",   "JOSE",     "LUIS",   "ANA",     "CARLOS", "JUAN",
                              "SANDRA",  "JORGE",    "MARTHA", "PEDRO",   "LUZ",    "ANDRES",
                              "CLAUDIA", "FERNANDO", "GLORIA", "RICARDO", "DIANA",  "OSCAR"};

// Members are destroyed in reverse order, so the program and the Ui go before the Qt application
// declared above them.
struct Fixture {
    std::filesystem::path dir;
    uint32_t rows = 0;
    std::unique_ptr<QApplication> qt;
    desk::ScriptedUi ui;
    std::unique_ptr<shell::Program> program;
    desk::ScreenRegistry screens;

    Fixture() {
        // Without the variable the register has 100,000 rows. The value must be a number, as stoul
        // throws on other text, and at least 3, since the prefix benchmark subtracts 3 from this
        // unsigned count.
        const char* env = getenv("IP_BENCH_ROWS");
        rows = env ? static_cast<uint32_t>(std::stoul(env)) : 100000;
        // mkdtemp writes the unique suffix over the six X's in place, so it needs a writable
        // buffer and not a temporary or a literal.
        std::string tmpl = (std::filesystem::temp_directory_path() / "lkbench_XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        std::filesystem::create_directories(dir / "VIG15");
        const auto defs = templates::readTemplateSet(IP_TEMPLATE_DEFS);
        const templates::TemplateDef* ipmae = templates::findTable(defs, "IPMAE");
        auto t = xbase::Table::create(dir / "VIG15" / "IPMAE.DBF", ipmae->fields);
        const int fCodpre = t->fieldIndex("codpre"), fCuenta = t->fieldIndex("cuentapre"),
                  fApe = t->fieldIndex("apellidos"), fNom = t->fieldIndex("nombres"),
                  fDir = t->fieldIndex("direccion"), fActivo = t->fieldIndex("activo");
        // One value for each field, empty in the field's own type. The vector is reused for all
        // rows, so the fields not assigned in the loop keep these blanks.
        std::vector<xbase::Value> row(ipmae->fields.size());
        for (size_t i = 0; i < row.size(); ++i) {
            const char type = ipmae->fields[i].type;
            row[i] = type == 'N'   ? xbase::Value(0.0)
                     : type == 'L' ? xbase::Value(false)
                     : type == 'D' ? xbase::Value(xbase::Date{})
                                   : xbase::Value(std::string());
        }
        char buf[64];
        for (uint32_t i = 0; i < rows; ++i) {
            // Codes rise by 7, which leaves gaps between neighbours and keeps them in ascending
            // order: i = 2 gives 010000000000015.
            std::snprintf(buf, sizeof buf, "01%013u", i * 7 + 1);
            row[fCodpre] = xbase::Value(std::string(buf));
            // The letter changes every 10,000 rows, so i = 12345 gives B2345; accounts start to
            // repeat after 260,000 rows.
            std::snprintf(buf, sizeof buf, "%c%04u", 'A' + int(i / 10000 % 26), i % 10000);
            row[fCuenta] = xbase::Value(std::string(buf));
            // The first surname changes with every row and the second every 35 rows, so a pair
            // comes back after 1,225 rows. Row 36 is RODRIGUEZ RODRIGUEZ, with JUAN as its name.
            row[fApe] =
                xbase::Value(std::string(kSurnames[i % 35]) + " " + kSurnames[(i / 35) % 35]);
            row[fNom] = xbase::Value(std::string(kNames[(i / 7) % 18]));
            std::snprintf(buf, sizeof buf, "CALLE %u # %u - %u", i % 120, i % 90, i % 60);
            row[fDir] = xbase::Value(std::string(buf));
            row[fActivo] = xbase::Value(true);
            t->append(row);
        }
        // Closes the finished table before the benchmarks open it by themselves.
        t.reset();
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // are static and not locals of this constructor.
        static int argc = 1;
        static char name[] = "lookup_bench";
        static char* argv[] = {name, nullptr};
        // Lets the windows run without a display unless the caller chose a platform. It has to be
        // set before the application object is made, which is when Qt reads it.
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        qt = std::make_unique<QApplication>(argc, argv);
        program = std::make_unique<shell::Program>(ui);
        program->setFolders(dir, "VIG15");
    }
    ~Fixture() { std::filesystem::remove_all(dir); }

    PickListSpec spec() const {
        PickListSpec s;
        s.caption = "Predios";
        s.tabla = "ipmae";
        s.campos = "codpre,apellidos,nombres,cuentapre,direccion";
        s.elcampo = "codpre";
        s.eltext = "frmx.text1";
        return s;
    }
    std::filesystem::path data() const { return dir / "VIG15"; }
};

Fixture& fixture() {
    // Built on the first call. Each benchmark calls this ahead of its loop, so the cost of making
    // the register is not in any timing.
    static Fixture f;
    return f;
}

void BM_OpenPickList_Rows(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // A new list in each pass, so that the reading of the rows is measured every time.
        PickList list(f.data(), f.spec());
        list.load();
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * f.rows);
}
BENCHMARK(BM_OpenPickList_Rows)->Unit(benchmark::kMillisecond);

// The floor: reading every record of the file and nothing else.
void BM_ReadRecordsOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        auto t = xbase::Table::open(f.data() / "IPMAE.DBF", xbase::OpenMode::ReadOnly);
        size_t live = 0;
        t->scan([&](const xbase::RecordRef& r) {
            // Adds 1 for a record that is not deleted; the count also gives the scan a result to
            // keep.
            live += !r.deleted();
            return true;
        });
        benchmark::DoNotOptimize(live);
    }
}
BENCHMARK(BM_ReadRecordsOnly)->Unit(benchmark::kMillisecond);

void BM_OpenPickList_Window(benchmark::State& state) {
    Fixture& f = fixture();
    ui::Services services{*f.program, f.ui, f.screens, {}};
    for (auto _ : state) {
        // Construction, loading and destruction of the window are all timed, but it is not shown,
        // so no painting is included.
        ui::FrmF4 window(services, f.spec());
        window.load();
        benchmark::DoNotOptimize(window.grid()->model()->rowCount());
    }
}
BENCHMARK(BM_OpenPickList_Window)->Unit(benchmark::kMillisecond);

// The search box of the account chart over as many rows: the worst case, a code near the end.
void BM_PrefixSeek(benchmark::State& state) {
    Fixture& f = fixture();
    PickList list(f.data(), f.spec());
    list.load();
    std::vector<AccountRow> rows;
    rows.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        rows.push_back({list.value(i, "codpre"), list.value(i, "apellidos")});
    AccountList accounts;
    accounts.setRows(std::move(rows));
    char code[32];
    // The third row from the end. With 100,000 rows its code is 010000000699980, cut to the 13
    // characters 0100000006999, a prefix that rows 99986 to 99999 share.
    std::snprintf(code, sizeof code, "01%013u", (f.rows - 3) * 7 + 1);
    const std::string prefix = std::string(code).substr(0, 13);
    for (auto _ : state) benchmark::DoNotOptimize(accounts.seek(prefix));
}
BENCHMARK(BM_PrefixSeek)->Unit(benchmark::kMillisecond);

void BM_Filtrar_TwoWords(benchmark::State& state) {
    Fixture& f = fixture();
    PickList list(f.data(), f.spec());
    size_t kept = 0;
    for (auto _ : state) {
        // The list is read again outside the timing, so each pass filters the full register and
        // not what the previous pass left.
        state.PauseTiming();
        list.load();
        state.ResumeTiming();
        list.filter("GOMEZ+MARIA");
        kept = list.size();
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_Filtrar_TwoWords)->Unit(benchmark::kMillisecond);

void BM_Filtrar_TwoWords_AccountChart(benchmark::State& state) {
    Fixture& f = fixture();
    PickList list(f.data(), f.spec());
    list.load();
    std::vector<AccountRow> rows;
    for (size_t i = 0; i < list.size(); ++i)
        rows.push_back({list.value(i, "codpre"), list.value(i, "apellidos")});
    AccountList accounts;
    accounts.setRows(std::move(rows));
    accounts.filter("x");  // the upper-cased names are made by the first filter
    // Nothing is reloaded between passes, unlike in the pick list benchmark above; the same list
    // gets the same words each time.
    for (auto _ : state) {
        accounts.filter("gomez+patiño");
        benchmark::DoNotOptimize(accounts.size());
    }
}
BENCHMARK(BM_Filtrar_TwoWords_AccountChart)->Unit(benchmark::kMillisecond);

// The property look-up "Predios" over the same register with its six tags.
PropertyList& propertyList() {
    // The initializer calls fixture() first, so the fixture is complete before this list is.
    // Statics are destroyed in reverse order of completion, and the list therefore goes before the
    // fixture deletes its folder.
    static std::unique_ptr<PropertyList> list = [] {
        Fixture& f = fixture();
        static const auto defs = templates::readTemplateSet(IP_TEMPLATE_DEFS);
        shell::TableSet set(*f.program, defs);
        // The tags have to exist before the list is opened and sorted by them.
        set.buildTags("IPMAE");
        auto l = std::make_unique<PropertyList>(f.data());
        l->open();
        return l;
    }();
    return *list;
}

void BM_PropertyList_SortByTag(benchmark::State& state) {
    PropertyList& list = propertyList();
    // The same order is asked for again and again, so the mean is that of a repeated sort; the
    // next benchmark measures the first one.
    for (auto _ : state) list.sortBy(int(state.range(0)));
    list.sortBy(5);
}
BENCHMARK(BM_PropertyList_SortByTag)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// The first click on a header after the window opened: the tag's order is read then. The
// window opens sorted by account (ipmaex5), so that tag's first walk is part of the opening.
void BM_PropertyList_FirstSortByTag(benchmark::State& state) {
    propertyList();  // the tags exist
    Fixture& f = fixture();
    PropertyList list(f.data());
    for (auto _ : state) {
        state.PauseTiming();
        // Opening again, untimed, puts the list back to its state before any header was clicked.
        list.open();
        state.ResumeTiming();
        list.sortBy(int(state.range(0)));
    }
}
BENCHMARK(BM_PropertyList_FirstSortByTag)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond);

// Opening the window's list: the register read and sorted by account.
void BM_PropertyList_Open(benchmark::State& state) {
    // Called only for its effect, the tags being built; the list timed here is a separate one.
    propertyList();
    Fixture& f = fixture();
    PropertyList list(f.data());
    for (auto _ : state) list.open();
}
BENCHMARK(BM_PropertyList_Open)->Unit(benchmark::kMillisecond);

// The same in the window: the first click on each header, with the grid redrawn on the new
// order and the highlighted property found again.
void BM_PropertyWindow_FirstHeaderClick(benchmark::State& state) {
    propertyList();
    Fixture& f = fixture();
    ui::Services services{*f.program, f.ui, f.screens, {}};
    ui::FrmF4Predios window(services);
    window.show();
    for (auto _ : state) {
        state.PauseTiming();
        window.load();
        // Pending events, such as the redraw after loading, are handled while the clock is stopped
        // so that they do not count towards the click.
        QApplication::processEvents();
        state.ResumeTiming();
        // Columns count from 0 and the arguments from 1, so argument 1 sorts by column 0.
        window.sortByColumn(int(state.range(0)) - 1);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PropertyWindow_FirstHeaderClick)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond);

void BM_PropertyWindow_Open(benchmark::State& state) {
    propertyList();
    Fixture& f = fixture();
    ui::Services services{*f.program, f.ui, f.screens, {}};
    for (auto _ : state) {
        // The window is made and destroyed in each pass, and the events are processed inside the
        // timing so that showing it is part of the result.
        ui::FrmF4Predios window(services);
        window.load();
        window.show();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PropertyWindow_Open)->Unit(benchmark::kMillisecond);

void BM_PropertyList_PrefixSearch(benchmark::State& state) {
    PropertyList& list = propertyList();
    // The shared list is put in order 2 for the search and back to 5 afterwards. The pair searched
    // for first occurs at row 1222 (32 + 34 * 35), so a register smaller than that does not hold
    // it.
    list.sortBy(2);
    for (auto _ : state) benchmark::DoNotOptimize(list.search("MUÑOZ GIRALDO"));
    list.sortBy(5);
}
BENCHMARK(BM_PropertyList_PrefixSearch)->Unit(benchmark::kMillisecond);

void BM_PropertyList_Filter(benchmark::State& state) {
    Fixture& f = fixture();
    // A list of its own, so the filter leaves the shared one whole for the other benchmarks.
    PropertyList list(f.data());
    list.open();
    for (auto _ : state) list.filter("MUÑOZ+GLORIA");
}
BENCHMARK(BM_PropertyList_Filter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runBenchmarksShowingPeak(argc, argv);
}
