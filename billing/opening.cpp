#include "billing/opening.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "liquidation/liquidation.h"
#include "platform/folders.h"
#include "posting/ledger_row.h"
#include "posting/numbering.h"
#include "shell/funciones.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/field.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace billing {

using ::liquidation::Caller;
using ::liquidation::ConceptResult;
using ::liquidation::LiquidationLine;
using ::liquidation::Liquidator;
using ::liquidation::RateTable;
using ::liquidation::readLiquidationLines;
using ::posting::confirmNumbers;
using ::posting::ipNumber;
using ::posting::ipValue;
using ::posting::isIpNumber;
using ::posting::nextNumber;
using ::posting::NumberingLock;
using ::posting::NumberPair;
using ::posting::proposeNumbers;
using ::posting::scanOf;

namespace fs = std::filesystem;
using templates::trimmed;
using xbase::Table;
using xbase::Value;

namespace {

// The import's two stop messages carry this title, spelled so.
const std::string kImportTitle = "Impuesto predial";

std::string textOf(const Value& v) {
    if (v.isCharacter()) return trimmed(v.str());
    if (v.isNumeric()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v.num());
        return buf;
    }
    return {};
}
std::string textAt(const xbase::RecordRef& r, int field) {
    return field < 0 ? std::string() : textOf(r.value(field));
}
double numberAt(const xbase::RecordRef& r, int field) {
    if (field < 0) return 0;
    Value v = r.value(field);
    return v.isNumeric() ? v.num() : 0;
}
bool logicalAt(const xbase::RecordRef& r, int field) {
    if (field < 0) return false;
    Value v = r.value(field);
    return v.isLogical() && v.logical();
}

// A tax year as the tables hold it: the number of a text (VAL), kept only when it can date a
// charge.
std::optional<int> yearOf(const Value& v) {
    double y = 0;
    if (v.isNumeric())
        y = v.num();
    else if (v.isCharacter())
        y = std::atof(trimmed(v.str()).c_str());
    else
        return std::nullopt;
    int year = static_cast<int>(y);
    if (year < 1900 || year > 2999) return std::nullopt;
    return year;
}

std::string accountYearKey(const std::string& account, int year) {
    return account + '\x01' + std::to_string(year);
}

void stop(shell::Program& program, const std::string& text,
          const std::string& title = shell::kTitle) {
    program.ui().message({text, title, shell::Icon::Stop});
}

// The code to register map: cadastral code (trimmed) to account (trimmed), the first property
// of each code.
std::unordered_map<std::string, std::string> accountsByCode(Table& ipmae) {
    namespace M = templates::IPMAE;
    int fc = ipmae.fieldIndex(M::codpre.name), fa = ipmae.fieldIndex(M::cuentapre.name);
    std::unordered_map<std::string, std::string> out;
    ipmae.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted()) out.emplace(textAt(r, fc), textAt(r, fa));
        return true;
    });
    return out;
}

// The (account, year) of every visible row of a table with those two fields.
std::unordered_set<std::string> accountYears(Table& t, std::string_view accountField,
                                             std::string_view yearField) {
    int fa = t.fieldIndex(accountField), fy = t.fieldIndex(yearField);
    std::unordered_set<std::string> out;
    t.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted())
            out.insert(accountYearKey(textAt(r, fa), static_cast<int>(numberAt(r, fy))));
        return true;
    });
    return out;
}

struct Pair {
    int year = 0;
    uint32_t property = 0;  // IPMAE record
    uint32_t value = 0;     // IPAVALUO record
    double avaluo = 0;
    std::string account;
};

}  // namespace

// -- the import ---------------------------------------------------------------------------------

