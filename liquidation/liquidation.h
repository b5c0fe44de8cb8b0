#pragma once
// The concept liquidation of a property: the liquidation variables in a scope of their own, the
// rate tables of the concepts read once per run, `val_concepto` over a rate table and
// `liq_predio` over the liquidation lines. Individual billing, billing by ranges, the balance
// import, the payments' concepts and the certificates all liquidate through it; each caller
// names itself and so states which variables it publishes and which form of the rule it gets.
//
//   liquidation::Liquidator liq(program, liquidation::Caller::Individual);
//   liq.beginProperty(ipmae, recno);        // releases the last property's values, publishes
//   liq.setAvaluo(avaluo);                  // XAVALUO
//   auto lines = liq.liquidate(readLiquidationLines(ipmlqprv), "2015", avaluo, account);
//
// Stored conditions, bases and label formulas are data: they are evaluated by the expression
// language, which runs no command and reaches no file, table or program, and may call only the
// system's procedures registered without side effects.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "liquidation/line_accounts.h"
#include "xbase/expr/environment.h"
#include "xbase/expr/expression.h"

namespace shell {
class Program;
}
namespace xbase {
class Table;
class RecordRef;
}  // namespace xbase

namespace liquidation {

// Who liquidates: it fixes the variables published and the form of the concept rule.
enum class Caller {
    Individual,     // individual billing: every IPMAE field, XAVALUO, ESTRATO; hook and cap
    Ranges,         // billing by ranges: twelve fields, ESTRATO; hook, no cap; `valor` only
    OpeningImport,  // balance import: twelve fields (avaluo and periodo of the pair), ESTRATO
    Payment,        // concepts at payment, certificates: every IPMAE field, no ESTRATO
};

// What the rule does where the callers differ.
struct ConceptRule {
    enum class ZeroPercent {
        ValorFuncionOrBase,  // `valor`, else a "FUNCION" base, else a numeric base
        ValorOnly,           // `valor`
        ValorOrNumericBase,  // `valor`, else a base that evaluates to a number
    };
    ZeroPercent zeroPercent = ZeroPercent::ValorFuncionOrBase;
    bool impreHook = true;
    bool cap = true;
    bool estrato = true;  // ESTRATO is published
    // The concept value is published after every row whose years hold the year (condition or
    // not), and a table without such a row leaves the value published before; otherwise after
    // every row.
    bool publishInYearOnly = false;
    // The IPMAE fields published as "X" + field; empty: every field of the row.
    std::vector<std::string> fields;

    static ConceptRule of(Caller caller);
};

// The liquidation variables of one run, apart from the program-wide values: "X" + field, XAVALUO,
// ESTRATO, one value per concept code, XIMPREAA, ESEXCEPCION, and what a caller sets for its run
// (g_periodo and G_FEC_FC at payment). A stored text reads these first; of the program-wide
// values it sees only the "g_" ones (working date and year, rounding, folders), read live, so a
// name no caller publishes is undefined here, whatever another screen left in the program.
class LiquidationScope {
  public:
    explicit LiquidationScope(shell::Program& program);
    ~LiquidationScope();
    LiquidationScope(const LiquidationScope&) = delete;
    LiquidationScope& operator=(const LiquidationScope&) = delete;

    xbase::expr::Environment& environment();
    xbase::expr::Variables& variables() { return vars_; }

    // Every value released (the start of a run).
    void releaseAll() {
        vars_.clear();
        published_.clear();
        publishedSlots_.clear();
    }
    // The concept values published so far (ARRBORRAR) released.
    void releaseConcepts();
    // A concept value by code (trimmed, upper-cased), remembered for release.
    void publishConcept(std::string_view code, double amount);
    // The same by the code's slot (variables().slot(code)), for the engine's inner loop.
    void publishConcept(int slot, double amount);
    const std::vector<std::string>& published() const { return published_; }

    void set(std::string_view name, xbase::Value v) { vars_.set(name, std::move(v)); }
    const xbase::Value* get(std::string_view name) const { return vars_.get(name); }

  private:
    class Env;
    xbase::expr::Variables vars_;
    std::vector<std::string> published_;  // ARRBORRAR
    std::vector<int> publishedSlots_;
    std::unique_ptr<Env> env_;
};

// An environment over a scope, for checking a stored text as billing will evaluate it: the rate
// and liquidation-line editors bind their check here so they accept exactly what billing reads.
// Publishes sample values (every IPMAE field of `property` when given, else empty ones, XAVALUO
// 0, ESTRATO, XIMPREAA 0, ESEXCEPCION false, and 0 for each code in `concepts`).
void publishSample(LiquidationScope& scope, xbase::Table* ipmae, std::optional<uint32_t> property,
                   const std::vector<std::string>& concepts);

// One row of a concept's rate table, its stored texts compiled once.
struct RateRow {
    uint32_t recno = 0;
    std::string vigenciad, vigenciah, descripcio;
    double porcentaje = 0, valor = 0;
    std::string condicion, base;
    std::optional<xbase::expr::Expression> cond, baseExpr;  // none: empty, or does not compile
    std::string condError;                                  // the compile fault of the condition
    bool funcion = false;                                   // the base names "FUNCION"
};

// A concept's rate table "IP" + code, in stored order, visible rows only.
struct RateTable {
    std::string code;
    bool missing = false;
    int slot = -1;  // the concept value's slot in the liquidator's scope
    std::vector<RateRow> rows;

