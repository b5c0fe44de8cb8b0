#pragma once
// What the application object `goApp` does without a window: the working date and year of the
// toolbar's date control, the clean-up of working files ("Mantenimiento"), the end of the run
// ("Salir"), and the choice between the first-user form and the login window.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace templates {
struct TemplateDef;
}

namespace shell {

class Program;

// When the toolbar is created: `g_fecha` and `g_fec_emision` today, `g_periodo` its year.
void startWorkingDate(Program& program, xbase::Date today);
// Every change in the date control.
void setWorkingDate(Program& program, xbase::Date date);

// The files "Mantenimiento" deletes: the working tables of every run (prefix, "00000", number)
// with their memo, index and backup files, then the backup files. Nothing else of the folder,
// and never a concept's rate table (IP followed by the concept code), whatever its code.
std::vector<std::filesystem::path> maintenanceFiles(const std::filesystem::path& dataFolder);
// Procesos > "Otros Procesos" > "Mantenimiento": asks, deletes, reports.
void runMaintenance(Program& program);

// "Salir": this run's working tables go.
void endOfRun(Program& program);

// The start: the user tables created when missing. True when some visible user exists (the
// login window comes), false when the first-user form must come.
enum class FirstScreen { Login, FirstUser, Stop };
FirstScreen prepareUsers(Program& program, const std::vector<templates::TemplateDef>& defs);

}  // namespace shell
