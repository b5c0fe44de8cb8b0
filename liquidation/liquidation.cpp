/*
 * Turns a property's assessed value into one amount per liquidation line, by evaluating the
 * conditions, bases and formulas stored in the tables. beginRun empties the scope and the caches,
 * beginProperty publishes the property's fields, and setAvaluo and setCap must follow it because
 * it resets what they set. liquidate then walks the lines in order: concept lines go through
 * valConcepto, label lines through their compiled formula. Each concept value is published into
 * the shared scope, where later conditions, bases and formulas read it, so line order affects the
 * amounts. The Env class joins that scope with the program-wide values for the expression
 * language.
 */
#include "liquidation/liquidation.h"

#include <algorithm>
#include <map>

#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace liquidation {

using templates::logicalAt;
using templates::numberAt;
using templates::trimmed;
using templates::trimmedAt;
using xbase::Value;
namespace expr = xbase::expr;

namespace {

const std::string kImpre = "IMPRE";

// The bare prefix does not count: "g_" is too short, while "G_X" passes.
bool isProgramWide(std::string_view name) {
    return name.size() > 2 && (name[0] == 'g' || name[0] == 'G') && name[1] == '_';
}

std::string upper(std::string_view s) {
    std::string out(s);
    // Changes plain a to z and leaves other bytes alone, so accented letters in any code page stay
    // as they are and the result does not depend on the locale.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

// -- the scope ----------------------------------------------------------------------------------

// Slots >= 0 are the scope's own; program-wide "g_" values are -2 - their program slot.
class LiquidationScope::Env : public expr::Environment {
  public:
    Env(LiquidationScope& scope, shell::Program& program) : scope_(scope), program_(program) {}

    // Gives a name one number that value() can trace back to its owner. Program slot 3 becomes -2
    // - 3 = -5, and value(-5) returns to -2 + 5 = 3. The value -1 is never produced, so it cannot
    // be mistaken for a slot.
    std::optional<int> resolve(const expr::NameRef& ref) override {
        bool memvar = ref.alias.empty() || ref.alias == "M" || ref.alias == "m";
        if (!memvar) return std::nullopt;  // no table is open to a stored text
        // The lookup uses find, which lets a "g_" name set in the scope for this run win over the
        // program's value of the same name.
        if (isProgramWide(ref.name) && scope_.vars_.find(ref.name) < 0)
            return -2 - program_.vars().slot(ref.name);
        // Other names get a scope slot even before they have a value, so a text can be bound
        // before the value it reads is published.
        return scope_.vars_.slot(ref.name);
    }
    const Value* value(int slot) override {
        return slot >= 0 ? scope_.vars_.get(slot) : program_.vars().get(-2 - slot);
    }
    const expr::Procedure* procedure(std::string_view name) const override {
        return program_.procedures().find(name);
    }
    expr::ClockReading now() const override { return program_.now(); }
    uint64_t bindingEpoch() const override { return epoch; }

    uint64_t epoch = 0;

  private:
    LiquidationScope& scope_;
    shell::Program& program_;
};

LiquidationScope::LiquidationScope(shell::Program& program)
    : env_(std::make_unique<Env>(*this, program)) {}
// Defined here because destroying env_ needs the complete Env class, which the header only
// declares.
LiquidationScope::~LiquidationScope() = default;

expr::Environment& LiquidationScope::environment() {
    return *env_;
}

// Takes away the concept values alone; the property's fields and the cap data stay. Both lists are
// emptied together, as they run in parallel by position.
void LiquidationScope::releaseConcepts() {
    for (int slot : publishedSlots_) vars_.release(slot);
    published_.clear();
    publishedSlots_.clear();
}

void LiquidationScope::publishConcept(int slot, double amount) {
    vars_.set(slot, Value(amount));
    // The value is set every time but the slot is listed once. valConcepto publishes the same
    // concept after row upon row, and without this check the list would grow with each of them.
    if (std::find(publishedSlots_.begin(), publishedSlots_.end(), slot) == publishedSlots_.end()) {
        publishedSlots_.push_back(slot);
        published_.push_back(vars_.name(slot));
    }
}

void LiquidationScope::publishConcept(std::string_view code, double amount) {
    std::string key = upper(trimmed(code));
    // A blank code would otherwise create a variable without a name.
    if (key.empty()) return;
    publishConcept(vars_.slot(key), amount);
}

// Without a table, the fixed names and the concepts are still published, but no "X" field and no
// ESTRATO.
void publishSample(LiquidationScope& scope, xbase::Table* ipmae, std::optional<uint32_t> property,
                   const std::vector<std::string>& concepts) {
    if (ipmae) {
        std::optional<std::vector<Value>> row;
        if (property) row = ipmae->getRow(*property);
        const auto& fields = ipmae->fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            Value v;
            if (row) {
                v = (*row)[i];
            } else {
                // With no property chosen, each field gets an empty value of its own type, so a
                // text that compares a number with a number or a date with a date meets the types
                // it will meet in a real row.
                switch (fields[i].type) {
                    case 'N':
                    case 'F':
                    case 'I':
                    case 'Y':
                    case 'B':
                        v = Value(0.0);
                        break;
                    case 'L':
                        v = Value(false);
                        break;
                    case 'D':
                        v = Value(xbase::Date{});
                        break;
                    default:
                        // Blanks fill the field's whole width, so length and substring functions
                        // see a text as long as the field.
                        v = Value(std::string(static_cast<size_t>(fields[i].width), ' '));
                }
            }
            scope.set("X" + upper(fields[i].name), v);
        }
        int est = ipmae->fieldIndex(templates::IPMAE::cod_estrat.name);
        scope.set("ESTRATO", row && est >= 0 ? (*row)[static_cast<size_t>(est)] : Value(""));
    }
    scope.set("XAVALUO", Value(0.0));
    scope.set("XIMPREAA", Value(0.0));
    scope.set("ESEXCEPCION", Value(false));
    // Going through publishConcept rather than set puts the codes on the release list, so
    // releaseConcepts clears them too.
    for (const auto& c : concepts) scope.publishConcept(c, 0);
}

// -- the caller's rule --------------------------------------------------------------------------

ConceptRule ConceptRule::of(Caller caller) {
    // Starts from the struct's defaults, which are the individual form; the other cases change
    // just what differs. Ranges leaves impreHook on, and Payment leaves the field list empty,
    // which means every field.
    ConceptRule r;
    switch (caller) {
        case Caller::Individual:
            break;
        case Caller::Ranges:
            r.zeroPercent = ZeroPercent::ValorOnly;
            r.cap = false;
            r.fields = {"codpre",    "cuentapre", "tipo_pre",  "clase_pre",  "cod_estrat", "avaluo",
                        "hectareas", "metros",    "areaconst", "acuerdopag", "cuotas",     "aux_1"};
            break;
        case Caller::OpeningImport:
            r.zeroPercent = ZeroPercent::ValorOnly;
            r.impreHook = false;
            r.cap = false;
            r.fields = {"codpre", "cuentapre", "tipo_pre",   "clase_pre", "cod_estrat", "hectareas",
                        "metros", "areaconst", "acuerdopag", "cuotas",    "avaluo",     "periodo"};
            break;
        case Caller::Payment:
            r.zeroPercent = ZeroPercent::ValorOrNumericBase;
            r.cap = false;
            r.estrato = false;
            r.publishInYearOnly = true;
            break;
    }
    return r;
}

// -- rate tables and lines ----------------------------------------------------------------------

RateTable RateTable::read(const std::filesystem::path& dataFolder, std::string_view code) {
    // Loads the whole table into memory with its texts compiled, so that liquidating many
    // properties neither rereads nor recompiles it.
    RateTable t;
    t.code = upper(trimmed(code));
    std::unique_ptr<xbase::Table> table;
    try {
        // Any failure to open counts as a missing table, not as an error for the caller;
        // valConcepto then reports it once and the concept gives 0.
        table = templates::openTable(dataFolder, "IP" + t.code);
    } catch (const std::exception&) {
        t.missing = true;
        return t;
    }
    namespace R = templates::IPIMPRE;
    // The field names come from the IMPRE template for every concept, since the rate tables share
    // one layout.
    int fd = table->fieldIndex(R::vigenciad.name), fh = table->fieldIndex(R::vigenciah.name),
        fdes = table->fieldIndex(R::descripcio.name), fp = table->fieldIndex(R::porcentaje.name),
        fv = table->fieldIndex(R::valor.name), fc = table->fieldIndex(R::condicion.name),
        fb = table->fieldIndex(R::base.name);
    table->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        RateRow row;
        // The record number is kept to name the row in fault messages and to tell one faulty row
        // from another.
        row.recno = r.recno();
        row.vigenciad = trimmed(trimmedAt(r, fd));
        row.vigenciah = trimmed(trimmedAt(r, fh));
        row.descripcio = trimmed(trimmedAt(r, fdes));
        row.porcentaje = numberAt(r, fp);
        row.valor = numberAt(r, fv);
        row.condicion = trimmed(trimmedAt(r, fc));
        row.base = trimmed(trimmedAt(r, fb));
        if (!row.condicion.empty()) {
            try {
                row.cond = expr::Expression::compile(row.condicion);
            } catch (const std::exception& e) {
                // The fault is stored, not raised: it is reported if a liquidation reaches this
                // row in a year it covers, so a broken row of an old year disturbs nobody.
                row.condError = e.what();
            }
        }
        if (!row.base.empty()) {
            row.funcion = upper(row.base).find("FUNCION") != std::string::npos;
            // A base that does not compile leaves baseExpr empty, and a row that needs it then
            // gives 0.
            try {
                row.baseExpr = expr::Expression::compile(row.base);
            } catch (const std::exception&) {
            }
        }
        t.rows.push_back(std::move(row));
        return true;
    });
    return t;
}