namespace {

// A row of IPSALDOS as the import reads it: the account of its cadastral code (empty when no
// property has it), its year as stored, its assessed value.
struct Saldo {
    std::string account;
    Value ano;
    double avaluo = 0;
};

// The rows of IPSALDOS, their accounts written into the file itself (the field added when
// missing); nothing, with `sum.end` and the message, when the file cannot be used. IPMAE is
// opened into `ipmae` once the file is known to be usable.
std::optional<std::vector<Saldo>> readSaldos(shell::Program& program, std::unique_ptr<Table>& ipmae,
                                             ImportSummary& sum) {
    const fs::path data = program.dataFolder();
    auto saldosPath = platform::findInFolder(data, "IPSALDOS.DBF");
    if (!saldosPath) {
        stop(program, "El archivo IPSALDOS no existe", kImportTitle);
        sum.end = ImportSummary::End::NoFile;
        return std::nullopt;
    }
    std::unique_ptr<Table> saldos;
    try {
        saldos = Table::open(*saldosPath, xbase::OpenMode::Exclusive);
    } catch (const xbase::Error& e) {
        stop(program, "No se pudo abrir el archivo IPSALDOS para uso exclusivo (" +
                          std::string(e.what()) +
                          "). Ciérrelo en las demás estaciones y corra de nuevo el proceso.");
        sum.end = ImportSummary::End::Failed;
        return std::nullopt;
    }
    for (const char* f : {"predio", "ano", "avaluo"})
        if (!saldos->hasField(f)) {
            stop(program, "El archivo IPSALDOS no tiene el campo " + std::string(f) + ".");
            sum.end = ImportSummary::End::Failed;
            return std::nullopt;
        }
    if (!saldos->hasField("cuentapre")) saldos->addFields({xbase::makeField("cuentapre", 'C', 5)});
    ipmae = templates::openTable(data, templates::IPMAE::kTable);
    std::vector<Saldo> rows;
    auto byCode = accountsByCode(*ipmae);
    int fp = saldos->fieldIndex("predio"), fy = saldos->fieldIndex("ano"),
        fv = saldos->fieldIndex("avaluo"), fa = saldos->fieldIndex("cuentapre");
    std::vector<std::pair<uint32_t, std::string>> fill;
    saldos->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        auto it = byCode.find(textAt(r, fp));
        Saldo s;
        if (it != byCode.end()) s.account = it->second;
        s.ano = r.value(fy);
        s.avaluo = numberAt(r, fv);
        if (textAt(r, fa) != s.account) fill.emplace_back(r.recno(), s.account);
        rows.push_back(std::move(s));
        return true;
    });
    xbase::Transaction txn;
    txn.add(*saldos);
    for (const auto& [recno, account] : fill) saldos->put(recno, fa, Value(account));
    txn.commit();
    return rows;
}

// How many property-years the import will bill, read before anything is written: the distinct
// account and year of every active property's assessed values, those IPSALDOS brings included,
// that the ledger has no row of yet.
size_t billableYears(shell::Program& program) {
    namespace A = templates::IPAVALUO;
    namespace M = templates::IPMAE;
    namespace L = templates::IPTRAIDC;
    const fs::path data = program.dataFolder();
    auto ipmae = templates::openTable(data, M::kTable);
    std::unordered_set<std::string> active;
    int fa = ipmae->fieldIndex(M::cuentapre.name), fact = ipmae->fieldIndex(M::activo.name);
    ipmae->scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && logicalAt(r, fact)) active.insert(textAt(r, fa));
        return true;
    });
    active.erase(std::string());
    std::unordered_set<std::string> keys;
    {
        auto ipavaluo = templates::openTable(data, A::kTable);
        int va = ipavaluo->fieldIndex(A::cuentapre.name),
            vy = ipavaluo->fieldIndex(A::periodo.name);
        ipavaluo->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted() && active.count(textAt(r, va)))
                keys.insert(accountYearKey(textAt(r, va), static_cast<int>(numberAt(r, vy))));
            return true;
        });
    }
    if (auto path = platform::findInFolder(data, "IPSALDOS.DBF")) {
        try {
            auto saldos = Table::open(*path);
            if (saldos->hasField("predio") && saldos->hasField("ano")) {
                auto byCode = accountsByCode(*ipmae);
                int fp = saldos->fieldIndex("predio"), fy = saldos->fieldIndex("ano");
                saldos->scan([&](const xbase::RecordRef& r) {
                    if (r.deleted()) return true;
                    auto it = byCode.find(textAt(r, fp));
                    auto year = yearOf(r.value(fy));
                    if (it != byCode.end() && year && active.count(it->second))
                        keys.insert(accountYearKey(it->second, *year));
                    return true;
                });
            }
        } catch (const xbase::Error&) {
            // The import itself tells what is wrong with the file once it is confirmed.
        }
    }
    if (!keys.empty()) {
        auto ledger = templates::openTable(data, L::kTable);
        for (const std::string& k : accountYears(*ledger, L::apu_dir.name, L::prdopago.name))
            keys.erase(k);
    }
    return keys.size();
}

