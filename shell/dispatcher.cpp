#include "shell/dispatcher.h"

#include "shell/menu_def.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "xbase/context.h"

namespace shell {

const std::vector<ModuleDef>& moduleTable() {
    static const std::vector<ModuleDef> t = {
        {"IMP11", "edcficha", "frmconcep", true},     {"IMP12", "edcficha", "frmtablas", true},
        {"IMP13", "edcficha", "frmparam", true},      {"IMP14", "edcficha", "", false},
        {"IMP15", "edcficha", "frmaccesomod", true},  {"IMP16", "edcficha", "frmejercicio", false},
        {"IMP21", "edcficha", "frmfichas", true},     {"IMP31", "movimien", "frmmvmtos", false},
        {"IMP32", "movimien", "frmfacgral", true},    {"IMP33", "movimien", "frmanular", true},
        {"IMP34", "movimien", "frmprescrip", true},   {"IMP35", "movimien", "frmprescrip", true},
        {"IMP36", "movimien", "frmprescrip", true},   {"IMP37", "movimien", "", false},
        {"IMP42", "informes", "frmreporfac", true},   {"IMP51", "movimien", "frmreversar", false},
        {"IMP52", "reorganizar", "", false},          {"IMP53", "reindexar", "", false},
        {"IMP55", "edcficha", "frmconsulta", true},   {"IMP56", "edcficha", "frmcaptusaldo", false},
        {"IMP57", "edcficha", "frmactualiza", false}, {"IMP58", "edcficha", "frmborrar", false},
        {"IMP59", "edcficha", "frmguardar", false},
    };
    return t;
}

const ModuleDef* findModule(std::string_view code) {
    for (const ModuleDef& m : moduleTable())
        if (m.code == code) return &m;
    return nullptr;
}

namespace {

const char* const kNotLoggedIn =
    "Ingrese al sistema con su usuario y contraseña antes de usar esta opción";

std::string noRight(const Program& program, const std::string& caption) {
    return "El usuario " + program.user + " no tiene permiso para \"" + caption +
           "\". Consulte a Sistemas...";
}

}  // namespace

std::string moduleRefusal(const Program& program, std::string_view code) {
    if (!program.loggedIn()) return kNotLoggedIn;
    if (!moduleEnabled(code, program.rights())) return noRight(program, moduleCaption(code));
    return {};
}

std::string barRefusal(const Program& program, const MenuBar& bar) {
    if (bar.action == MenuAction::Exit) return {};
    if (!program.loggedIn()) return kNotLoggedIn;
    if (!barEnabled(bar.popup, bar.number, program.rights())) return noRight(program, bar.caption);
    return {};
}

Dispatcher::Dispatcher(Program& program) : program_(program) {}

bool Dispatcher::registerEntry(std::string_view code, Entry entry) {
    if (!findModule(code)) return false;
    entries_[std::string(code)] = std::move(entry);
    return true;
}

bool Dispatcher::hasEntry(std::string_view code) const {
    return entries_.count(code) > 0;
}

void Dispatcher::registerLibraryProcedure(std::string_view library, std::string_view name,
                                          xbase::expr::Procedure p) {
    libraries_[std::string(library)].add(name, std::move(p));
}

bool Dispatcher::libraryCallable(std::string_view library) const {
    if (library == "procedimientos") return integrationCallable_;
    return !runningLibrary_.empty() && library == runningLibrary_;
}

const xbase::expr::Procedure* Dispatcher::libraryProcedure(std::string_view library,
                                                           std::string_view name) const {
    auto it = libraries_.find(library);
    return it == libraries_.end() ? nullptr : it->second.find(name);
}

const xbase::expr::Procedure* Dispatcher::findProcedure(std::string_view name) const {
    if (!runningLibrary_.empty())
        if (auto it = libraries_.find(runningLibrary_); it != libraries_.end())
            if (const auto* p = it->second.find(name)) return p;
    if (integrationCallable_)
        if (auto it = libraries_.find(std::string_view("procedimientos")); it != libraries_.end())
            if (const auto* p = it->second.find(name)) return p;
    return program_.library().find(name);
}

void Dispatcher::callmodulo(std::string_view modulo) {
    const ModuleDef* module = findModule(modulo);
    // Rights hold here, not only in the menu: a screen or script that dispatches meets them too.
    if (module) {
        if (std::string refusal = moduleRefusal(program_, module->code); !refusal.empty()) {
            program_.ui().inform(refusal, kTitle, Icon::Stop);
            return;
        }
    }
    // Each module starts with no table open; screens with a context of their own keep theirs.
    if (program_.context) program_.context->closeAll();
    integrationCallable_ = false;
    if (!module) return;
    auto entry = entries_.find(modulo);
    if (entry == entries_.end()) return;

    // A dispatch from inside a running module (a screen calling callmodulo) restores the outer
    // module's library when it returns.
    std::string outerCode = running_, outerLibrary = runningLibrary_;
    running_ = module->code;
    runningLibrary_ = module->library;
    program_.set("modulo", module->code);
    struct Restore {
        Dispatcher& d;
        std::string code, library;
        ~Restore() {
            d.running_ = code;
            d.runningLibrary_ = library;
        }
    } restore{*this, outerCode, outerLibrary};
    Entry run = entry->second;  // the entry may register others meanwhile
    // An error inside the module stops the module, never the run.
    guarded(program_, {"Módulo " + module->code, ""}, [&] {
        run(program_, module->code);
        // A modal screen keeps the dispatch, and its library, until it closes.
        if (module->modal && !module->screen.empty() && waitForScreen) waitForScreen(*module);
    });
}

}  // namespace shell