// Collects the visible lines, then completes and orders them. Callers need the order because a
// line's formula may read the concept values of the lines before it.
std::vector<LiquidationLine> readLiquidationLines(xbase::Table& t, bool onlyGenfac) {
    namespace L = templates::IPMLQPRV;
    int fr = t.fieldIndex(L::renglon.name), fa = t.fieldIndex(L::actividad.name),
        fc = t.fieldIndex(L::contribuye.name), fg = t.fieldIndex(L::genfac.name);
    std::vector<uint32_t> recnos;
    std::vector<LiquidationLine> lines;
    t.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        bool genfac = logicalAt(r, fg);
        if (onlyGenfac && !genfac) return true;
        LiquidationLine l;
        l.recno = r.recno();
        // The cast drops decimals, so 2.7 sorts as 2.
        l.renglon = static_cast<int>(numberAt(r, fr));
        l.actividad = trimmedAt(r, fa);
        l.contribuye = numberAt(r, fc);
        l.genfac = genfac;
        l.marcar = l.actividad.find('=') != std::string::npos;
        lines.push_back(std::move(l));
        return true;
    });
    // The accounts are read by record number, so this is a separate pass once the scan has ended.
    for (auto& l : lines) l.line = ConceptLine::read(t, l.recno);
    // A stable sort keeps stored order among equal numbers: records 10, 11 and 12 with renglon 2,
    // 1 and 2 come out as 11, 10, 12.
    std::stable_sort(
        lines.begin(), lines.end(),
        [](const LiquidationLine& a, const LiquidationLine& b) { return a.renglon < b.renglon; });
    return lines;
}

