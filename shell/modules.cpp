#include "shell/modules.h"

#include <algorithm>
#include <stdexcept>

#include "shell/program.h"

namespace shell {

namespace {

bool menuNames(MenuAction action, std::string_view target) {
    const auto& bars = allMenuBars();
    return std::any_of(bars.begin(), bars.end(),
                       [&](const MenuBar& b) { return b.action == action && b.target == target; });
}

[[noreturn]] void refuse(std::string_view what, std::string_view name) {
    throw std::logic_error(std::string(what) +
                           " no está en el menú ni en la tabla de módulos: " + std::string(name));
}

}  // namespace

ModuleRegistry::ModuleRegistry(Program& program, Dispatcher& dispatcher)
    : program_(program), dispatcher_(dispatcher) {}

void ModuleRegistry::entry(std::string_view code, Entry entry) {
    if (!dispatcher_.registerEntry(code, std::move(entry))) refuse("El módulo", code);
}

void ModuleRegistry::form(std::string_view name, Opener opener) {
    if (!menuNames(MenuAction::Form, name)) refuse("El formulario", name);
    forms_[std::string(name)] = std::move(opener);
}

void ModuleRegistry::menuProcedure(std::string_view name, Opener procedure) {
    if (!menuNames(MenuAction::Procedure, name)) refuse("El procedimiento", name);
    procedures_[std::string(name)] = std::move(procedure);
}

void ModuleRegistry::libraryProcedure(std::string_view library, std::string_view name,
                                      xbase::expr::Procedure p) {
    const auto& modules = moduleTable();
    bool known = library == "procedimientos" ||
                 std::any_of(modules.begin(), modules.end(),
                             [&](const ModuleDef& m) { return m.library == library; });
    if (!known) refuse("La biblioteca", library);
    dispatcher_.registerLibraryProcedure(library, name, std::move(p));
}

void ModuleRegistry::sharedProcedure(std::string_view name, xbase::expr::Procedure p, bool pure) {
    if (pure) program_.procedures().add(name, p);
    program_.library().add(name, std::move(p));
}

bool ModuleRegistry::handlesCode(std::string_view code) const {
    return dispatcher_.hasEntry(code);
}

bool ModuleRegistry::handles(const MenuBar& bar) const {
    switch (bar.action) {
        case MenuAction::Dispatch:
            return handlesCode(bar.target);
        case MenuAction::Form:
            return forms_.count(bar.target) > 0;
        case MenuAction::Procedure:
            return procedures_.count(bar.target) > 0;
        case MenuAction::Submenu:
        case MenuAction::Maintenance:
        case MenuAction::Exit:
            return true;
    }
    return false;
}

std::vector<MenuBar> ModuleRegistry::unhandledBars() const {
    std::vector<MenuBar> out;
    for (const MenuBar& b : allMenuBars())
        if (!handles(b)) out.push_back(b);
    return out;
}

bool ModuleRegistry::runForm(std::string_view name) {
    auto it = forms_.find(name);
    if (it == forms_.end()) return false;
    Opener open = it->second;  // the opener may register others meanwhile
    open(program_);
    return true;
}

bool ModuleRegistry::runMenuProcedure(std::string_view name) {
    auto it = procedures_.find(name);
    if (it == procedures_.end()) return false;
    Opener run = it->second;
    run(program_);
    return true;
}

}  // namespace shell