// The assessed values of the rows, one per account and year, in one transaction.
void storeAvaluos(Table& ipavaluo, const std::vector<Saldo>& rows, ImportSummary& sum) {
    namespace A = templates::IPAVALUO;
    auto stored = accountYears(ipavaluo, A::cuentapre.name, A::periodo.name);
    int fa = ipavaluo.fieldIndex(A::cuentapre.name), fy = ipavaluo.fieldIndex(A::periodo.name),
        fv = ipavaluo.fieldIndex(A::avaluo.name);
    xbase::Transaction txn;
    txn.add(ipavaluo);
    std::vector<Value> v(static_cast<size_t>(ipavaluo.fieldCount()));
    for (const auto& s : rows) {
        auto year = yearOf(s.ano);
        if (!year) {
            ++sum.badYears;
            continue;
        }
        if (!stored.insert(accountYearKey(s.account, *year)).second) {
            ++sum.avaluosSkipped;
            continue;
        }
        v[static_cast<size_t>(fa)] = Value(s.account);
        v[static_cast<size_t>(fy)] = Value(static_cast<double>(*year));
        v[static_cast<size_t>(fv)] = Value(s.avaluo);
        ipavaluo.append(v);
        ++sum.avaluosStored;
    }
    txn.commit();
}

// The pairs: every active property with each of its assessed values, by year.
std::vector<Pair> activePairs(Table& ipmae, Table& ipavaluo) {
    namespace A = templates::IPAVALUO;
    namespace M = templates::IPMAE;
    std::vector<Pair> pairs;
    int fa = ipmae.fieldIndex(M::cuentapre.name), fact = ipmae.fieldIndex(M::activo.name);
    std::unordered_map<std::string, std::vector<uint32_t>> active;
    ipmae.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && logicalAt(r, fact)) {
            std::string account = textAt(r, fa);
            if (!account.empty()) active[account].push_back(r.recno());
        }
        return true;
    });
    int va = ipavaluo.fieldIndex(A::cuentapre.name), vy = ipavaluo.fieldIndex(A::periodo.name),
        vv = ipavaluo.fieldIndex(A::avaluo.name);
    ipavaluo.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string account = textAt(r, va);
        auto it = active.find(account);
        if (it == active.end()) return true;
        for (uint32_t p : it->second)
            pairs.push_back(
                {static_cast<int>(numberAt(r, vy)), p, r.recno(), numberAt(r, vv), account});
        return true;
    });
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.year != b.year) return a.year < b.year;
        if (a.property != b.property) return a.property < b.property;
        return a.value < b.value;
    });
    return pairs;
}

// The charges of the pairs, a batch of pairs a transaction. A property and year that has a
// ledger row of that year already is left out. The numbers go on from the confirmed pair.
class ImportCharges {
  public:
    ImportCharges(shell::Program& program, Table& ledger, Table& ipmae,
                  const std::vector<LiquidationLine>& lines, const NumberPair& numbers)
        : program_(program),
          ledger_(ledger),
          ipmae_(ipmae),
          liq_(program, Caller::OpeningImport),
          writer_(ledger),
          nb_(numbers.bill),
          nv_(numbers.voucher) {
        namespace L = templates::IPTRAIDC;
        charged_ = accountYears(ledger, L::apu_dir.name, L::prdopago.name);
        liq_.beginRun();
        periodoSlot_ = liq_.scope().variables().slot("XPERIODO");
        for (const auto& l : lines)
            if (!l.codcon().empty()) coded_.push_back({&l, &liq_.rateTable(l.codcon())});
    }