// Cuts at the first "=" alone, so a later one stays part of the expression: "TOTAL = A + B" gives
// "A + B", and "X = A = B" gives "A = B".
std::string labelFormula(std::string_view actividad) {
    size_t eq = actividad.find('=');
    return trimmed(eq == std::string_view::npos ? actividad : actividad.substr(eq + 1));
}

// -- the liquidator -----------------------------------------------------------------------------

struct Liquidator::Published {
    // Compared by address and not read through. Together with fieldCount it tells whether the
    // slots below were resolved for the table at hand.
    const xbase::Table* table = nullptr;
    int fieldCount = -1;
    std::vector<std::pair<int, int>> fields;  // table field, scope slot
    int estratoField = -1;
    std::vector<std::string> names;
    int avaluo = -1, estrato = -1, impreaa = -1, excepcion = -1;
    // Compiled label formulas by their text. One that fails to compile is kept as an invalid
    // expression, so it is not compiled again for every property.
    std::map<std::string, expr::Expression> labels;
};

Liquidator::Liquidator(shell::Program& program, Caller caller)
    : Liquidator(program, ConceptRule::of(caller)) {}

Liquidator::Liquidator(shell::Program& program, ConceptRule rule)
    : program_(program),
      rule_(std::move(rule)),
      scope_(program),
      published_(std::make_unique<Published>()) {
    // valConcepto takes 0 from the hook as "keep the calculated amount", so this default changes
    // nothing.
    valorImpre = [](std::string_view, std::string_view, std::string_view, double) {
        return 0.0;  // no cap is in force
    };
    // Capturing this is sound because the scope member cannot be copied or moved, which fixes the
    // liquidator in place too.
    capNotice = [this](const std::string& text) {
        program_.ui().message({text, shell::kTitle, shell::Icon::None});
    };
    faultNotice = [this](const std::string& text) { program_.ui().notice(text); };
    // A new liquidator is ready for its first property without a separate call.
    beginRun();
}

