// The movement module's console-bridge call: what it starts and with which command line, and
// its precedence over the shared FORMATO_PY while a screen of the module holds it.

#include "billing/movement_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "desk/scripted_ui.h"
#include "platform/launcher.h"
#include "shell/funciones.h"
#include "shell/program.h"

namespace billing {
namespace {

namespace fs = std::filesystem;

class MovementConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("movement_console_" + std::to_string(::getpid()));
        fs::create_directories(root / "VIG15");
        program.declare();
        program.setFolders(root, "VIG15");
        program.launcher = &launcher;
        shell::registerFunciones(program);
    }
    void TearDown() override { fs::remove_all(root); }
    // The shared procedure as a stored text or a script calls it.
    void callShared(std::vector<xbase::Value> args) {
        const auto* p = program.library().find("FORMATO_PY");
        ASSERT_NE(p, nullptr);
        xbase::expr::BasicEnvironment env(program.vars(), &program.library());
        EXPECT_EQ(p->fn(args, env).num(), 0);
    }

    fs::path root;
    desk::ScriptedUi ui;
    shell::Program program{ui};
    platform::RecordingLauncher launcher;
};

TEST_F(MovementConsole, StartsTheConsoleProgramWithoutWaitingAndTheFolderWithoutItsSeparator) {
    const fs::path cwd = fs::current_path();
    const std::string args = " NC IP000124 NC IP000125 03/5/2015";
    EXPECT_EQ(Formato_py(program, "cambiodeudacancelacion", args), 0);
    ASSERT_EQ(launcher.requests.size(), 1u);
    const auto& r = launcher.requests[0];
    EXPECT_EQ(r.program, root / "KVCONSE.EXE");
    EXPECT_FALSE(r.wait);
    EXPECT_EQ(r.workingFolder, root.string());
    EXPECT_EQ(r.arguments,
              (std::vector<std::string>{"cambiodeudacancelacion", "ejecutar", root.string(),
                                        "VIG15", "NC", "IP000124", "NC", "IP000125", "03/5/2015"}));
    EXPECT_EQ(formatoPyCommandLine(program, "cambiodeudacancelacion", args),
              "cambiodeudacancelacion ejecutar " + root.string() +
                  " VIG15  NC IP000124 NC IP000125 03/5/2015");
    EXPECT_EQ(fs::current_path(), cwd);
    // No argument text: nothing after the data-folder name.
    Formato_py(program, "x");
    EXPECT_EQ(launcher.requests[1].arguments.size(), 4u);
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(MovementConsole, AModuleScreenTakesTheSharedCallWhileItIsOpen) {
    const std::vector<std::string> shared = {"s", "ejecutar", root.string() + "/", "VIG15", "a"};
    const std::vector<std::string> movement = {"s", "ejecutar", root.string(), "VIG15", "a"};
    callShared({xbase::Value("s"), xbase::Value("a")});
    {
        shell::ConsoleBridgeScope screen(program, movementConsoleBridge());
        callShared({xbase::Value("s"), xbase::Value("a")});
        // Never the debug variant; an argument text that is not text counts as empty.
        callShared({xbase::Value("s"), xbase::Value("a"), xbase::Value(), xbase::Value(),
                    xbase::Value(), xbase::Value(true)});
        callShared({xbase::Value("s"), xbase::Value(12.0)});
    }
    // Closed through an error: the shared call is back all the same.
    try {
        shell::ConsoleBridgeScope screen(program, movementConsoleBridge());
        throw std::runtime_error("the screen failed");
    } catch (const std::runtime_error&) {
    }
    callShared({xbase::Value("s"), xbase::Value("a")});
    ASSERT_EQ(launcher.requests.size(), 5u);
    EXPECT_EQ(launcher.requests[0].arguments, shared);
    EXPECT_EQ(launcher.requests[1].arguments, movement);
    EXPECT_EQ(launcher.requests[2].program, root / "KVCONSE.EXE");
    EXPECT_EQ(launcher.requests[2].arguments, movement);
    EXPECT_EQ(launcher.requests[3].arguments,
              (std::vector<std::string>{"s", "ejecutar", root.string(), "VIG15"}));
    EXPECT_EQ(launcher.requests[4].arguments, shared);
}

}  // namespace
}  // namespace billing
