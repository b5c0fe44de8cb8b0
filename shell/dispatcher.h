#pragma once
// The module dispatcher `callmodulo`. Subsystems register the entry procedure of each module
// code they build and the procedures of the module's library; a dispatch closes the shared
// table context, runs the entry with its library's procedures preferred to the shared ones, and
// takes the library away when the entry returns. A code in the table whose entry nobody has
// registered yet opens nothing. Each dispatch checks the rights of the user logged in.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/expr/environment.h"

namespace shell {

class Program;
struct MenuBar;

// Why the user of the run may not use a module code or a menu bar now: nobody is logged in, or
// the user's rights close it. Empty when it may be used. The message is shown by the caller.
std::string moduleRefusal(const Program& program, std::string_view code);
std::string barRefusal(const Program& program, const MenuBar& bar);

struct ModuleDef {
    std::string code;
    std::string library;
    std::string screen;  // the program-wide name of the screen it opens; empty: no screen
    bool modal = false;
};
const std::vector<ModuleDef>& moduleTable();
const ModuleDef* findModule(std::string_view code);

class Dispatcher {
  public:
    using Entry = std::function<void(Program&, std::string_view code)>;

    explicit Dispatcher(Program& program);

    // A subsystem's entry procedure for one code of the table; false for a code not in it.
    bool registerEntry(std::string_view code, Entry entry);
    bool hasEntry(std::string_view code) const;
    // A procedure of a module library (or of `procedimientos`).
    void registerLibraryProcedure(std::string_view library, std::string_view name,
                                  xbase::expr::Procedure p);

    // A code the user logged in may not use is refused with a message, whoever calls: nothing
    // is closed or opened.
    void callmodulo(std::string_view modulo);

    // After the entry of a modal module returns: waits while the screen it opened under the
    // module's name is open (the desktop frame runs events meanwhile). Empty: no wait.
    std::function<void(const ModuleDef&)> waitForScreen;

    // The code being dispatched; empty outside a dispatch.
    const std::string& running() const { return running_; }
    // The procedure callable now under `name`: the running module's library first, then
    // `procedimientos` while it is callable, then the shared library.
    const xbase::expr::Procedure* findProcedure(std::string_view name) const;
    bool libraryCallable(std::string_view library) const;
    // The procedure `name` of one library alone (ignoring case), callable or not; null when that
    // library has none of that name.
    const xbase::expr::Procedure* libraryProcedure(std::string_view library,
                                                   std::string_view name) const;
    // The integration screens make `procedimientos` callable while they are open.
    void setIntegrationCallable(bool callable) { integrationCallable_ = callable; }

  private:
    Program& program_;
    std::map<std::string, Entry, std::less<>> entries_;
    std::map<std::string, xbase::expr::ProcedureRegistry, std::less<>> libraries_;
    std::string running_;
    std::string runningLibrary_;
    bool integrationCallable_ = true;
};

}  // namespace shell