Liquidator::~Liquidator() = default;

// References obtained from rateTable end here, since the tables they point to are destroyed.
void Liquidator::beginRun() {
    scope_.releaseAll();
    // The aliases hold plain pointers into tables_, so they go first.
    aliases_.clear();
    tables_.clear();
    faultsShown_.clear();
    published_->labels.clear();
    // The rounding is read once, so one run rounds alike throughout even if the parameter changes
    // meanwhile.
    liqRedondeo_ = static_cast<int>(program_.parameters().redlqdar);
    auto& v = scope_.variables();
    published_->avaluo = v.slot("XAVALUO");
    published_->estrato = v.slot("ESTRATO");
    published_->impreaa = v.slot("XIMPREAA");
    published_->excepcion = v.slot("ESEXCEPCION");
    v.set(published_->impreaa, Value(0.0));
    v.set(published_->excepcion, Value(false));
}

void Liquidator::beginProperty(xbase::Table& ipmae, uint32_t recno) {
    // The record view points into this string, which must therefore outlive the call below.
    std::string bytes = ipmae.rawRecord(recno);
    beginProperty(ipmae, xbase::RecordRef(ipmae, recno, bytes.data()));
}

void Liquidator::beginProperty(const xbase::Table& ipmae, const xbase::RecordRef& row) {
    auto& p = *published_;
    auto& v = scope_.variables();
    scope_.releaseConcepts();
    // Without the release, a property for which no assessed value is set could be liquidated with
    // the last one's.
    v.release(p.avaluo);
    v.set(p.impreaa, Value(0.0));
    v.set(p.excepcion, Value(false));

    // The names this caller publishes for this table, resolved once per table.
    if (p.table != &ipmae || p.fieldCount != ipmae.fieldCount()) {
        // Names of the former table go first; a field the new table lacks would otherwise keep its
        // old value.
        for (const auto& n : p.names) v.release(n);
        p.fields.clear();
        p.names.clear();
        const auto& fields = ipmae.fields();
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            std::string name = upper(fields[static_cast<size_t>(i)].name);
            // An empty list in the rule takes every field; otherwise names are matched without
            // regard to case.
            if (!rule_.fields.empty()) {
                bool wanted = false;
                for (const auto& f : rule_.fields) wanted |= upper(f) == name;
                if (!wanted) continue;
            }
            p.fields.emplace_back(i, v.slot("X" + name));
            p.names.push_back("X" + name);
        }
        p.estratoField = ipmae.fieldIndex(templates::IPMAE::cod_estrat.name);
        p.table = &ipmae;
        p.fieldCount = ipmae.fieldCount();
    }
    // These slots are overwritten for each property, so they need no release in between. A field
    // named avaluo lands in the XAVALUO slot, which is why setAvaluo has to come afterwards to
    // prevail.
    for (const auto& [field, slot] : p.fields) v.set(slot, row.value(field));
    if (rule_.estrato && p.estratoField >= 0) v.set(p.estrato, row.value(p.estratoField));
}

