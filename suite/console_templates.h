#pragma once
// The console program's stand-in: the templates it knows and what each leaves behind. Every run
// is recorded in KVCONSE.LOG in the program folder (one line: the program's name and its
// arguments), and the flag file a caller waits for is always written last. Templates:
//   auditoria_predial ejecutar <program folder> <data name> <mm> <mm> <yyyy> <exchange file>
//       the ledger rows of those months and year whose voucher (TIPO_COMP, COMPROBA) has no line
//       in its month's accounting-lines file: into the exchange file of the data folder
//       (suite/delimited.h), with IPREINTEGRA.DBF made empty to receive them; flag IPPROCESO.PY.
//   merlatbanco_ip ejecutar <program folder> <data name> <emission> <due date> <PDF name>
//   cambiodeudacancelacion ejecutar <program folder> <data name> NC <voucher> NC <voucher> <date>
//       the rows a test placed for it in the folder `cambiodeudacancelacion` of the program
//       folder (IP_Cancelaciones.DBF, IP_Deudas.DBF, IP_Cancelaciones_Tracon.DBF,
//       IP_Deudas_Tracon.DBF, each when there; ESPERA.TXT: milliseconds to wait first) into the
//       program folder as IP_Cancelaciones.txt and the others, delimited; then the flag
//       OK_IP_Deuda.py of the program folder. Without that folder (the demo) it exchanges no
//       debt and writes only the flag.

#include <string>
#include <vector>

namespace suite {

// The folder of the program folder where a test places the debt exchange's rows.
inline constexpr const char* kExchangeFixture = "cambiodeudacancelacion";

// Runs the console program with its arguments (without the program's name): template,
// "ejecutar", program folder, data-folder name, the template's own arguments. Returns the exit
// status: 0 done, 1 an unknown template or wrong arguments.
int runConsole(const std::string& programName, const std::vector<std::string>& args);

}  // namespace suite
