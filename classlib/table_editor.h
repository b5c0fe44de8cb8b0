#pragma once
// The generic table editor (`miforma` with `gridtabla` and `mibarra`) without its window: what
// each table code does in each column (the look-up F4 opens and the check run when a cell is
// left), the checks themselves, and the record bar over the edited table `TEMTABLA`. Which
// table, columns and captions the editor shows is the caller's; the window is
// classlib/ui/miforma.h.
//
//   TableEditor ed(ui, table, "ZONAS");
//   ed.siguiente();                  // "Final de Fichero" on the last row
//   ed.nuevo();                      // an empty row appended and stored at once
//   if (ed.eliminar()) ...           // after "¿Desea borrar esta ficha?"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace desk {
class Ui;
}
namespace xbase {
class Table;
}
namespace xbase::expr {
class Environment;
}

namespace classlib {

// The table codes `elcodigo`.
namespace table_code {
inline constexpr std::string_view Tabco = "TABCO";
inline constexpr std::string_view Zonas = "ZONAS";
inline constexpr std::string_view Secto = "SECTO";
inline constexpr std::string_view Estra = "ESTRA";
inline constexpr std::string_view Tipre = "TIPRE";
inline constexpr std::string_view Inaan = "INAAN";
inline constexpr std::string_view Deaan = "DEAAN";
inline constexpr std::string_view Diaac = "DIAAC";
inline constexpr std::string_view Priab = "PRIAB";
inline constexpr std::string_view Conceptos = "CONCEPTOS";
}  // namespace table_code

// What F4 opens in a cell.
enum class CellLookup {
    None,
    Concept,          // the concept look-up "Conceptos Definidos" (frmf4con)
    Accounts,         // the account-chart look-up over KVMAE, from the top
    AccountsOnCode,   // the same, opened on the cell's code
    BudgetOnCode,     // the account-chart look-up over KVMAEPRE, opened on the cell's code
    ConceptList,      // the concept pick list, purpose "CONCEPTOS"
    EarlierConcepts,  // the pick list of the concepts created before the edited one
};

// What leaving a non-empty cell verifies.
enum class CellCheck { None, Account, Budget, ConceptList, Condition };

struct CellRule {
    CellLookup lookup = CellLookup::None;
    CellCheck check = CellCheck::None;
};

// The rule of `column` (1-based) under the table code `code`.
CellRule cellRule(std::string_view code, int column);

// The editor's target path of the cell in `column` on the current row.
std::string cellPath(int column);

// The messages of the checks.
inline constexpr std::string_view kSintaxis = "Error de sintaxis";
inline constexpr std::string_view kNoExiste = "El Código no Existe";
inline constexpr std::string_view kSoloImpre = "Además de IMPRE no ha definido más conceptos";
inline constexpr std::string_view kDobleComa = "Existe mas de una coma de separación por concepto";

// An account of the chart of accounts (columns 3 to 8 of the liquidation lines): empty is
// accepted; a code ending in "." is a summary account (shown without icon in column 3, with the
// stop icon after it); otherwise it must be a postable code of KVMAE (empty `aplica`).
bool checkAccount(const std::filesystem::path& dataFolder, int column, std::string_view text,
                  desk::Ui& ui);
// A budget code (columns 9 and higher): not a summary code, and a code of KVMAEPRE whatever
// its `aplica`.
bool checkBudget(const std::filesystem::path& dataFolder, std::string_view text, desk::Ui& ui);

// A concept list of the interest and discount tables. `text` is the cell's text; on a refusal
// `text` may be changed (an unknown item is taken out) and false is returned.
bool checkConceptList(const std::filesystem::path& dataFolder, std::string& text, desk::Ui& ui);

// A rate row's condition: an empty text is accepted; otherwise it must compile and bind with
// the names `env` defines and give a logical value, else "Error de sintaxis". Nothing outside
// `env` is read or changed.
bool checkCondition(std::string_view text, xbase::expr::Environment& env, desk::Ui& ui);

// The record bar's work on the edited table. Rows are shown in the order given (deleted rows
// never); the current row is an index into them.
class TableEditor {
  public:
    TableEditor(desk::Ui& ui, xbase::Table& table, std::string code);
    virtual ~TableEditor() = default;

    const std::string& code() const { return code_; }
    xbase::Table& table() { return table_; }
    bool isTabco() const;

    // The rows shown, by record number; default: every row not deleted, in record order.
    void setOrder(std::vector<uint32_t> recnos);
    // The rows not deleted in record order (again, after a change by anyone).
    void reload();
    const std::vector<uint32_t>& rows() const { return rows_; }
    int current() const { return current_; }  // -1 when there is no row
    uint32_t currentRecno() const;
    void setCurrent(int row);

    void primero();
    void anterior();   // "Principio de fichero" on the first row
    void siguiente();  // "Final de Fichero" on the last row
    void ultimo();
    // "Nuevo": returns the column (1-based) the cursor goes to.
    int nuevo();
    // "Eliminar": asks first; true when a row was deleted.
    bool eliminar();

    static constexpr std::string_view kPrincipio = "Principio de fichero";
    static constexpr std::string_view kFinal = "Final de Fichero";
    static constexpr std::string_view kBorrar = "¿Desea borrar esta ficha?";
    static constexpr std::string_view kAtencion = "¡ATENCION!";

  protected:
    // The liquidation lines number their own rows (see register/liquidation_lines.h).
    virtual uint32_t insertRow();
    virtual void deleteRow(uint32_t recno);

    desk::Ui& ui_;

  private:
    xbase::Table& table_;
    std::string code_;
    std::vector<uint32_t> rows_;
    int current_ = -1;
};

}  // namespace classlib
