#include "integration/process_console.h"

#include <algorithm>
#include <cctype>

#include "integration/maintenance.h"
#include "shell/dispatcher.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "xbase/context.h"

namespace integration {

namespace {

// The names of the library that serve other procedures with their arguments.
constexpr std::string_view kWithArguments[] = {"SIG_DOC", "CHRLETNUM",   "TERMO",
                                               "TERMO1",  "LLENARRESTO", "LLENARDSCTO"};

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

ProcessConsole::ProcessConsole(shell::Program& program, shell::Dispatcher& dispatcher)
    : program_(program), dispatcher_(dispatcher) {}

void ProcessConsole::open() {
    if (program_.context) program_.context->closeAll();
}

const xbase::expr::Procedure* ProcessConsole::procedureFor(std::string_view typed) const {
    const std::string name = templates::trimmed(typed);
    if (name.empty()) return nullptr;
    for (std::string_view n : kWithArguments)
        if (sameName(n, name)) return nullptr;
    if (isOneOff(name) && !oneOffEnabled(program_.dataFolder(), name)) return nullptr;
    const xbase::expr::Procedure* p = dispatcher_.libraryProcedure("procedimientos", name);
    if (!p || p->minArgs > 0) return nullptr;
    return p;
}

void ProcessConsole::aceptar(std::string_view typedName, std::string_view typedMonth,
                             const std::function<void()>& hide) {
    dispatcher_.setIntegrationCallable(true);
    const std::string name = templates::trimmed(typedName);
    program_.set("xmes", templates::trimmed(typedMonth));
    if (hide) hide();
    const xbase::expr::Procedure* p = procedureFor(name);
    if (!p) {
        shell::reportUnexpected(program_, {"Procesos especiales", ""}, noSuchProcess(name));
        return;
    }
    shell::guarded(program_, {"Proceso " + name, ""}, [&] {
        xbase::expr::BasicEnvironment env(program_.vars());
        p->fn({}, env);
    });
}

}  // namespace integration
