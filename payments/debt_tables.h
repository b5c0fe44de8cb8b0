#pragma once
// The working tables of one property's debt, for the grids and report layouts that read them by
// name: TEMPOPAGOS (the years), CAMPOCONCEP (the empty concept columns), TEMPOCAMPO (the
// concepts of each year) and LASSUMAS (their sums per year). Written on request only: a bulk
// caller reads the Debt and writes no file per property.

#include <string>

#include "payments/debt.h"

namespace shell {
class Program;
}

namespace payments {

struct DebtTables {
    std::string tempopagos, campoconcep, tempocampo, lassumas;  // working-table names

    // Writes the four tables under new working-table names (Arctemp) in the data folder and
    // publishes their names: TEMPOPAGOS and TMPPAGOS, CAMPOCONCEP, TEMPOCAMPO and TMPCAMPO,
    // LASSUMAS.
    static DebtTables write(shell::Program& program, const Debt& debt);
};

}  // namespace payments