void Liquidator::setAvaluo(double avaluo) {
    scope_.variables().set(published_->avaluo, Value(avaluo));
}

// Must follow beginProperty, which sets both back to false and 0. A ximpreaa of 0 leaves the cap
// off even when esExcepcion is true.
void Liquidator::setCap(bool esExcepcion, double ximpreaa) {
    scope_.variables().set(published_->excepcion, Value(esExcepcion));
    scope_.variables().set(published_->impreaa, Value(ximpreaa));
}

const RateTable& Liquidator::rateTable(std::string_view code) {
    // Looks the code up exactly as given, sparing the trimming and upper-casing on repeated calls.
    // "impre" and "IMPRE " become two aliases of one table.
    auto a = aliases_.find(code);
    if (a != aliases_.end()) return *a->second;
    std::string key = upper(trimmed(code));
    auto it = tables_.find(key);
    if (it == tables_.end()) {
        // A missing table is cached like a found one, so its file is not tried again in this run.
        // The table is held by pointer, so its address survives growth of the map and the aliases
        // stay valid.
        auto t = std::make_unique<RateTable>(RateTable::read(program_.dataFolder(), key));
        t->slot = scope_.variables().slot(t->code);
        it = tables_.emplace(key, std::move(t)).first;
    }
    aliases_.emplace(std::string(code), it->second.get());
    return *it->second;
}

void Liquidator::fault(const RateTable& t, const RateRow& row, const std::string& what,
                       const std::string& detail) {
    // The detail is left out of the key, so a row failing with different details for many
    // properties gives one notice per run for each kind of fault.
    std::string key = t.code + "#" + std::to_string(row.recno) + "#" + what;
    if (faultsShown_.emplace(key, true).second)
        faultNotice("Concepto " + t.code + ", tabla IP" + t.code + ", fila " +
                    std::to_string(row.recno) + ": " + what + " (" + detail +
                    "); la fila no se aplica.");
}

// ok separates a true 0 from a text that fails or gives something other than a number; both return
// 0.
double Liquidator::evalNumber(expr::Expression& e, bool& ok) {
    ok = false;
    try {
        Value v = e.evaluate(scope_.environment());
        if (v.isNumeric()) {
            ok = true;
            return v.num();
        }
    } catch (const std::exception&) {
    }
    return 0;
}

ConceptResult Liquidator::valConcepto(std::string_view yearText, std::string_view code, double base,
                                      std::string_view account) {
    return valConcepto(rateTable(code), yearText, base, account);
}

