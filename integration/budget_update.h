#pragma once
// The budget-code upkeep of the ledger from the liquidation lines (the table of lines shown to
// users as "TABCO"):
//
//   ACTUALIZAR_PRESUPUESTO  every row's current-year, previous-year and interest budget codes
//                           rewritten from its concept's line, over the live ledger in one
//                           transaction (the screen frmactualiza, integration/ui/frmactualiza.h);
//                           no exclusive use: the rows it changes stay locked until its commit
//   PRESUPUESTO             the repair of each line's crossed budget pair in the ledger's payment
//                           rows and in this system's lines of the month files 01 to 07, one
//                           transaction a line, under exclusive use of the ledger and of each
//                           month file its line opens
//   LIMPIAR                 the staging table of accounting lines IPTRACON emptied and compacted,
//                           under exclusive use taken before anything is removed
//   COMPACTAR               the ledger's twelve interest and previous-year budget-code columns
//                           dropped and added again empty, in one rebuild under exclusive use
//
// All four run from the special-process console by name as procedures of `procedimientos`.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "integration/progress_windows.h"
#include "integration/recoding.h"

namespace shell {
class Program;
}

namespace integration {

// The update's 26 steps with their two progress rows: payment rows ("IN") take the pair
// prco/prdo crossed, accounting notes ("NC") straight, rows of the working year keep cod_prc,
// cod_prd and cod_prdoc, and a field not set on the line takes the current-year code.
extern const std::vector<RecodeStep> kBudgetUpdate;

// True when the update was committed (its two messages shown); false after its failure box.
bool ACTUALIZAR_PRESUPUESTO(shell::Program& program,
                            std::chrono::milliseconds stepDelay = kProgressStep);

// True when every line was done ("El Proceso Realizado con Exito" shown); false on No, with the
// ledger held elsewhere (nothing changed), or at the first failing line (the lines before it stay
// changed, the failing one is undone, the later ones untouched).
// `beforeLine` runs before each line's transaction with the line's place among the lines done.
bool PRESUPUESTO(shell::Program& program, std::chrono::milliseconds stepDelay = kProgressStep,
                 const std::function<void(size_t)>& beforeLine = {});

void LIMPIAR(shell::Program& program);

// The twelve columns in their order, the interest group first, each text of 40.
extern const std::vector<std::string> kBudgetColumns;

// True when the columns were rebuilt (its last message shown); false when the ledger could not
// be (held elsewhere: the program-wide handling of unexpected errors told the user), with the
// ledger as it was.
bool COMPACTAR(shell::Program& program);

}  // namespace integration
