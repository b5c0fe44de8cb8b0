#pragma once
// What the shell itself brings to a run: the users-and-rights screen (IMP15), the reorganise and
// reindex passes (IMP52, IMP53), the table query (IMP55) and the command editor (`frmtools`).
// Every subsystem has a function like this one, called once from the program's module list.

namespace shell::ui {

class Application;

void registerModule(Application& app);

}  // namespace shell::ui