    // Every pair, batch by batch, until the numbers are used up or a batch fails (`failure`).
    size_t run(const std::vector<Pair>& pairs, size_t perCommit, ImportSummary& sum) {
        auto progress = program_.ui().progress("Traer Saldos", static_cast<int>(pairs.size()));
        size_t at = 0;
        while (at < pairs.size() && !exhausted) {
            try {
                at = batch(pairs, at, std::min(pairs.size(), at + perCommit), sum);
            } catch (const std::exception& e) {
                failure = e.what();
                break;
            }
            if (progress)
                progress->step(static_cast<int>(at), "Predios y años: " + std::to_string(at));
        }
        return at;
    }

    std::optional<std::string> exhausted;
    std::string failure;

  private:
    // Pairs [at, end) in one transaction; where the next batch begins.
    size_t batch(const std::vector<Pair>& pairs, size_t at, size_t end, ImportSummary& sum) {
        xbase::Transaction txn;
        txn.add(ledger_);
        size_t billed = 0, rows = 0;
        std::set<int> years;
        std::string first, last;
        size_t i = at;
        for (; i < end; ++i) {
            const Pair& p = pairs[i];
            std::string key = accountYearKey(p.account, p.year);
            if (charged_.count(key)) {
                ++sum.pairsSkipped;
                continue;
            }
            if (exhausted) break;
            rows += charge(p);
            charged_.insert(key);
            years.insert(p.year);
            ++billed;
            if (first.empty()) first = nb_;
            last = nb_;
            try {
                nb_ = nextNumber(nb_);
                nv_ = nextNumber(nv_);
            } catch (const shell::NumberingExhausted& e) {
                exhausted = e.what();
            }
        }
        txn.commit();
        sum.pairsBilled += billed;
        sum.rows += rows;
        sum.years.insert(years.begin(), years.end());
        if (sum.firstBill.empty()) sum.firstBill = first;
        if (!last.empty()) sum.lastBill = last;
        return i;
    }

    // One pair's charge rows under the current numbers; how many.
    size_t charge(const Pair& p) {
        liq_.beginProperty(ipmae_, p.property);
        liq_.setAvaluo(p.avaluo);
        liq_.scope().variables().set(periodoSlot_, Value(static_cast<double>(p.year)));
        std::string year = std::to_string(p.year);
        posting::BillDocument doc;
        doc.apu_dir = p.account;
        doc.numero = nb_;
        doc.comproba = nv_;
        doc.prdopago = p.year;
        doc.hora = posting::horaText(program_.now());
        size_t rows = 0;
        for (const auto& c : coded_) {
            ConceptResult r = liq_.valConcepto(*c.table, year, p.avaluo, p.account);
            if (r.amount <= 0) continue;
            writer_.append(posting::openingImportRow(c.line->line, doc, r.amount));
            ++rows;
        }
        return rows;
    }

    struct Coded {
        const LiquidationLine* line;
        const RateTable* table;
    };
    shell::Program& program_;
    Table& ledger_;
    Table& ipmae_;
    Liquidator liq_;
    posting::LedgerWriter writer_;
    std::unordered_set<std::string> charged_;
    std::vector<Coded> coded_;
    int periodoSlot_ = -1;
    std::string nb_, nv_;
};

