#pragma once
// The tax concepts `IPCONCEP` and their rate tables, without the screen: a new concept with its
// order, the acceptance of its code (which creates its rate table "IP" + code), the deletion of
// a concept with its rate table and its payment priority, the cell checks of "Contabilizar" and
// "Generar", and what the rate-table editor needs first (the liquidation variables for its
// condition check, the concept's payment priority). The screen is register/ui/frmconcep.h.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "liquidation/liquidation.h"
#include "xbase/expr/environment.h"

namespace shell {
class Program;
}
namespace xbase {
class Table;
}

namespace reg {

// Codes with a fixed role.
inline constexpr std::string_view kImpre = "IMPRE";  // the property tax
inline constexpr std::string_view kOpera = "OPERA";  // formula lines; in no concept list
inline constexpr std::string_view kAvalu = "AVALU";  // no rate table editor
inline constexpr std::string_view kIntrs = "INTRS";  // the interest row of the priorities

// The messages of the concepts screen.
inline constexpr std::string_view kYaExiste = "Código ya Existe";
inline constexpr std::string_view kBorrarTabla =
    "¿Además de borrar el registro va eliminar la tabla?";

// The rate table of a concept: "IP" followed by the code without blanks.
std::string rateTableName(std::string_view code);
// The system's own tables (the set-up and reorganise lists, the tagged tables, the user,
// staging and payer tables, the ledger history), upper-case. The property tax's own rate table
// IPIMPRE is among them: it comes with the set.
const std::vector<std::string>& systemTables();
// The system table "IP" + code names, or empty when it names none (or is IMPRE's own).
std::string systemTableClash(std::string_view code);
// Creates the rate table of `code` in `dataFolder` unless a table of that name exists.
void createRateTable(const std::filesystem::path& dataFolder, std::string_view code);

// One concept as the screen reads it.
struct Concept {
    uint32_t recno = 0;
    std::string codcon;  // without trailing blanks
    std::string descripcio;
    std::string cntblzar;
    std::string generar;
    int orden = 0;
    bool eliminar = false;
};

class Concepts {
  public:
    // Opens IPCONCEP of the program's data folder, shared.
    explicit Concepts(shell::Program& program);
    ~Concepts();

    xbase::Table& table() { return *table_; }
    // The rows not deleted, in record order.
    std::vector<Concept> list();
    Concept read(uint32_t recno);

    // "Nuevo": a row with `orden` one above the highest (1 for the first) and `eliminar` true.
    uint32_t nuevo();
    // Leaving the code cell of row `recno` with `typed`. False keeps the focus there (after the
    // message, except for an empty code). While the row is new the code must be unused and not
    // the beginning of a code in use, pass VALICOD and name no system table; once accepted, the
    // code is stored and its rate table made.
    bool acceptCode(uint32_t recno, std::string_view typed, bool isNew);
    // "Eliminar": refused for a concept not created here or named by a liquidation line; else
    // the question, and on Yes the rate table, the priority row and the concept go, the orders
    // and priorities after them closing up. True when the concept was deleted.
    bool eliminar(uint32_t recno);
    // The messages of "Contabilizar" and "Generar" for a value other than "F" or "P"; the value
    // stays either way.
    void checkContabilizar(std::string_view value);
    void checkGenerar(std::string_view value);
    // Closing the screen: every concept without a code goes.
    void dropEmptyCodes();

    // Whether the rate-table button acts on `code`.
    static bool hasRateTableEditor(std::string_view code);

  private:
    shell::Program& program_;
    std::unique_ptr<xbase::Table> table_;
};

// Payment priorities `IPPRRIDA`.
// When the table has no row: "INTRS" "Interéses" 1, then every concept but OPERA in the
// concepts' stored order, numbered from 2. One transaction. True when it seeded.
bool seedPriorities(const std::filesystem::path& dataFolder);
// The concept's row, appended with its trimmed description and the next priority when the code
// is not there; the whole table seeded instead when it is empty.
void ensurePriority(const std::filesystem::path& dataFolder, std::string_view code,
                    std::string_view descripcio);

// The names a rate row's condition may use, as billing's own liquidation scope gives them, so
// the check accepts exactly what billing evaluates and never touches the values a billing screen
// open elsewhere in the run relies on: the "g_" program-wide values, each field of the
// register's first property as "X" + field (empty values when the register is empty),
// `XAVALUO` 0, the stratum code `ESTRATO`, and 0 for every concept ordered before `orden`.
class LiquidationCheck {
  public:
    LiquidationCheck(shell::Program& program, int orden);
    xbase::expr::Environment& environment() { return scope_.environment(); }
    xbase::expr::Variables& variables() { return scope_.variables(); }

  private:
    liquidation::LiquidationScope scope_;
};

}  // namespace reg
