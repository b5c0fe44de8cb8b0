// The module registry: misspelt names refused at registration, every kind of bar told apart as
// handled or not, and what is registered reached by the dispatch and the menu.

#include "shell/modules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "desk/scripted_ui.h"
#include "shell/program.h"

namespace shell::testing {
namespace {

xbase::expr::Procedure constant(double v) {
    return {
        [v](std::span<const xbase::Value>, xbase::expr::Environment&) { return xbase::Value(v); }};
}

struct ModuleRegistryTest : ::testing::Test {
    desk::ScriptedUi ui;
    Program program{ui};
    Dispatcher dispatcher{program};
    ModuleRegistry modules{program, dispatcher};
    ModuleRegistryTest() {
        Rights all;
        all.fill(true);
        program.logIn("ADMIN", all);
    }

    bool unhandled(std::string_view target) const {
        auto bars = modules.unhandledBars();
        return std::any_of(bars.begin(), bars.end(),
                           [&](const MenuBar& b) { return b.target == target; });
    }
};

TEST_F(ModuleRegistryTest, NamesTheMenuAndTheModuleTableDoNotKnowAreRefused) {
    auto nothing = [](Program&) {};
    EXPECT_THROW(modules.entry("IMP99", [](Program&, std::string_view) {}), std::logic_error);
    EXPECT_THROW(modules.form("frmcajas", nothing), std::logic_error);
    // A module's screen is opened by its entry, not as a menu form.
    EXPECT_THROW(modules.form("frmfichas", nothing), std::logic_error);
    EXPECT_THROW(modules.menuProcedure("frmcaja", nothing), std::logic_error);
    EXPECT_THROW(modules.libraryProcedure("movimiento", "PUENTE", constant(1)), std::logic_error);
    EXPECT_NO_THROW(modules.form("frmcaja", nothing));
    EXPECT_NO_THROW(modules.menuProcedure("tarmel", nothing));
    EXPECT_NO_THROW(modules.libraryProcedure("movimien", "PUENTE", constant(1)));
    EXPECT_NO_THROW(modules.libraryProcedure("procedimientos", "ENVIAR", constant(1)));
}

TEST_F(ModuleRegistryTest, EveryBarIsUnhandledUntilItsSubsystemRegisters) {
    // Nothing registered: each bar that dispatches, opens a form or runs a procedure waits for
    // its subsystem; submenus, "Mantenimiento" and "Salir" are the shell's own.
    std::vector<MenuBar> waiting = modules.unhandledBars();
    size_t actionable = 0;
    for (const MenuBar& b : allMenuBars()) {
        bool own = b.action == MenuAction::Submenu || b.action == MenuAction::Maintenance ||
                   b.action == MenuAction::Exit;
        EXPECT_EQ(modules.handles(b), own) << b.popup << " " << b.number;
        if (!own) ++actionable;
    }
    EXPECT_EQ(waiting.size(), actionable);

    std::vector<std::string> ran;
    modules.entry("IMP21", [&](Program&, std::string_view code) { ran.emplace_back(code); });
    modules.form("frmcaja", [&](Program&) { ran.emplace_back("frmcaja"); });
    modules.menuProcedure("cargacodazzi", [&](Program&) { ran.emplace_back("cargacodazzi"); });
    for (const char* t : {"IMP21", "frmcaja", "cargacodazzi"}) EXPECT_FALSE(unhandled(t)) << t;
    EXPECT_TRUE(unhandled("IMP31"));
    EXPECT_TRUE(unhandled("frmreporte"));
    EXPECT_TRUE(unhandled("tarmel"));
    EXPECT_EQ(modules.unhandledBars().size(), actionable - 4);  // cargacodazzi is on two pads

    dispatcher.callmodulo("IMP21");
    EXPECT_TRUE(modules.runForm("frmcaja"));
    EXPECT_TRUE(modules.runMenuProcedure("cargacodazzi"));
    EXPECT_FALSE(modules.runForm("frmreporte"));
    EXPECT_FALSE(modules.runMenuProcedure("tarmel"));
    EXPECT_EQ(ran, (std::vector<std::string>{"IMP21", "frmcaja", "cargacodazzi"}));
}

TEST_F(ModuleRegistryTest, ProceduresReachTheirLibraryAndTheSharedOnesTheirRegistries) {
    modules.sharedProcedure("PURA", constant(1), true);
    modules.sharedProcedure("ARCHIVO", constant(2), false);
    EXPECT_NE(program.procedures().find("PURA"), nullptr);
    EXPECT_EQ(program.procedures().find("ARCHIVO"), nullptr);  // never from a stored expression
    EXPECT_NE(program.library().find("ARCHIVO"), nullptr);

    modules.libraryProcedure("movimien", "PUENTE", constant(3));
    const xbase::expr::Procedure* seen = nullptr;
    modules.entry("IMP31",
                  [&](Program&, std::string_view) { seen = dispatcher.findProcedure("PUENTE"); });
    EXPECT_EQ(dispatcher.findProcedure("PUENTE"), nullptr);
    dispatcher.callmodulo("IMP31");
    ASSERT_NE(seen, nullptr);
    xbase::expr::BasicEnvironment env(program.vars());
    EXPECT_EQ(seen->fn({}, env).num(), 3);
}

}  // namespace
}  // namespace shell::testing