// Goes through the rows in stored order and lets the last one that holds decide the amount. If
// none holds, the amount is 0 and applied stays false, which tells liquidate to keep the line's
// own amount.
ConceptResult Liquidator::valConcepto(const RateTable& t, std::string_view yearText, double base,
                                      std::string_view account) {
    ConceptResult res;
    size_t b = yearText.find_first_not_of(' '), e = yearText.find_last_not_of(' ');
    std::string_view year =
        b == std::string_view::npos ? std::string_view() : yearText.substr(b, e - b + 1);
    auto& env = scope_.environment();
    bool isImpre = t.code == kImpre;
    bool anyInYear = false;
    // A missing table has no rows, so after the notice the loop is skipped and the result stays 0.
    if (t.missing) {
        std::string key = t.code + "#missing";
        if (faultsShown_.emplace(key, true).second)
            faultNotice("Concepto " + t.code + ": no existe su tabla de tarifas IP" + t.code +
                        "; el concepto vale 0.");
    }
    for (const RateRow& row : t.rows) {
        // An empty last year never holds: nothing is at or below "" but "".
        bool inYear = year >= row.vigenciad && year <= row.vigenciah && !row.vigenciah.empty();
        // The years are compared as text, which works for years of equal length: "2015" lies
        // between "2010" and "2019".
        if (!inYear) {
            // Publishing the running amount on skipped rows too replaces an earlier value of this
            // concept, so a condition further down reads this evaluation and not the last one.
            if (!rule_.publishInYearOnly) scope_.publishConcept(t.slot, res.amount);
            continue;
        }
        anyInYear = true;
        bool holds = true;
        if (!row.condicion.empty()) {
            if (!row.cond) {
                fault(t, row, "la condición no se puede leer", row.condError);
                holds = false;
            } else {
                try {
                    // Evaluation is not a const operation on an expression, while the rows are
                    // handed round as const; hence the cast.
                    holds = const_cast<expr::Expression&>(*row.cond).evaluateLogical(env);
                } catch (const std::exception& e) {
                    fault(t, row, "la condición no se puede evaluar", e.what());
                    holds = false;
                }
            }
        }
        if (holds) {
            double r = 0;
            auto* baseExpr = row.baseExpr ? &const_cast<expr::Expression&>(*row.baseExpr) : nullptr;
            bool ok = false;
            // A percentage takes precedence over valor. It is used as a plain factor, not divided
            // by 100: a base of 10,000,000 with 0.008 gives 80,000 before rounding. A base text in
            // the row replaces the base passed in.
            if (row.porcentaje != 0) {
                if (row.base.empty()) {
                    r = xbase::roundHalfAway(base * row.porcentaje, liqRedondeo_);
                } else if (baseExpr) {
                    double b = evalNumber(*baseExpr, ok);
                    r = ok ? xbase::roundHalfAway(b * row.porcentaje, liqRedondeo_) : 0;
                }
            } else if (row.valor != 0) {
                // A fixed amount is taken as stored, without rounding.
                r = row.valor;
            } else if (rule_.zeroPercent != ConceptRule::ZeroPercent::ValorOnly && baseExpr) {
                // A "FUNCION" base calls a registered procedure; whatever it gives that is not a
                // number counts as 0, as any other base does.
                r = evalNumber(*baseExpr, ok);
            }
            // The hook runs before the cap, so the cap tests the amount the hook returned. Its
            // answers 0 and -1 both leave r unchanged.
            if (isImpre && rule_.impreHook && r != 0 && valorImpre) {
                double h = valorImpre(account, t.code, row.vigenciad, r);
                if (h != -1 && h != 0) r = h;
            }
            if (isImpre && rule_.cap) {
                const Value* ex = scope_.variables().get(published_->excepcion);
                const Value* aa = scope_.variables().get(published_->impreaa);
                double x = aa && aa->isNumeric() ? aa->num() : 0;
                // With 100,000 for the previous year, a calculated 250,000 reaches the limit of
                // 200,000 and is cut to it. An x of 0 means there is no earlier bill to compare
                // with, so nothing is cut.
                if (ex && ex->isLogical() && ex->logical() && x != 0 && r >= 2 * x) {
                    if (capNotice)
                        capNotice("El valor calculado del Impuesto Predial " + capAmount(r) +
                                  " excede del doble de la vigencia anterior " + capAmount(2 * x) +
                                  " ");
                    r = 2 * x;
                }
            }
            // A later row that holds overwrites this, and a result of 0 counts as applied as well,
            // so it sets the line to 0.
            res.amount = r;
            res.applied = true;
        }
        scope_.publishConcept(t.slot, res.amount);
    }
    // Needed for a table without rows, where the loop published nothing. Under publishInYearOnly
    // such a table, or one with no row for the year, leaves the concept's earlier value standing.
    if (!rule_.publishInYearOnly || anyInYear) scope_.publishConcept(t.slot, res.amount);
    return res;
}