// How the import ended, told the user.
void endImport(shell::Program& program, const ImportCharges& charges, bool allCharged,
               ImportSummary& sum) {
    if (!charges.failure.empty()) {
        sum.end = ImportSummary::End::Failed;
        stop(program, "Traer Saldos se detuvo: " + charges.failure +
                          "\nQuedaron cargados los saldos de " + std::to_string(sum.pairsBilled) +
                          " predios y años. Al correr de nuevo el proceso se cargan los que "
                          "faltan, sin cobrar dos veces los ya cargados.");
        return;
    }
    if (charges.exhausted && !allCharged) {
        sum.end = ImportSummary::End::NumberingNo;
        stop(program, *charges.exhausted + "\nQuedaron cargados los saldos de " +
                          std::to_string(sum.pairsBilled) + " predios y años.");
        return;
    }
    sum.end = ImportSummary::End::Done;
    std::string text = importSummaryText(sum);
    if (sum.badYears)
        text += "\n" + std::to_string(sum.badYears) +
                " filas de IPSALDOS no tienen un año válido en el campo ano; no se cargaron sus "
                "avalúos.";
    program.ui().inform(text, shell::kTitle,
                        sum.badYears ? shell::Icon::Exclamation : shell::Icon::Information);
}

}  // namespace

std::string importQuestion(size_t billable) {
    return "Esta seguro de ejecutar el proceso Traer Saldos\nPredios y años que se facturarán: " +
           std::to_string(billable) +
           " (cada avalúo sin facturar de cada predio activo, con los de IPSALDOS)";
}

std::string importSummaryText(const ImportSummary& sum) {
    std::string text = "Traer Saldos terminó.\nFacturas: " + std::to_string(sum.pairsBilled);
    if (sum.pairsBilled > 0) text += " (" + sum.firstBill + " a " + sum.lastBill + ")";
    text += "\nFilas del libro: " + std::to_string(sum.rows) + "\nAños: ";
    if (sum.years.empty()) return text + "ninguno";
    std::string list;
    for (int y : sum.years) list += (list.empty() ? "" : ", ") + std::to_string(y);
    return text + list;
}

ImportSummary traerSaldos(shell::Program& program, const ImportOptions& options) {
    ImportSummary sum;
    const fs::path data = program.dataFolder();
    size_t billable = 0;
    try {
        billable = billableYears(program);
    } catch (const std::exception& e) {
        stop(program, e.what());
        sum.end = ImportSummary::End::Failed;
        return sum;
    }
    if (program.ui().message({importQuestion(billable), shell::kTitle, shell::Icon::Question,
                              shell::Buttons::YesNo, shell::Answer::Yes}) != shell::Answer::Yes)
        return sum;
    std::vector<LiquidationLine> lines;
    {
        auto ipmlqprv = templates::openTable(data, templates::IPMLQPRV::kTable);
        lines = readLiquidationLines(*ipmlqprv);
    }
    if (lines.empty()) {
        stop(program,
             "No se ha parametrizado la tabla de liquidación privada \nantes de correr este "
             "proceso deben estar definidos \nlos conceptos a liquidar",
             kImportTitle);
        sum.end = ImportSummary::End::NoLines;
        return sum;
    }
    std::unique_ptr<Table> ipmae;
    auto rows = readSaldos(program, ipmae, sum);
    if (!rows) return sum;
    sum.saldos = rows->size();
    for (const auto& s : *rows) sum.unknownCodes += s.account.empty();

    // The numbers, asked without the lock, then confirmed under it; the lock stays until the
    // last row is written.
    auto proposal = proposeNumbers(program, scanOf(program));
    if (!proposal) {
        sum.end = ImportSummary::End::NumberingNo;
        return sum;
    }
    NumberingLock lock(data);
    auto ledger = templates::openTable(data, templates::IPTRAIDC::kTable);
    NumberPair numbers;
    try {
        numbers = confirmNumbers(lock, *ledger, *proposal);
    } catch (const shell::NumberingExhausted& e) {
        stop(program, e.what());
        sum.end = ImportSummary::End::NumberingNo;
        return sum;
    }
    std::vector<Pair> pairs;
    {
        auto ipavaluo = templates::openTable(data, templates::IPAVALUO::kTable);
        storeAvaluos(*ipavaluo, *rows, sum);
        rows.reset();
        pairs = activePairs(*ipmae, *ipavaluo);
    }
    sum.pairs = pairs.size();
    ImportCharges charges(program, *ledger, *ipmae, lines, numbers);
    const size_t at = charges.run(pairs, std::max<size_t>(1, options.pairsPerCommit), sum);
    ledger->flush();
    lock.release();
    endImport(program, charges, at >= pairs.size(), sum);
    return sum;
}

