// The program's module list registers without a misspelt name, and the shell's own entries are
// reached through it.

#include "app/modules.h"

#include <gtest/gtest.h>

#include "desk/scripted_ui.h"
#include "shell/program.h"
#include "shell/ui/application.h"
#include "templates/template_def.h"

namespace {

TEST(ModuleList, RegistersEverySubsystemOfTheBuild) {
    desk::ScriptedUi ui;
    shell::Program program(ui);
    static const std::vector<templates::TemplateDef> noTemplates;
    shell::ui::Application app(program, ui, noTemplates);
    ASSERT_NO_THROW(app::registerModules(app));
    for (const char* code :
         {"IMP11", "IMP12", "IMP13", "IMP15", "IMP21", "IMP37", "IMP52", "IMP53", "IMP55"})
        EXPECT_TRUE(app.modules().handlesCode(code)) << code;
    for (const shell::MenuBar& b : app.modules().unhandledBars())
        for (const char* built : {"frmtools", "frmprocesos", "tarmel"}) EXPECT_NE(b.target, built);
}

}  // namespace
