// The module dispatcher: the shared context closed, private ones kept, every code reaching its
// registered entry or nothing, the module library preferred only while its entry runs.

#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include "shell/menu_def.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "shell_support.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"

#include <filesystem>
#include <fstream>

namespace shell::testing {
namespace {

xbase::expr::Procedure constant(double v) {
    return {
        [v](std::span<const xbase::Value>, xbase::expr::Environment&) { return xbase::Value(v); }};
}

class DispatcherTest : public FolderFixture {
  protected:
    void SetUp() override {
        FolderFixture::SetUp();
        xbase::FieldDef f;
        f.name = "A";
        xbase::Table::create(data() / "T1.DBF", {f});
        shared.setFolder(data());
        mine.setFolder(data());
        shared.use("T1.DBF");
        mine.use("T1.DBF");
        program.context = &shared;
        Rights all;
        all.fill(true);
        program.logIn("ADMIN", all);
    }
    xbase::TableContext shared;
    xbase::TableContext mine;
    Dispatcher dispatcher{program};
};

TEST_F(DispatcherTest, EveryCodeReachesItsEntryOrNothing) {
    std::vector<std::string> ran;
    // Every other code is left to the subsystem that builds it: nothing opens for it yet.
    for (const ModuleDef& m : moduleTable())
        if (m.code < "IMP30") {
            EXPECT_TRUE(dispatcher.registerEntry(m.code, [&](Program& p, std::string_view code) {
                ran.emplace_back(code);
                EXPECT_EQ(p.text("modulo"), code);
                EXPECT_EQ(dispatcher.running(), code);
            }));
        }
    EXPECT_FALSE(dispatcher.registerEntry("IMP99", [](Program&, std::string_view) {}));
    std::vector<std::string> expected;
    for (const ModuleDef& m : moduleTable()) {
        shared.use("T1.DBF", "again" + m.code);
        dispatcher.callmodulo(m.code);
        EXPECT_TRUE(shared.aliases().empty()) << m.code;
        EXPECT_EQ(mine.aliases().size(), 1u) << m.code;
        if (m.code < "IMP30") expected.push_back(m.code);
        EXPECT_TRUE(dispatcher.running().empty());
    }
    EXPECT_EQ(ran, expected);
    shared.use("T1.DBF");
    dispatcher.callmodulo("IMP99");
    EXPECT_TRUE(shared.aliases().empty());
    EXPECT_EQ(ran, expected);
}

TEST_F(DispatcherTest, TheTableHoldsEveryCodeTheMenuSends) {
    EXPECT_EQ(moduleTable().size(), 23u);
    for (const MenuBar& b : allMenuBars())
        if (b.action == MenuAction::Dispatch) {
            EXPECT_TRUE(findModule(b.target)) << b.target;
        }
    for (const ToolbarButton& t : toolbarButtons()) EXPECT_TRUE(findModule(t.code));
    for (const char* code : {"IMP34", "IMP35", "IMP36"})
        EXPECT_EQ(findModule(code)->screen, "frmprescrip");
    EXPECT_TRUE(findModule("IMP42"));
}

TEST_F(DispatcherTest, ModuleLibraryIsPreferredOnlyWhileItsEntryRuns) {
    program.library().add("PUENTE", constant(1));
    dispatcher.registerLibraryProcedure("movimien", "PUENTE", constant(2));
    dispatcher.registerLibraryProcedure("procedimientos", "ENVIAR", constant(3));
    EXPECT_TRUE(dispatcher.libraryCallable("procedimientos"));
    EXPECT_NE(dispatcher.findProcedure("ENVIAR"), nullptr);
    const xbase::expr::Procedure* seen = nullptr;
    dispatcher.registerEntry("IMP31", [&](Program&, std::string_view) {
        seen = dispatcher.findProcedure("PUENTE");
        EXPECT_TRUE(dispatcher.libraryCallable("movimien"));
        EXPECT_FALSE(dispatcher.libraryCallable("edcficha"));
    });
    dispatcher.callmodulo("IMP31");
    ASSERT_NE(seen, nullptr);
    xbase::expr::BasicEnvironment env(program.vars());
    EXPECT_EQ(seen->fn({}, env).num(), 2);
    EXPECT_EQ(dispatcher.findProcedure("PUENTE")->fn({}, env).num(), 1);
    EXPECT_FALSE(dispatcher.libraryCallable("movimien"));
    // The integration library stops at the first dispatch.
    EXPECT_FALSE(dispatcher.libraryCallable("procedimientos"));
    EXPECT_EQ(dispatcher.findProcedure("ENVIAR"), nullptr);
}

TEST_F(DispatcherTest, OneLibrarysProcedureAloneByNameIgnoringCase) {
    program.library().add("COMUN", constant(1));
    dispatcher.registerLibraryProcedure("procedimientos", "ReIntegrar", constant(2));
    dispatcher.registerLibraryProcedure("movimien", "PUENTE", constant(3));
    dispatcher.setIntegrationCallable(false);
    // Found whether the library is callable or not; never another library's, nor a shared one.
    ASSERT_NE(dispatcher.libraryProcedure("procedimientos", "REINTEGRAR"), nullptr);
    xbase::expr::BasicEnvironment env(program.vars());
    EXPECT_EQ(dispatcher.libraryProcedure("procedimientos", "reintegrar")->fn({}, env).num(), 2);
    EXPECT_EQ(dispatcher.libraryProcedure("procedimientos", "PUENTE"), nullptr);
    EXPECT_EQ(dispatcher.libraryProcedure("procedimientos", "COMUN"), nullptr);
    EXPECT_EQ(dispatcher.libraryProcedure("procedimientos", "ReIntegrar x"), nullptr);
    EXPECT_EQ(dispatcher.libraryProcedure("ninguna", "PUENTE"), nullptr);
}

TEST_F(DispatcherTest, AModalScreenKeepsTheDispatchOpenAModelessOneDoesNot) {
    dispatcher.registerLibraryProcedure("edcficha", "cual", constant(1));
    std::vector<std::string> waited;
    dispatcher.waitForScreen = [&](const ModuleDef& m) {
        // Still inside the dispatch: the code and the module's procedures stay.
        waited.push_back(m.screen + " " + dispatcher.running());
        ASSERT_NE(dispatcher.findProcedure("cual"), nullptr);
    };
    for (const char* code : {"IMP21", "IMP16", "IMP14", "IMP55"})
        dispatcher.registerEntry(code, [](Program&, std::string_view) {});
    for (const char* code : {"IMP21", "IMP16", "IMP14", "IMP55"}) dispatcher.callmodulo(code);
    EXPECT_EQ(waited, (std::vector<std::string>{"frmfichas IMP21", "frmconsulta IMP55"}));
    EXPECT_EQ(dispatcher.findProcedure("cual"), nullptr);
}

TEST_F(DispatcherTest, AnErrorInAModuleEndsTheModuleNotTheRun) {
    dispatcher.registerLibraryProcedure("movimien", "cual", constant(1));
    dispatcher.registerEntry("IMP31", [](Program&, std::string_view) {
        throw xbase::Error(xbase::ErrorCode::InUse, "table in use by another user: IPMAE.DBF");
    });
    dispatcher.callmodulo("IMP31");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Error");
    EXPECT_EQ(ui.messages[0].icon, Icon::Stop);
    EXPECT_EQ(ui.messages[0].text,
              unexpectedText({"Módulo IMP31", ""}, "table in use by another user: IPMAE.DBF"));
    EXPECT_EQ(dispatcher.running(), "");
    EXPECT_EQ(dispatcher.findProcedure("cual"), nullptr);
}

// An engine error whose kind has a remedy tells the user what to do: a damaged index file is
// rebuilt by "Reindexar"; a damaged table is not to be worked on. A real damaged index reaches
// the user through a module as any other error does.
TEST_F(DispatcherTest, AnEngineErrorWithARemedySaysWhatToDo) {
    {
        xbase::FieldDef f;
        f.name = "CODIGO";
        auto t = xbase::Table::create(data() / "CLIENTE.DBF", {f});
        xbase::createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
    }
    std::filesystem::resize_file(data() / "CLIENTE.CDX", 700);
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* remedy;  // a part of the remedy's text; empty: none
    } cases[] = {
        {"damaged index file on disk", [&] { xbase::Table::open(data() / "CLIENTE.DBF"); },
         "\"Reindexar\""},
        {"damaged table",
         [] { throw xbase::Error(xbase::ErrorCode::BadFormat, "damaged table T.DBF: x"); },
         "La tabla está dañada"},
        {"table in use", [] { throw xbase::Error(xbase::ErrorCode::InUse, "table in use: T.DBF"); },
         ""},
        {"not an engine error", [] { throw std::runtime_error("x"); }, ""},
    };
    for (const auto& c : cases) {
        ui.messages.clear();
        dispatcher.registerEntry("IMP31", [&](Program&, std::string_view) { c.fail(); });
        dispatcher.callmodulo("IMP31");
        ASSERT_EQ(ui.messages.size(), 1u) << c.what;
        const std::string& text = ui.messages[0].text;
        if (*c.remedy)
            EXPECT_NE(text.find(c.remedy), std::string::npos) << c.what << ": " << text;
        else
            EXPECT_EQ(text.find("\n\nLa operación"), text.find("\n\n")) << c.what << ": " << text;
        EXPECT_EQ(dispatcher.running(), "") << c.what;
    }
}

}  // namespace
}  // namespace shell::testing