// -- the capture --------------------------------------------------------------------------------

namespace {

struct TrasalFields {
    int prdopago, codpre, avaluo, codcon, numero, monto;
    explicit TrasalFields(Table& t)
        : prdopago(t.fieldIndex("prdopago")),
          codpre(t.fieldIndex("codpre")),
          avaluo(t.fieldIndex("avaluo")),
          codcon(t.fieldIndex("codcon")),
          numero(t.fieldIndex("numero")),
          monto(t.fieldIndex("monto")) {}
};

std::vector<CapturedBalance> readStored(Table& t) {
    TrasalFields f(t);
    std::vector<CapturedBalance> out;
    t.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        CapturedBalance b;
        b.prdopago = static_cast<int>(numberAt(r, f.prdopago));
        b.codpre = textAt(r, f.codpre);
        b.avaluo = numberAt(r, f.avaluo);
        b.codcon = textAt(r, f.codcon);
        b.numero = textAt(r, f.numero);
        b.monto = numberAt(r, f.monto);
        out.push_back(std::move(b));
        return true;
    });
    return out;
}

std::vector<Value> valuesOf(Table& t, const TrasalFields& f, const CapturedBalance& b) {
    std::vector<Value> v(static_cast<size_t>(t.fieldCount()));
    auto set = [&](int field, Value value) {
        if (field >= 0) v[static_cast<size_t>(field)] = std::move(value);
    };
    set(f.prdopago, Value(static_cast<double>(b.prdopago)));
    set(f.codpre, Value(b.codpre));
    set(f.avaluo, Value(b.avaluo));
    set(f.codcon, Value(b.codcon));
    set(f.numero, Value(b.numero));
    set(f.monto, Value(b.monto));
    return v;
}

std::string describe(const CapturedBalance& b) {
    return "Año " + std::to_string(b.prdopago) + ", predio " + b.codpre + ", concepto " + b.codcon +
           ", número " + b.numero;
}

}  // namespace

BalanceCapture::BalanceCapture(shell::Program& program) : program_(program) {}

void BalanceCapture::load() {
    auto t = templates::openTable(program_.dataFolder(), templates::IPTRASAL::kTable);
    rows_ = readStored(*t);
}

size_t BalanceCapture::append() {
    rows_.emplace_back();
    return rows_.size() - 1;
}

void BalanceCapture::remove(size_t row) {
    if (row < rows_.size()) rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
}

std::string BalanceCapture::proposeNumber(size_t row) {
    if (row >= rows_.size()) return {};
    std::string highest;
    int highestIp = 0;
    bool any = false;
    int y = 0;
    std::string p;
    for (const auto& r : rows_) {
        std::string n = trimmed(r.numero);
        if (!n.empty()) {
            any = true;
            highest = std::max(highest, n);
            if (isIpNumber(n)) highestIp = std::max(highestIp, ipValue(n));
        }
        y = std::max(y, r.prdopago);
    }
    if (!any) {
        rows_[row].numero = ipNumber(1);
        return rows_[row].numero;
    }
    for (const auto& r : rows_)
        if (r.prdopago == y) p = std::max(p, trimmed(r.codpre));
    int both = 0;
    for (const auto& r : rows_) both += r.prdopago == y && trimmed(r.codpre) == p;
    if (both > 1) return highest;
    return highestIp < 999999 ? ipNumber(highestIp + 1) : std::string();
}

