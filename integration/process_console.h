#pragma once
// The special-process console's work (`frmprocesos`, integration/ui/frmprocesos.h, is its
// window): opening it closes every open table; "Aceptar" makes `procedimientos` callable, takes
// the trimmed name and the trimmed month as `xmes`, lets the window hide, and runs the procedure
// of that name, looked up in `procedimientos` alone, ignoring case. The name is a key and nothing
// else: it is never evaluated nor handed to the command language. An empty name, one the library
// lacks, one that needs arguments or another installation's repair not enabled here
// (maintenance.h) runs nothing: it is an unexpected error "No existe el proceso " and the name.
// An error of the procedure is an unexpected error too. The console says nothing of its own.

#include <functional>
#include <string>
#include <string_view>

#include "xbase/expr/environment.h"

namespace shell {
class Program;
class Dispatcher;
}  // namespace shell

namespace integration {

class ProcessConsole {
  public:
    ProcessConsole(shell::Program& program, shell::Dispatcher& dispatcher);

    // As the console opens.
    void open();
    // "Aceptar": `hide` is called before the procedure runs; returns when it has returned.
    void aceptar(std::string_view name, std::string_view month,
                 const std::function<void()>& hide = {});

    // The procedure the console runs for `name` (trimmed), or null.
    const xbase::expr::Procedure* procedureFor(std::string_view name) const;

  private:
    shell::Program& program_;
    shell::Dispatcher& dispatcher_;
};

}  // namespace integration