void Liquidator::liquidate(std::vector<LiquidationLine>& lines, std::string_view year,
                           double avaluo, std::string_view account) {
    // The amounts are worked out apart and written back afterwards, so the evaluation sees the
    // lines unchanged.
    std::vector<double> amounts;
    liquidate(lines, amounts, year, avaluo, account);
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].contribuye = amounts[i];
        lines[i].marcar = lines[i].actividad.find('=') != std::string::npos;
    }
}

// Lines are evaluated in the order given, and a label line can read just the concepts already
// evaluated above it.
void Liquidator::liquidate(const std::vector<LiquidationLine>& lines, std::vector<double>& amounts,
                           std::string_view year, double avaluo, std::string_view account) {
    // Comes before the zero test, so even a property without value does not keep the concept
    // values of the last liquidation.
    scope_.releaseConcepts();
    amounts.assign(lines.size(), 0.0);
    if (avaluo == 0) return;
    auto& labels = published_->labels;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        // The stored amount is the starting point and survives on a concept line where no rate row
        // applied.
        amounts[i] = l.contribuye;
        if (!l.codcon().empty()) {
            ConceptResult r = valConcepto(rateTable(l.codcon()), year, avaluo, account);
            if (r.applied) amounts[i] = r.amount;
            continue;
        }
        // A line without a concept code is a formula over the values published so far; its result
        // replaces the stored amount, and a formula that fails gives 0.
        std::string formula = labelFormula(l.actividad);
        auto it = labels.find(formula);
        if (it == labels.end()) {
            expr::Expression e;
            try {
                e = expr::Expression::compile(formula);
            } catch (const std::exception&) {
            }
            it = labels.emplace(formula, std::move(e)).first;
        }
        bool ok = false;
        amounts[i] = it->second.valid() ? evalNumber(it->second, ok) : 0;
    }
}

// Sums by bill number in one pass, because which bill is the last is known only at the end of the
// scan.
double previousImpre(xbase::Table& ledger, std::string_view account, int year) {
    namespace L = templates::IPTRAIDC;
    int ft = ledger.fieldIndex(L::tipo.name), fc = ledger.fieldIndex(L::codcon.name),
        fa = ledger.fieldIndex(L::apu_dir.name), fp = ledger.fieldIndex(L::prdopago.name),
        fn = ledger.fieldIndex(L::numero.name), fm = ledger.fieldIndex(L::monto.name);
    // Without these fields the bill cannot be picked out, so the answer is the same 0 as for no
    // bill, which leaves the cap off.
    if (ft < 0 || fc < 0 || fa < 0 || fp < 0 || fm < 0) return 0;
    std::string acc = trimmed(account);
    std::map<std::string, xbase::AmountSum> sums;
    std::optional<std::string> last;
    ledger.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        if (trimmed(trimmedAt(r, ft)) != "FC" || trimmed(trimmedAt(r, fc)) != kImpre ||
            trimmed(trimmedAt(r, fa)) != acc || static_cast<int>(numberAt(r, fp)) != year - 1)
            return true;
        std::string numero = trimmed(trimmedAt(r, fn));
        sums[numero].add(numberAt(r, fm));
        // Last means last in stored order, not the highest number: rows 10 with 500, 12 with 300
        // and 10 with 200 choose bill 10 and give 700.
        last = numero;
        return true;
    });
    return last ? sums[*last].value() : 0;
}

bool underCap(std::string_view aux1) {
    // The match is exact in case and position: "EXCEPCION 5" passes, while a leading blank or
    // small letters do not. A text shorter than nine characters is simply unequal.
    return aux1.substr(0, 9) == "EXCEPCION";
}

std::string capAmount(double v) {
    return xbase::formatAmount(v, 2);
}

}  // namespace liquidation