bool BalanceCapture::guardar() {
    size_t line = 0;
    try {
        auto t = templates::openTable(program_.dataFolder(), templates::IPTRASAL::kTable);
        if (!t->lockTable())
            throw xbase::Error(xbase::ErrorCode::Locked,
                               "IPTRASAL está bloqueada por otra estación");
        TrasalFields f(*t);
        {
            xbase::Transaction txn;
            txn.add(*t);
            // Stored rows are overwritten in place (deleted ones reused), the rest marked deleted,
            // and what is left of the grid appended: the file does not grow with every save.
            uint32_t n = t->recordCount();
            size_t i = 0;
            for (uint32_t r = 1; r <= n; ++r) {
                if (i < rows_.size()) {
                    line = i + 1;
                    t->putRow(r, valuesOf(*t, f, rows_[i++]));
                    if (t->isDeleted(r)) t->setDeleted(r, false);
                } else if (!t->isDeleted(r)) {
                    t->setDeleted(r, true);
                }
            }
            for (; i < rows_.size(); ++i) {
                line = i + 1;
                t->append(valuesOf(*t, f, rows_[i]));
            }
            line = 0;
            txn.commit();
        }
        t->unlockTable();
        return true;
    } catch (const std::exception& e) {
        int code = 0;
        if (auto* x = dynamic_cast<const xbase::Error*>(&e)) code = static_cast<int>(x->code()) + 1;
        program_.ui().message({"Error Nº: " + std::to_string(code) +
                                   " Linea: " + std::to_string(line) + " Mensage: " + e.what() +
                                   "\nNo se pudo guardar ",
                               std::string("Error"), shell::Icon::Information});
        return false;
    }
}

namespace {

// What "Procesar" looks a stored row up in.
struct CaptureLookups {
    std::map<std::string, std::string> cxcvan;            // concept -> receivable of earlier years
    std::map<std::string, std::string> descripcio;        // concept -> its description
    std::unordered_map<std::string, std::string> byCode;  // cadastral code -> account
};

CaptureLookups readLookups(const fs::path& data) {
    CaptureLookups k;
    // The receivable account of earlier years of each concept: its first line in stored order.
    {
        auto ipmlqprv = templates::openTable(data, templates::IPMLQPRV::kTable);
        auto lines = readLiquidationLines(*ipmlqprv, false);
        std::sort(lines.begin(), lines.end(),
                  [](const auto& a, const auto& b) { return a.recno < b.recno; });
        for (const auto& l : lines)
            if (!l.codcon().empty()) k.cxcvan.emplace(l.codcon(), trimmed(l.line.cxcvan));
    }
    {
        namespace C = templates::IPCONCEP;
        auto ipconcep = templates::openTable(data, templates::IPCONCEP::kTable);
        int fc = ipconcep->fieldIndex(C::codcon.name),
            fd = ipconcep->fieldIndex(C::descripcio.name);
        ipconcep->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted()) k.descripcio.emplace(textAt(r, fc), textAt(r, fd));
            return true;
        });
    }
    auto ipmae = templates::openTable(data, templates::IPMAE::kTable);
    k.byCode = accountsByCode(*ipmae);
    return k;
}

// Account, year, concept and number of every visible ledger row, as one key each.
std::set<std::string> ledgerKeys(Table& ledger) {
    namespace L = templates::IPTRAIDC;
    std::set<std::string> keys;
    int fa = ledger.fieldIndex(L::apu_dir.name), fy = ledger.fieldIndex(L::prdopago.name),
        fc = ledger.fieldIndex(L::codcon.name), fn = ledger.fieldIndex(L::numero.name);
    ledger.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted())
            keys.insert(accountYearKey(textAt(r, fa), static_cast<int>(numberAt(r, fy))) + '\x01' +
                        textAt(r, fc) + '\x01' + textAt(r, fn));
        return true;
    });
    return keys;
}

// Why a stored row cannot be processed; empty when it can.
std::string refusalOf(const CapturedBalance& b, const CaptureLookups& k) {
    const std::string codcon = trimmed(b.codcon);
    auto acc = k.byCode.find(trimmed(b.codpre));
    auto cta = k.cxcvan.find(codcon);
    auto desc = k.descripcio.find(codcon);
    if (b.prdopago < 1900 || b.prdopago > 2999) return "el año no es válido";
    if (acc == k.byCode.end() || acc->second.empty()) return "el predio no está en el registro";
    if (cta == k.cxcvan.end()) return "el concepto no tiene renglón en la tabla de liquidación";
    if (cta->second.empty())
        return "el renglón del concepto no tiene cuenta por cobrar de vigencias anteriores";
    if (desc == k.descripcio.end() || desc->second.empty())
        return "el concepto no está en la tabla de conceptos";
    return {};
}

