// The property register window over the demo maker's municipality. Run by hand:
//   IP_BENCH_ROWS=100000 ./build/bench/fichas_bench
// Moving to the next property with the record bar (the row, its boxes, its co-owners and its
// valuation grid shown), and "Grabar" of a property with a changed assessed value, the tables
// open shared with a second handle of the register open as another workstation's. The folder
// is built once and removed at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTableWidget>
#include <QToolButton>
#include <filesystem>
#include <memory>

#include "app/demo_register.h"
#include "classlib/ui/txtbtns.h"
#include "desk/scripted_ui.h"
#include "register/ui/frmfichas.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace {

struct Fixture {
    std::filesystem::path root;
    std::unique_ptr<QApplication> qt;
    desk::ScriptedUi ui;
    std::unique_ptr<shell::Program> program;
    desk::ScreenRegistry screens;
    std::vector<templates::TemplateDef> defs = templates::readTemplateSet(IP_TEMPLATE_DEFS);
    std::unique_ptr<reg::ui::FrmFichas> window;
    std::unique_ptr<xbase::Table> other;

    Fixture() {
        const char* env = getenv("IP_BENCH_ROWS");
        const int rows = env ? std::atoi(env) : 100000;
        static int argc = 1;
        static char name[] = "fichas_bench";
        static char* argv[] = {name, nullptr};
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        qt = std::make_unique<QApplication>(argc, argv);
        root =
            std::filesystem::temp_directory_path() / ("fichas_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "BENCH26");
        program = std::make_unique<shell::Program>(ui);
        program->setFolders(root, "BENCH26");
        program->set("g_periodo", std::string("2026"));
        for (const char* t : {"IPMAE", "IPAVALUO", "IPOTRPRO", "IPTRAIDC", "IPZONAS", "IPSECTOR",
                              "IPESTRAT", "IPTIPPRE"})
            xbase::Table::create(root / "BENCH26" / (std::string(t) + ".DBF"),
                                 templates::findTable(defs, t)->fields, {}, true);
        app::makeDemoRegister(root / "BENCH26", rows, 2026);
        shell::TableSet set(*program, defs);
        for (const char* t : {"IPMAE", "IPAVALUO", "IPOTRPRO", "IPTRAIDC", "IPZONAS", "IPESTRAT"})
            set.buildTags(t);
        window =
            std::make_unique<reg::ui::FrmFichas>(classlib::ui::Services{*program, ui, screens, {}});
        screens.add("frmfichas", window.get());
        other = xbase::Table::open(root / "BENCH26" / "IPMAE.DBF");
    }
    ~Fixture() {
        window.reset();
        other.reset();
        std::filesystem::remove_all(root);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_NextProperty(benchmark::State& state) {
    Fixture& f = fixture();
    f.window->bar().navigate("TOP");
    QToolButton* next = f.window->txtbtns()->button("cmdNext");
    for (auto _ : state) {
        if (!next->isEnabled()) f.window->bar().navigate("TOP");
        next->click();
        benchmark::DoNotOptimize(f.window->valuationGrid()->rowCount());
    }
}
BENCHMARK(BM_NextProperty)->Unit(benchmark::kMillisecond);

void BM_SaveWithValues(benchmark::State& state) {
    Fixture& f = fixture();
    f.window->bar().navigate("TOP");
    int n = 0;
    for (auto _ : state) {
        f.window->editar();
        f.window->valuationGrid()->item(0, 1)->setText(QString::number(1000000 + ++n));
        f.window->grabar();
        if (f.window->bar().editMode()) state.SkipWithError("the save did not end");
    }
}
BENCHMARK(BM_SaveWithValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
