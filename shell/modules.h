#pragma once
// The one place where a subsystem registers what it brings to a run: the entry procedure of each
// module code it builds, the forms and procedures the menu names, the procedures of its module
// library and the shared procedures. Names the module table or the menu does not know are refused
// when registered, so a misspelt code fails the first start and its test; a menu bar or toolbar
// code whose subsystem has registered nothing yet is told apart with `handles`.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/dispatcher.h"
#include "shell/menu_def.h"
#include "xbase/expr/environment.h"

namespace shell {

class Program;

class ModuleRegistry {
  public:
    using Entry = Dispatcher::Entry;
    // Opens a form or runs a menu procedure.
    using Opener = std::function<void(Program&)>;

    ModuleRegistry(Program& program, Dispatcher& dispatcher);

    // Each throws std::logic_error for a name nothing in the module table or the menu uses.
    void entry(std::string_view code, Entry entry);
    void form(std::string_view name, Opener opener);
    void menuProcedure(std::string_view name, Opener procedure);
    // A procedure of a module library (a library of the module table, or `procedimientos`).
    void libraryProcedure(std::string_view library, std::string_view name,
                          xbase::expr::Procedure p);
    // A shared procedure for every module and the command language; `pure` ones (no files, no
    // programs) are callable from stored expressions and layouts too.
    void sharedProcedure(std::string_view name, xbase::expr::Procedure p, bool pure);

    bool handlesCode(std::string_view code) const;
    // Whether choosing `bar` does something in this build: its module, form or procedure is
    // registered, or the shell itself acts (submenus, "Mantenimiento", "Salir").
    bool handles(const MenuBar& bar) const;
    // The menu bars whose subsystem is not built yet, in menu order.
    std::vector<MenuBar> unhandledBars() const;

    // Opens the form or runs the menu procedure `name`; false when none is registered.
    bool runForm(std::string_view name);
    bool runMenuProcedure(std::string_view name);

    Dispatcher& dispatcher() { return dispatcher_; }

  private:
    Program& program_;
    Dispatcher& dispatcher_;
    std::map<std::string, Opener, std::less<>> forms_;
    std::map<std::string, Opener, std::less<>> procedures_;
};

}  // namespace shell