// The summary's notices: the rows left out and those already in the ledger, then the end.
void tellProcessed(shell::Ui& ui, const ProcessSummary& sum) {
    if (!sum.skipped.empty() || sum.already) {
        std::string text;
        if (!sum.skipped.empty()) {
            text = "No se subieron " + std::to_string(sum.skipped.size()) + " filas:";
            for (const auto& s : sum.skipped) text += "\n" + s;
        }
        if (sum.already) {
            if (!text.empty()) text += "\n";
            text += std::to_string(sum.already) +
                    " filas ya estaban en la cartera con su año, concepto y número; no se "
                    "subieron de nuevo.";
        }
        ui.inform(text, shell::kTitle, shell::Icon::Exclamation);
    }
    ui.inform("Proceso de Subir los Saldos Realizado con Exito", shell::kTitle,
              shell::Icon::Exclamation);
}

}  // namespace

ProcessSummary BalanceCapture::procesar() {
    ProcessSummary sum;
    const fs::path data = program_.dataFolder();
    try {
        std::vector<CapturedBalance> stored;
        {
            auto t = templates::openTable(data, templates::IPTRASAL::kTable);
            stored = readStored(*t);
        }
        const CaptureLookups k = readLookups(data);
        auto ledger = templates::openTable(data, templates::IPTRAIDC::kTable);
        auto ipavaluo = templates::openTable(data, templates::IPAVALUO::kTable);
        // What the ledger and the assessed values held before this run.
        const std::set<std::string> inLedger = ledgerKeys(*ledger);
        namespace A = templates::IPAVALUO;
        auto valued = accountYears(*ipavaluo, A::cuentapre.name, A::periodo.name);
        int va = ipavaluo->fieldIndex(A::cuentapre.name),
            vy = ipavaluo->fieldIndex(A::periodo.name), vv = ipavaluo->fieldIndex(A::avaluo.name);

        xbase::Transaction txn;
        txn.add(*ledger);
        txn.add(*ipavaluo);
        posting::LedgerWriter writer(*ledger);
        const std::string hora = posting::horaText(program_.now());
        std::optional<std::pair<std::string, int>> previous;
        std::vector<Value> v(static_cast<size_t>(ipavaluo->fieldCount()));
        for (const auto& b : stored) {
            if (std::string why = refusalOf(b, k); !why.empty()) {
                sum.skipped.push_back(describe(b) + ": " + why);
                continue;
            }
            const std::string codcon = trimmed(b.codcon);
            const std::string& account = k.byCode.find(trimmed(b.codpre))->second;
            std::string key = accountYearKey(account, b.prdopago);
            if (inLedger.count(key + '\x01' + codcon + '\x01' + trimmed(b.numero))) {
                ++sum.already;
                continue;
            }
            writer.append(posting::openingCaptureRow(k.cxcvan.at(codcon), account, b.prdopago,
                                                     trimmed(b.numero), b.monto, codcon,
                                                     k.descripcio.at(codcon), hora));
            ++sum.written;
            bool changed =
                !previous || previous->first != account || previous->second != b.prdopago;
            previous = {account, b.prdopago};
            if (changed && !valued.count(key)) {
                v[static_cast<size_t>(va)] = Value(account);
                v[static_cast<size_t>(vy)] = Value(static_cast<double>(b.prdopago));
                v[static_cast<size_t>(vv)] = Value(b.avaluo);
                ipavaluo->append(v);
                ++sum.avaluos;
            }
        }
        txn.commit();
    } catch (const std::exception& e) {
        stop(program_, std::string("No se pudieron subir los saldos: ") + e.what() +
                           "\nNo se grabó ningún saldo.");
        return ProcessSummary{};
    }
    sum.done = true;
    tellProcessed(program_.ui(), sum);
    return sum;
}

}  // namespace billing
