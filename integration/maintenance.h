#pragma once
// The maintenance procedures of the library `procedimientos` that the special-process console
// runs by name (ProcessConsole, process_console.h): the write-off accounts of prescriptions and
// annulments `VIRALA`, the owners into the suite's directory `ACTUALIZAR`, the stratum defaults
// `ACTESTRATO`, the parameter field `parametros`, the account group `CIERRE`, the empty `TARMEL`,
// the annulment of the bills listed in the data folder's `anulacion2008` `VIRALA2008`; and the
// repairs written once for one installation, run only where that installation's switch enables
// them: `MERLAT`, `VENCEQUEMBA`, `BRISAL`, `AVALUOS`, `LLENAIP`, `ADICIONAR`.
//
// Each procedure writes its tables in one transaction: an error or a dead process leaves them as
// they were. A file dialog comes before the transaction, the closing messages after the commit,
// with no table held while a box is up. Errors are the caller's (the console reports them as
// unexpected errors).
//
// The one-off switch is the settings file PROCESOS.MEM of the data folder
// (platform/settings_file.h): a one-off runs when its name is there as `NAME L .T.`; its data are
// further values of the file:
//   AVALUOS_CODIGOS1, AVALUOS_CODIGOS2  the two lists of cadastral codes, separated by commas;
//   LLENAIP_TABLA, LLENAIP_CARPETA      the table numbered and its folder (empty: the data folder;
//                                       relative: under the data folder);
//   ADICIONAR_TABLA                     the table of the data folder whose rows are appended.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "integration/progress_windows.h"

namespace shell {
class Program;
class ModuleRegistry;
}  // namespace shell

namespace integration {

inline constexpr const char* kOneOffSwitch = "PROCESOS.MEM";

// Whether `name` (ignoring case) is one of the repairs written for one installation, built here
// or not.
bool isOneOff(std::string_view name);
// The unknown-name error of the console: "No existe el proceso " and the name.
std::string noSuchProcess(std::string_view name);
// Whether the installation of `dataFolder` enables the one-off `name`: built here and switched on
// in its PROCESOS.MEM.
bool oneOffEnabled(const std::filesystem::path& dataFolder, std::string_view name);

void VIRALA(shell::Program& program);
void ACTUALIZAR(shell::Program& program);
void ACTESTRATO(shell::Program& program);
void parametros(shell::Program& program);
// The previous-year recoding (it reports for itself), then every ledger account into the group
// "1.3.10" in one transaction, then "PROCESO FINALIZADO".
void CIERRE(shell::Program& program, std::chrono::milliseconds stepDelay = kProgressStep);
void VIRALA2008(shell::Program& program);

// The account of the group "1.3.10" that replaces `codigo`.
std::string accountInGroup(std::string_view codigo);

void MERLAT(shell::Program& program);
void VENCEQUEMBA(shell::Program& program);
void BRISAL(shell::Program& program);
void AVALUOS(shell::Program& program);
void LLENAIP(shell::Program& program);
void ADICIONAR(shell::Program& program);

// The procedures above in `procedimientos`, in library order (a one-off that is not enabled
// refuses as an unknown name), and the menu's "Proceso Actualizar" (`tarmel`), which does
// nothing.
void registerMaintenance(shell::ModuleRegistry& modules, shell::Program& program);

}  // namespace integration