    static RateTable read(const std::filesystem::path& dataFolder, std::string_view code);
};

// A liquidation line of IPMLQPRV as the billing lines (TEMLQPRV) hold it.
struct LiquidationLine {
    uint32_t recno = 0;
    int renglon = 0;
    std::string actividad;
    double contribuye = 0;
    bool marcar = false;  // the text holds "="
    bool genfac = false;
    ConceptLine line;  // codcon, accounts, budget codes, nocntblzar

    const std::string& codcon() const { return line.codcon; }
};

// The lines of IPMLQPRV in `renglon` order (stored order among equals); only those with `genfac`
// when `onlyGenfac`.
std::vector<LiquidationLine> readLiquidationLines(xbase::Table& ipmlqprv, bool onlyGenfac = true);

// The expression of a label line: the text after its first "=", or the whole text.
std::string labelFormula(std::string_view actividad);

// What one evaluation of a concept gave.
struct ConceptResult {
    double amount = 0;
    bool applied = false;  // some row applied (the line's `contribuye` takes the amount)
};

class Liquidator {
  public:
    Liquidator(shell::Program& program, Caller caller);
    Liquidator(shell::Program& program, ConceptRule rule);
    ~Liquidator();

    LiquidationScope& scope() { return scope_; }
    const ConceptRule& rule() const { return rule_; }

    // The start of a run: every variable released, the rate tables read again when next used.
    void beginRun();
    // Between properties: the last property's values released (its "X" values, XAVALUO, the
    // concept values, XIMPREAA, ESEXCEPCION), then this property's fields published as the
    // caller's rule names them, and ESTRATO from `cod_estrat` when the rule publishes it.
    void beginProperty(xbase::Table& ipmae, uint32_t recno);
    void beginProperty(const xbase::Table& ipmae, const xbase::RecordRef& row);
    void setAvaluo(double avaluo);
    // The cap data of individual billing.
    void setCap(bool esExcepcion, double ximpreaa);

    // `val_concepto`: the concept `code` for `year` over `base` (the assessed value), with the
    // IMPRE hook given the property `account`. Publishes the concept value.
    ConceptResult valConcepto(std::string_view year, std::string_view code, double base,
                              std::string_view account);

    // `liq_predio`, steps 5 and 6: the lines (a copy of the liquidation lines) evaluated in
    // order for `year`; with a zero assessed value every amount is 0 and nothing is evaluated.
    // The concept values of the last liquidation are released first.
    void liquidate(std::vector<LiquidationLine>& lines, std::string_view year, double avaluo,
                   std::string_view account);
    // The same without copying the lines: `amounts[i]` is line i's `contribuye`.
    void liquidate(const std::vector<LiquidationLine>& lines, std::vector<double>& amounts,
                   std::string_view year, double avaluo, std::string_view account);

    // The rate table of a concept, read once per run.
    const RateTable& rateTable(std::string_view code);
    ConceptResult valConcepto(const RateTable& t, std::string_view year, double base,
                              std::string_view account);

    // The cap hook `VALOR_IMPRE` (account, code, vigenciad, amount): by default none is in force.
    std::function<double(std::string_view, std::string_view, std::string_view, double)> valorImpre;
    // Where notices go: the cap notice and the rows that cannot be evaluated. By default the
    // program's Ui (the cap as a box without icon, the others as one notice per row and run).
    std::function<void(const std::string&)> capNotice;
    std::function<void(const std::string&)> faultNotice;

  private:
    struct Published;
    void fault(const RateTable& t, const RateRow& row, const std::string& what,
               const std::string& detail);
    double evalNumber(xbase::expr::Expression& e, bool& ok);

    shell::Program& program_;
    ConceptRule rule_;
    LiquidationScope scope_;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::unique_ptr<RateTable>> tables_;
    std::unordered_map<std::string, const RateTable*, Hash, std::equal_to<>> aliases_;
    std::unordered_map<std::string, bool> faultsShown_;
    std::unique_ptr<Published> published_;
    int liqRedondeo_ = 0;
};

// XIMPREAA: the whole previous-year property-tax bill of an account, the sum of the "FC" "IMPRE"
// rows of the last such bill of tax year `year` - 1 (the rows that share its `numero`); 0 when
// there is none.
double previousImpre(xbase::Table& ledger, std::string_view account, int year);
// Whether a property is under the double-of-last-year cap: `aux_1` begins with "EXCEPCION".
bool underCap(std::string_view aux1);

// The cap notice's amount form: thousands separators and two decimals.
std::string capAmount(double v);

}  // namespace liquidation
