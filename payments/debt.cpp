#include "payments/debt.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "liquidation/liquidation.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/ui.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace payments {

using templates::trimmed;
using templates::trimmedRight;
using xbase::Date;
using xbase::Value;

namespace {

const std::string kImpre = "IMPRE", kCorpo = "CORPO";

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A date's year and month; an empty or unreadable date reads as 0.
int yearOf(Date d) {
    return d.empty() ? 0 : d.year();
}
int monthOf(Date d) {
    return d.empty() ? 0 : d.month();
}

int64_t cents(double v) {
    return xbase::toUnits(v, 2);
}

double round(double v, int decimals) {
    return xbase::roundHalfAway(v, decimals);
}

// The year rows hold whole pesos, rounded as the table stores them.
double whole(double v) {
    return xbase::roundHalfAway(v, 0);
}

// The rate of a row of IPINTEAN, IPDESCAN or IPDIAAC with its concept list, upper-cased.
struct Rate {
    double rate = 0;
    std::string list;
};

struct MonthRates {
    double interest = 0, discount = 0;
    std::string list;
};

// A row of the account's ledger, as the liquidation reads it.
struct LedgerLine {
    uint32_t recno = 0;
    std::string codigo, tipo, numero, detalle, tipoComp, detallBan;
    std::string codcon;  // as stored: five characters, trailing blanks included
    Date emision, vence;
    int64_t monto = 0;  // cents
    double baseImp = 0;
    double interes = 0;
    bool interesEmpty = true;
    int prdopago = 0;
    liquidation::BudgetCodes cod, an;
    bool removed = false;
    bool negativeNote = false;  // a debit note of negative amount, dropped from the debt

    std::string code() const { return trimmed(codcon); }
    double amount() const { return xbase::fromUnits(monto, 2); }
};

bool contains(const std::string& list, const std::string& what) {
    return !what.empty() && list.find(what) != std::string::npos;
}

}  // namespace

// -- settings -----------------------------------------------------------------------------------

void DebtSettings::check() const {
    auto refuse = [](const char* what) {
        throw std::logic_error(std::string("DebtSettings: ") + what + " is not built");
    };
    if (reduction && (reduction->percent < 0 || reduction->percent > 100)) refuse("reduction");
}

// -- results ------------------------------------------------------------------------------------

const ConceptEntry* YearVector::find(const std::string& codcon) const {
    std::string c = trimmed(codcon);
    for (const auto& e : entries)
        if (e.codcon == c) return &e;
    return nullptr;
}

int Debt::column(const std::string& codcon) const {
    std::string c = trimmed(codcon);
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == c) return static_cast<int>(i);
    return -1;
}

const ConceptRow* Debt::conceptRow(int ano, std::optional<Date> vence) const {
    for (const auto& r : conceptRows)
        if (r.ano == ano && (!vence || r.vence == *vence)) return &r;
    return nullptr;
}

const YearSums* Debt::sumsOf(int ano) const {
    for (const auto& s : sums)
        if (s.ano == ano) return &s;
    return nullptr;
}

const YearVector* Debt::vector(int fila, int yr) const {
    for (const auto& v : vectors)
        if (v.fila == fila && v.year == yr) return &v;
    return nullptr;
}

const YearRow* Debt::year(int ano) const {
    std::string p = std::to_string(ano);
    for (const auto& y : years)
        if (y.periodo == p) return &y;
    return nullptr;
}

double Debt::total() const {
    xbase::AmountSum s(0);
    for (const auto& y : years) s.add(y.vlrliq + y.interes + y.descuen);
    return s.value();
}

// -- the engine ---------------------------------------------------------------------------------

struct DebtEngine::Impl {
    shell::Program& program;
    DebtSettings settings;

    // The run's fixed values.
    Date asOf;
    int asOfYear = 0, asOfMonth = 0;
    int workingYear = 0;
    bool byDays = true, fromEmission = false;
    int redondeo = 0;
    DebtSettings::Reduction reduction;
    bool surchargeAmount = false, surchargeInterest = false;
    bool corpoExcluded = false;
    Value fecFcAtStart;

    // The liquidation lines: every line in `renglon` order (the concepts charged at payment),
    // and the coded ones in stored order (the year vector).
    std::vector<liquidation::LiquidationLine> lines;
    std::vector<const liquidation::LiquidationLine*> coded;
    std::vector<std::string> columns, captions;
    struct Concept {
        bool atPayment = false;
    };
    std::unordered_map<std::string, Concept> concepts;  // IPCONCEP by trimmed code
    std::unordered_map<std::string, int> priority;      // IPPRRIDA
    bool priorities = false;
    std::unordered_map<std::string, Rate> intean, descan;
    std::unordered_map<int, MonthRates> diaac;
    struct Sobta {
        bool exists = false;
        std::string from, to;
        double rate = 0;
    } sobta;
    std::string auxconcep;
    std::vector<ConceptEntry> blank;  // the year vector before a year fills it (ARRTRAIDC2)
    std::vector<ConceptEntry> blankEntries() const;

    std::unique_ptr<xbase::Table> ledger, avaluos, ipmae;
    xbase::Order* ledgerTag = nullptr;
    xbase::Order* avaluoTag = nullptr;
    xbase::Order* ipmaeTag = nullptr;
    int fl[32] = {};  // ledger field positions
    int avCuenta = -1, avPeriodo = -1, avValor = -1;
    int maeCuenta = -1, maeActa = -1, maeAcuerdo = -1;
    std::unique_ptr<liquidation::Liquidator> liq;
    int slotPeriodo = -1, slotFecFc = -1;

    Impl(shell::Program& p, DebtSettings s) : program(p), settings(std::move(s)) {}

    std::unique_ptr<xbase::Table> openTable(const std::string& name, bool optional = false);
    void readSetup();

    // One run.
    struct Run;
    Debt liquidate(const std::string& account, uint32_t property);
    std::vector<LedgerLine> readLedger(const std::string& account, LedgerStamp& stamp);
    std::map<int, double> readAvaluos(const std::string& account);

    // Rates of a charge of tax year `y`.
    void ratesOf(int y, Rate& interest, Rate& discount, bool& found) const;
};

std::unique_ptr<xbase::Table> DebtEngine::Impl::openTable(const std::string& name, bool optional) {
    try {
        return optional ? templates::openIfPresent(program.dataFolder(), name)
                        : templates::openShared(program.dataFolder(), name);
    } catch (const std::exception& e) {
        if (optional) return nullptr;
        throw DebtError("No se puede leer la tabla " + name + ": " + e.what());
    }
}

namespace {

std::string textAt(const xbase::RecordRef& r, int field) {
    if (field < 0) return {};
    Value v = r.value(field);
    return v.isCharacter() ? trimmedRight(v.str()) : std::string();
}

// A field's text without its blanks, read from the bytes when they are plain ASCII (codes,
// numbers, accounts), decoded otherwise.
std::string codeAt(const xbase::RecordRef& r, int field) {
    if (field < 0) return {};
    std::string_view raw = r.raw(field);
    for (unsigned char c : raw)
        if (c >= 0x80) return trimmed(textAt(r, field));
    return trimmed(raw);
}

// An amount field in cents, from its digits when it holds a plain decimal of at most two places
// (what the ledger's fields hold), so that no rounding is needed; by its value otherwise.
int64_t centsAt(const xbase::RecordRef& r, int field) {
    std::string_view raw = r.raw(field);
    size_t i = raw.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    bool negative = raw[i] == '-';
    if (negative) ++i;
    int64_t units = 0;
    int decimals = -1, digits = 0;
    for (; i < raw.size() && raw[i] != ' '; ++i) {
        char c = raw[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9' && digits < 17 && decimals < 2) {
            units = units * 10 + (c - '0');
            ++digits;
            if (decimals >= 0) ++decimals;
        } else {
            return cents(r.number(field));
        }
    }
    if (i != raw.size()) return cents(r.number(field));
    for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) units *= 10;
    return negative ? -units : units;
}

Date dateAt(const xbase::RecordRef& r, int field) {
    if (field < 0) return {};
    Value v = r.value(field);
    return v.isDate() ? v.date() : Date{};
}

bool isBlank(std::string_view raw) {
    return raw.find_first_not_of(' ') == std::string_view::npos;
}

// Every row of `t` whose `field`, blanks trimmed, is `key`, in record order: through `tag` when
// the table has it, else by a scan. Deleted rows too: the caller skips them.
void eachOfKey(xbase::Table& t, xbase::Order* tag, int field, const std::string& key,
               const std::function<void(const xbase::RecordRef&)>& fn) {
    if (key.empty() || field < 0) return;
    if (!tag) {
        t.scan([&](const xbase::RecordRef& r) {
            if (trimmed(r.raw(field)) == key) fn(r);
            return true;
        });
        return;
    }
    std::vector<std::pair<uint32_t, std::string>> found;
    for (uint32_t r = tag->seek(Value(key), true); r; r = tag->next(r)) {
        std::string bytes = t.rawRecord(r);
        std::string k = trimmed(xbase::RecordRef(t, r, bytes.data()).raw(field));
        if (k.compare(0, key.size(), key) != 0) break;
        if (k == key) found.emplace_back(r, std::move(bytes));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [r, bytes] : found) fn(xbase::RecordRef(t, r, bytes.data()));
}

// Every visible row of a table, in stored order.
void eachRow(xbase::Table& t, const std::function<void(const xbase::RecordRef&)>& fn) {
    t.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted()) fn(r);
        return true;
    });
}

}  // namespace

void DebtEngine::Impl::readSetup() {
    const auto& par = program.parameters();
    asOf = settings.asOf.empty() ? program.date("g_fecha") : settings.asOf;
    if (asOf.empty()) asOf = program.now().date;
    asOfYear = yearOf(asOf);
    asOfMonth = monthOf(asOf);
    workingYear = std::atoi(trimmed(program.text("g_periodo")).c_str());
    if (workingYear == 0) workingYear = asOfYear;
    byDays = settings.interestBasis == DebtSettings::InterestBasis::Days ||
             par.liqinteres == shell::kInterestByDays;
    fromEmission = par.fechaliq == shell::kInterestFromEmission;
    redondeo = static_cast<int>(par.redgnral);
    reduction = settings.reduction.value_or(
        DebtSettings::Reduction{par.autodesc == shell::kDiscountAuthorised,
                                par.autodesc == shell::kDiscountAuthorised ? par.porcenta : 0});
    bool sobta2 = par.sobta == shell::kSurchargeInterest;
    surchargeAmount = sobta2 && settings.surcharge == DebtSettings::Surcharge::Parameter;
    surchargeInterest = sobta2 && settings.surcharge != DebtSettings::Surcharge::Off;
    switch (settings.corpoExclusion) {
        case DebtSettings::CorpoExclusion::ByFolder:
            corpoExcluded = upper(program.g_camino()).find("PELMAR") != std::string::npos;
            break;
        case DebtSettings::CorpoExclusion::Always:
            corpoExcluded = true;
            break;
        case DebtSettings::CorpoExclusion::Off:
            corpoExcluded = false;
            break;
    }
    if (const Value* v = program.get("G_FEC_FC")) fecFcAtStart = *v;

    // The liquidation lines.
    {
        auto t = openTable("IPMLQPRV");
        lines = liquidation::readLiquidationLines(*t, false);
        std::vector<const liquidation::LiquidationLine*> byRecno;
        for (const auto& l : lines) byRecno.push_back(&l);
        std::sort(byRecno.begin(), byRecno.end(),
                  [](auto* a, auto* b) { return a->recno < b->recno; });
        std::set<std::string> codes;
        std::map<std::string, std::string> caption;
        for (auto* l : byRecno) {
            std::string c = upper(l->codcon());
            if (c.empty() || c == "OPERA") continue;
            coded.push_back(l);
            if (codes.insert(c).second) caption[c] = trimmedRight(l->actividad);
        }
        for (const auto& c : codes) {
            columns.push_back(c);
            captions.push_back(caption[c]);
        }
    }
    // The concepts.
    {
        auto t = openTable("IPCONCEP");
        namespace C = templates::IPCONCEP;
        int fc = t->fieldIndex(C::codcon.name), fa = t->fieldIndex(C::cntblzar.name),
            fg = t->fieldIndex(C::generar.name);
        eachRow(*t, [&](const xbase::RecordRef& r) {
            std::string code = trimmed(textAt(r, fc));
            if (code.empty() || concepts.count(code)) return;
            concepts[code].atPayment =
                trimmed(textAt(r, fa)) == "P" && trimmed(textAt(r, fg)) == "P";
        });
    }
    // The payment priorities.
    {
        auto t = openTable("IPPRRIDA");
        namespace P = templates::IPPRRIDA;
        int fc = t->fieldIndex(P::codcon.name), fn = t->fieldIndex(P::numeprio.name);
        eachRow(*t, [&](const xbase::RecordRef& r) {
            std::string code = trimmed(textAt(r, fc));
            if (code.empty()) return;
            priorities = true;
            priority.emplace(code, static_cast<int>(r.number(fn)));
        });
    }
    // The rates of earlier years and of the current year by month: the first row of each.
    for (auto [name, into] :
         {std::pair<const char*, std::unordered_map<std::string, Rate>*>{"IPINTEAN", &intean},
          {"IPDESCAN", &descan}}) {
        auto t = openTable(name);
        int fp = t->fieldIndex("periodo"), fr = t->fieldIndex("porcentaje"),
            fc = t->fieldIndex("conceptos");
        eachRow(*t, [&](const xbase::RecordRef& r) {
            std::string p = trimmed(textAt(r, fp));
            into->emplace(p, Rate{fr < 0 ? 0 : r.number(fr), upper(trimmed(textAt(r, fc)))});
        });
    }
    {
        auto t = openTable("IPDIAAC");
        namespace M = templates::IPDIAAC;
        int fm = t->fieldIndex(M::mes.name), fd = t->fieldIndex(M::descuento.name),
            fi = t->fieldIndex(M::intereses.name), fc = t->fieldIndex(M::conceptos.name);
        eachRow(*t, [&](const xbase::RecordRef& r) {
            int m = static_cast<int>(r.number(fm));
            diaac.emplace(m, MonthRates{fi < 0 ? 0 : r.number(fi), fd < 0 ? 0 : r.number(fd),
                                        upper(trimmed(textAt(r, fc)))});
        });
    }
    // The environmental surcharge: the first row, by column position.
    if (surchargeAmount) {
        if (auto t = openTable("IPSOBTA", true)) {
            bool first = true;
            auto text = [](const xbase::RecordRef& r, int f) {
                Value v = r.value(f);
                if (v.isCharacter()) return trimmed(v.str());
                if (v.isNumeric()) return std::to_string(static_cast<long long>(v.num()));
                return std::string();
            };
            if (t->fieldCount() >= 4)
                eachRow(*t, [&](const xbase::RecordRef& r) {
                    if (!first) return;
                    first = false;
                    sobta.exists = true;
                    sobta.from = text(r, 0);
                    sobta.to = text(r, 1);
                    Value v = r.value(3);
                    sobta.rate = v.isNumeric() ? v.num() : xbase::parseDecimal(trimmed(v.str()));
                });
        }
    }
    if (settings.onceOnly) {
        auto aux = shell::AuxiConcepto::load(program.dataFolder());
        auxconcep = upper(aux.AUXCONCEP);
    }

    // The per-property tables, read through their tags.
    ledger = openTable("IPTRAIDC");
    avaluos = openTable("IPAVALUO");
    ipmae = openTable("IPMAE");
    if (ledger->indexes()) ledgerTag = ledger->indexes()->tag("apu_dir");
    if (avaluos->indexes()) avaluoTag = avaluos->indexes()->tag("cuentapre");
    if (ipmae->indexes()) ipmaeTag = ipmae->indexes()->tag("ipmaex5");
    namespace A = templates::IPAVALUO;
    avCuenta = avaluos->fieldIndex(A::cuentapre.name);
    avPeriodo = avaluos->fieldIndex(A::periodo.name);
    avValor = avaluos->fieldIndex(A::avaluo.name);
    if (avCuenta < 0 || avPeriodo < 0 || avValor < 0)
        throw DebtError("No se puede leer la tabla IPAVALUO: le faltan campos");
    namespace M = templates::IPMAE;
    maeCuenta = ipmae->fieldIndex(M::cuentapre.name);
    maeActa = ipmae->fieldIndex(M::actapago.name);
    maeAcuerdo = ipmae->fieldIndex(M::acuerdopag.name);
    namespace L = templates::IPTRAIDC;
    std::string_view names[] = {
        L::codigo.name,    L::apu_dir.name,  L::emision.name,  L::vence.name,
        L::tipo.name,      L::numero.name,   L::monto.name,    L::detalle.name,
        L::tipo_comp.name, L::base_imp.name, L::codcon.name,   L::cod_prc.name,
        L::cod_prd.name,   L::cod_prdo.name, L::cod_prco.name, L::cod_prdoc.name,
        L::cod_prcoc.name, L::interes.name,  L::prdopago.name, L::detall_ban.name,
        L::an_prc.name,    L::an_prd.name,   L::an_prdo.name,  L::an_prco.name,
        L::an_prdoc.name,  L::an_prcoc.name};
    for (size_t i = 0; i < std::size(names); ++i) fl[i] = ledger->fieldIndex(names[i]);
    for (std::string_view must : {L::apu_dir.name, L::tipo.name, L::monto.name, L::codcon.name})
        if (ledger->fieldIndex(must) < 0)
            throw DebtError("No se puede leer la tabla IPTRAIDC: le falta el campo " + upper(must));

    blank = blankEntries();
    liq = std::make_unique<liquidation::Liquidator>(program, liquidation::Caller::Payment);
    auto& vars = liq->scope().variables();
    slotPeriodo = vars.slot("g_periodo");
    slotFecFc = vars.slot("G_FEC_FC");
    vars.set(slotPeriodo, Value(program.text("g_periodo")));
    vars.set(slotFecFc, fecFcAtStart);
}

void DebtEngine::Impl::ratesOf(int y, Rate& interest, Rate& discount, bool& found) const {
    found = false;
    interest = {};
    discount = {};
    if (y < asOfYear) {
        std::string key = std::to_string(y);
        if (auto it = intean.find(key); it != intean.end()) {
            interest = it->second;
            found = true;
        }
        if (auto it = descan.find(key); it != descan.end()) discount = it->second;
    } else if (auto it = diaac.find(asOfMonth); it != diaac.end()) {
        interest = {it->second.interest, it->second.list};
        discount = {it->second.discount, it->second.list};
        found = true;
    }
}

std::vector<LedgerLine> DebtEngine::Impl::readLedger(const std::string& account,
                                                     LedgerStamp& stamp) {
    std::vector<LedgerLine> out;
    stamp = {};
    auto take = [&](const xbase::RecordRef& r) {
        if (r.deleted()) return;
        LedgerLine l;
        l.recno = r.recno();
        l.codigo = codeAt(r, fl[0]);
        l.emision = dateAt(r, fl[2]);
        l.vence = dateAt(r, fl[3]);
        l.tipo = codeAt(r, fl[4]);
        l.numero = codeAt(r, fl[5]);
        l.monto = centsAt(r, fl[6]);
        l.detalle = textAt(r, fl[7]);
        l.tipoComp = codeAt(r, fl[8]);
        l.baseImp = fl[9] < 0 ? 0 : r.number(fl[9]);
        l.codcon = std::string(r.raw(fl[10]));
        l.cod = {codeAt(r, fl[11]), codeAt(r, fl[12]), codeAt(r, fl[13]),
                 codeAt(r, fl[14]), codeAt(r, fl[15]), codeAt(r, fl[16])};
        if (fl[17] >= 0) {
            l.interesEmpty = isBlank(r.raw(fl[17]));
            l.interes = r.number(fl[17]);
        }
        l.prdopago = fl[18] < 0 ? 0 : static_cast<int>(r.number(fl[18]));
        l.detallBan = codeAt(r, fl[19]);
        l.an = {codeAt(r, fl[20]), codeAt(r, fl[21]), codeAt(r, fl[22]),
                codeAt(r, fl[23]), codeAt(r, fl[24]), codeAt(r, fl[25])};
        stamp.rows++;
        stamp.highest = std::max(stamp.highest, l.recno);
        stamp.montoCents += l.monto;
        out.push_back(std::move(l));
    };
    eachOfKey(*ledger, ledgerTag, fl[1], account, take);
    return out;
}

std::map<int, double> DebtEngine::Impl::readAvaluos(const std::string& account) {
    std::map<int, double> out;  // the first row of each year
    const int fc = avCuenta, fp = avPeriodo, fa = avValor;
    std::vector<std::pair<uint32_t, std::pair<int, double>>> rows;
    auto take = [&](const xbase::RecordRef& r) {
        if (r.deleted()) return;
        rows.push_back({r.recno(), {static_cast<int>(r.number(fp)), r.number(fa)}});
    };
    eachOfKey(*avaluos, avaluoTag, fc, account, take);
    for (const auto& [recno, yv] : rows) out.emplace(yv.first, yv.second);
    return out;
}

// -- one run ------------------------------------------------------------------------------------

struct DebtEngine::Impl::Run {
    Impl& e;
    Debt d;
    std::string account;
    uint32_t property = 0;
    // What the rules on payments of a year read of the account's rows as they were read.
    struct Movement {
        std::string tipo, tipoComp, codcon;
        int prdopago = 0;
        int64_t monto = 0;
    };
    std::vector<Movement> all;
    std::vector<LedgerLine> rows;  // temtraidc
    std::map<int, double> avaluo;  // every year's first assessed value
    std::string actapago;
    Date acuerdopag;
    double lastDelay = 0;  // the last computed delay of the run
    std::set<std::string> withoutLine;
    std::map<int, double> surcharge;  // per year, added to `vlrliq`

    Run(Impl& engine, std::string acc) : e(engine), account(std::move(acc)) {}

    bool freeze() const { return e.settings.agreementFreeze && !trimmed(actapago).empty(); }

    const InterestPaid* paidEntry(const std::string& code, Date vence) const {
        for (const auto& p : d.losintereses1)
            if (p.codcon == code && p.vence == vence) return &p;
        return nullptr;
    }

    // Whether a concept code bears interest or a discount under a list.
    static bool bearsInterest(const std::string& codcon, const std::string& list) {
        return contains(list, upper(trimmed(codcon)));
    }
    static bool bearsDiscount(const std::string& codcon, const std::string& list) {
        if (list.empty()) return false;
        std::string stored = codcon;
        if (stored.size() < 5) stored.resize(5, ' ');
        return contains(list, upper(stored));
    }

    struct Interest {
        double amount = 0;
        double delay = 0;
    };
    // The interest of amount `m` of concept `code`, tax year `y`, with its dates, at rate `r`.
    Interest interest(double m, const std::string& code, int y, Date emision, Date vence, double r,
                      bool withSurcharge);

    void steps();
    void interdesc();
    void otrosconcep();
    void interescas(double v, const std::string& code, int y, bool& intoNeto);
    std::vector<YearRow*> rowsOf(int y, std::optional<Date> vence);
    YearVector* vectorOf(int y);
    double paidOf(const std::string& code, int y) const;
    bool paidInYear(const std::string& code, int y) const;
};

DebtEngine::Impl::Run::Interest DebtEngine::Impl::Run::interest(double m, const std::string& code,
                                                                int y, Date emision, Date vence,
                                                                double r, bool withSurcharge) {
    Interest out;
    const int rd = e.redondeo;
    Date b = e.fromEmission ? emision : vence;
    const InterestPaid* paid = paidEntry(trimmed(code), vence);
    if (b.empty()) {
        lastDelay = 0;
        return out;  // no date to count from
    }
    auto reduce = [&](double i) {
        return e.reduction.on ? round(i * (1 - e.reduction.percent / 100), rd) : i;
    };
    if (e.byDays) {
        double days = freeze() ? double(acuerdopag.jdn - b.jdn) : double(e.asOf.jdn - b.jdn);
        if (freeze() && acuerdopag.empty()) days = -1;
        double delay = days;
        if (days > 0) {
            if (paid) {
                out.amount = round(days * r * m / 3000 - paid->interes, rd);
                delay = paid->latestEmission.empty()
                            ? days
                            : double(e.asOf.jdn - paid->latestEmission.jdn);
            } else {
                out.amount = round(r * m * days / 3000, rd);
            }
            out.amount = reduce(out.amount);
        }
        out.delay = delay;
        lastDelay = delay;
        return out;
    }
    const int yd = e.asOfYear, md = e.asOfMonth, yb = yearOf(b);
    double delay = 0;
    if (yb == yd) {
        if (paid) {
            int months = md - monthOf(vence);
            out.amount = months > 0 ? round(m * r / 100 * months, rd) - paid->interes : 0;
            delay = paid->latestEmission.empty() ? months
                                                 : double(e.asOf.jdn - paid->latestEmission.jdn);
        } else {
            int months = md - monthOf(b);
            out.amount = months > 0 ? round(m * r / 100 * months, rd) : 0;
            delay = months;
        }
        out.amount = reduce(out.amount);
    } else {
        int extra = (yd - yb - 1) * 12;
        if (paid) {
            int first = 12 - monthOf(paid->countFrom) + md + 1;
            int months = first + (first != 0 ? extra : 0);
            out.amount =
                months > 0 ? std::max(0.0, round(r * m / 100 * months - paid->interes, rd)) : 0;
            delay = md - monthOf(paid->latestEmission) + extra;
        } else {
            int months = 12 - monthOf(b) + md + (e.settings.extraMonth ? 1 : 0) + extra;
            if (months > 0) {
                double base = m;
                auto av = avaluo.find(y);
                if (withSurcharge && e.surchargeInterest && av != avaluo.end() && y >= 2000)
                    base += round(av->second * 0.0015, rd);
                out.amount = round(r * base / 100 * months, rd);
            }
            delay = months;
        }
        const std::string c = upper(trimmed(code));
        if (e.settings.reductionScope == DebtSettings::ReductionScope::EveryInterest ||
            (e.settings.reductionScope == DebtSettings::ReductionScope::ByYearAndConcept &&
             ((c == kImpre && y <= e.reduction.year) || c.rfind("CAS", 0) == 0)))
            out.amount = reduce(out.amount);
    }
    if (freeze()) out.amount = 0;
    out.delay = delay;
    lastDelay = delay;
    return out;
}

std::vector<YearRow*> DebtEngine::Impl::Run::rowsOf(int y, std::optional<Date> vence) {
    std::vector<YearRow*> out;
    std::string p = std::to_string(y);
    for (auto& r : d.years)
        if (r.periodo == p && (!vence || r.vence == *vence)) out.push_back(&r);
    return out;
}

YearVector* DebtEngine::Impl::Run::vectorOf(int y) {
    const YearRow* row = d.year(y);
    if (!row) return nullptr;
    for (auto& v : d.vectors)
        if (v.fila == row->fila && v.year == y) return &v;
    return nullptr;
}

std::vector<ConceptEntry> DebtEngine::Impl::blankEntries() const {
    std::vector<ConceptEntry> v;
    for (auto* l : coded) {
        ConceptEntry c;
        c.codcon = upper(l->codcon());
        c.cuenta = l->line.cxcvac;
        c.intvac = l->line.intvac;
        c.cuentaInteres = l->line.intvan;
        c.cuentaDescuento = l->line.descuento;
        v.push_back(std::move(c));
    }
    return v;
}

// What was paid of a concept in a year: the payments "CA"/"IN" of its exact code.
double DebtEngine::Impl::Run::paidOf(const std::string& code, int y) const {
    xbase::AmountSum s;
    for (const auto& l : all)
        if (l.tipo == "CA" && l.tipoComp == "IN" && l.prdopago == y && l.codcon == code)
            s.add(std::fabs(xbase::fromUnits(l.monto, 2)));
    return s.value();
}

// A payment ("CA"/"IN") or a credit note of a concept in its year.
bool DebtEngine::Impl::Run::paidInYear(const std::string& code, int y) const {
    for (const auto& l : all)
        if (l.prdopago == y && trimmed(l.codcon) == code &&
            ((l.tipo == "CA" && l.tipoComp == "IN") || (l.tipo == "ND" && l.monto < 0)))
            return true;
    return false;
}

void DebtEngine::Impl::Run::steps() {
    // The assessed values.
    avaluo = e.readAvaluos(account);
    d.assessed = !avaluo.empty() && avaluo.begin()->first <= e.workingYear;
    // The ledger.
    rows = e.readLedger(account, d.stamp);
    all.reserve(rows.size());
    for (const auto& l : rows) all.push_back({l.tipo, l.tipoComp, l.codcon, l.prdopago, l.monto});
    if (e.corpoExcluded) {
        std::erase_if(rows, [](const LedgerLine& l) { return l.code() == kCorpo; });
        std::map<std::string, int64_t> byNumber;
        for (const auto& l : rows) byNumber[l.numero] += l.monto;
        std::erase_if(rows, [&](const LedgerLine& l) {
            return l.tipo == "ND" && l.numero.rfind("IP", 0) == 0 && byNumber[l.numero] < 0;
        });
    }
    // Grouped by tax year, concept and bill number; equal keys in written order.
    std::stable_sort(rows.begin(), rows.end(), [](const LedgerLine& a, const LedgerLine& b) {
        if (a.prdopago != b.prdopago) return a.prdopago < b.prdopago;
        if (a.codcon != b.codcon) return a.codcon < b.codcon;
        return a.numero < b.numero;
    });
    const bool eachRow = e.settings.ledgerRows == DebtSettings::LedgerRows::EachRow;
    if (eachRow) {
        // Every row stands on its own; only bills of nothing are dropped.
        std::erase_if(rows, [](const LedgerLine& l) { return l.tipo == "FC" && l.monto == 0; });
    } else {
        std::vector<LedgerLine> grouped;
        for (auto& l : rows) {
            if (!grouped.empty() && grouped.back().prdopago == l.prdopago &&
                grouped.back().codcon == l.codcon && grouped.back().numero == l.numero) {
                grouped.back().monto += l.monto;
                continue;
            }
            grouped.push_back(std::move(l));
        }
        std::erase_if(grouped, [](const LedgerLine& l) { return l.monto == 0; });
        rows = std::move(grouped);
    }
    // The open charges in order of due date: the netting, the interest already paid and the
    // interest and discount walk them so.
    if (e.settings.chargeOrder == DebtSettings::ChargeOrder::DueDate)
        std::stable_sort(rows.begin(), rows.end(), [](const LedgerLine& a, const LedgerLine& b) {
            return a.vence < b.vence;
        });
    // Notes on bills of 2012 and before take the bill's dates.
    for (const auto& f : rows) {
        if (eachRow || e.settings.debitNotes == DebtSettings::DebitNotes::AsDebt) break;
        if (f.tipo != "FC" || f.emision.empty() || yearOf(f.emision) > 2012) continue;
        for (auto& n : rows)
            if (n.tipo == "ND" && n.numero == f.numero) {
                n.emision = f.emision;
                n.vence = f.vence;
            }
    }
    // Payments and notes.
    bool anyMovement = std::any_of(rows.begin(), rows.end(), [](const LedgerLine& l) {
        return l.tipo == "CA" || l.tipo == "ND";
    });
    if (anyMovement) {
        const bool billOnly = e.settings.netting == DebtSettings::Netting::BillOnly;
        // Notes as debt: neither netted nor removed; they are owed on their due date.
        const bool notesAsDebt = e.settings.debitNotes == DebtSettings::DebitNotes::AsDebt;
        for (size_t i = 0; i < rows.size(); ++i) {
            LedgerLine& p = rows[i];
            if (p.removed || (p.tipo != "CA" && p.tipo != "ND") || p.monto == 0) continue;
            if (notesAsDebt && p.tipo == "ND") continue;
            for (auto& f : rows) {
                if (f.removed || (f.tipo != "FC" && (billOnly || f.tipo != "ND"))) continue;
                if (!p.numero.empty() && f.numero != p.numero) continue;
                if (f.vence != p.vence || f.codcon != p.codcon) continue;
                int64_t sum = f.monto + p.monto;
                if (sum == 0)
                    f.removed = true;
                else
                    f.monto = sum;
                break;
            }
        }
        for (auto& l : rows)
            if (!notesAsDebt && l.tipo == "ND" && l.monto < 0) l.removed = l.negativeNote = true;
        if (e.settings.priorityCheck && !e.priorities) {
            e.program.ui().message({"No se ha parametrizado la tabla de prioridades", shell::kTitle,
                                    shell::Icon::Stop});
            d.liquidated = false;
            return;
        }
        if (e.settings.interestPaid == DebtSettings::InterestPaid::RowByRow) {
            // Row by row in walk order, nothing summed, no priorities: a concept keeps the entry
            // of its last row with interest.
            const bool notesToo = e.settings.interestOfNegativeNotes;
            for (const auto& l : rows) {
                if ((l.removed && !(notesToo && l.negativeNote)) || l.interesEmpty) continue;
                InterestPaid entry{l.code(), l.vence, l.emision, 0, l.amount(), l.emision};
                auto it = std::find_if(d.losintereses1.begin(), d.losintereses1.end(),
                                       [&](const InterestPaid& q) { return q.codcon == l.code(); });
                if (it == d.losintereses1.end())
                    d.losintereses1.push_back(entry);
                else
                    *it = entry;
            }
        }
        if (e.settings.interestPaid == DebtSettings::InterestPaid::RowByRowSummed) {
            // Row by row in walk order, no priorities: a concept's entry comes from its last row
            // with interest. With an amount, months count from its emission and nothing is
            // paid; without one, from its due date, and what was paid is the interest of the
            // rows without an amount since the concept's last row with one.
            struct Last {
                const LedgerLine* row = nullptr;
                double paidSince = 0;
            };
            std::vector<std::pair<std::string, Last>> last;
            for (const auto& l : rows) {
                if (l.removed || l.interesEmpty) continue;
                auto it = std::find_if(last.begin(), last.end(),
                                       [&](const auto& q) { return q.first == l.code(); });
                if (it == last.end()) {
                    last.push_back({l.code(), {}});
                    it = last.end() - 1;
                }
                it->second.row = &l;
                if (l.monto != 0)
                    it->second.paidSince = 0;
                else
                    it->second.paidSince += l.interes;
            }
            for (const auto& [code, q] : last) {
                const LedgerLine& l = *q.row;
                const bool amount = l.monto != 0;
                d.losintereses1.push_back({code, l.vence, amount ? l.emision : l.vence,
                                           amount ? 0 : q.paidSince, l.amount(), l.emision});
            }
        }
        // The interest already paid, per due date and concept, in priority order.
        struct Paid {
            Date vence;
            int prio;
            std::string code;
            double interes = 0;
            int64_t monto = 0;
        };
        std::vector<Paid> paid;
        std::map<int32_t, Date> latest;  // per due date, over every row of it
        for (const auto& l : rows) {
            if (l.removed) continue;
            Date& lt = latest[l.vence.jdn];
            if (l.emision > lt) lt = l.emision;
        }
        for (const auto& l : rows) {
            if (l.removed || l.interesEmpty) continue;
            auto pr = e.priority.find(l.code());
            if (pr == e.priority.end()) continue;
            auto it = std::find_if(paid.begin(), paid.end(), [&](const Paid& p) {
                return p.vence == l.vence && p.code == l.code();
            });
            if (it == paid.end()) {
                paid.push_back({l.vence, pr->second, l.code()});
                it = paid.end() - 1;
            }
            it->interes += l.interes;
            it->monto += l.monto;
        }
        std::stable_sort(paid.begin(), paid.end(), [](const Paid& a, const Paid& b) {
            if (a.vence != b.vence) return a.vence < b.vence;
            return a.prio < b.prio;
        });
        for (const auto& p : paid) {
            if (e.settings.interestPaid != DebtSettings::InterestPaid::ByPriority) break;
            InterestPaid entry{p.code,
                               p.vence,
                               p.monto != 0 ? latest[p.vence.jdn] : p.vence,
                               p.interes,
                               xbase::fromUnits(p.monto, 2),
                               latest[p.vence.jdn]};
            auto it = std::find_if(d.losintereses1.begin(), d.losintereses1.end(),
                                   [&](const InterestPaid& q) { return q.codcon == p.code; });
            if (it == d.losintereses1.end())
                d.losintereses1.push_back(entry);
            else
                *it = entry;
        }
        for (auto& l : rows)
            if (l.tipo == "CA" || (!notesAsDebt && l.tipo == "ND")) l.removed = true;
        std::erase_if(rows, [](const LedgerLine& l) { return l.removed; });
    }

    // The years of debt.
    const bool byYear = e.settings.grouping == DebtSettings::Grouping::Year;
    const bool byBill = e.settings.grouping == DebtSettings::Grouping::Bill;
    {
        struct Sum {
            int year;
            Date vence, emision;
            int64_t monto = 0;
            std::string numero;
        };
        std::vector<Sum> sums;
        for (const auto& l : rows) {
            auto it = std::find_if(sums.begin(), sums.end(), [&](const Sum& s) {
                return s.year == l.prdopago &&
                       (byYear || (s.vence == l.vence && s.emision == l.emision &&
                                   (!byBill || s.numero == l.numero)));
            });
            if (it == sums.end()) {
                sums.push_back({l.prdopago, l.vence, l.emision, l.monto, l.numero});
                continue;
            }
            it->monto += l.monto;
            // One row a year: the first group's dates, in order of due date.
            if (byYear && l.vence < it->vence) {
                it->vence = l.vence;
                it->emision = l.emision;
            }
        }
        std::stable_sort(sums.begin(), sums.end(), [](const Sum& a, const Sum& b) {
            if (a.year != b.year) return a.year < b.year;
            return a.vence < b.vence;
        });
        for (const auto& s : sums) {
            if (s.monto <= 0) continue;
            YearRow y;
            y.periodo = std::to_string(s.year);
            y.numero = s.numero;
            double vlrliq = xbase::fromUnits(s.monto, 2);
            y.emision = s.emision;
            y.vence = s.vence;
            auto av = avaluo.find(s.year);
            if (av != avaluo.end() && s.year <= e.workingYear) y.totalbase = whole(av->second);
            // The environmental surcharge on the assessed value, for the years IPSOBTA covers.
            if (e.surchargeAmount && e.sobta.exists && av != avaluo.end() &&
                y.periodo >= e.sobta.from && y.periodo <= e.sobta.to) {
                double s2 = round(av->second * e.sobta.rate, e.redondeo);
                surcharge[s.year] = s2;
                vlrliq += s2;
            }
            y.vlrliq = whole(vlrliq);
            d.years.push_back(y);
        }
    }
    d.years.erase(std::remove_if(d.years.begin(), d.years.end(),
                                 [](const YearRow& y) { return y.vlrliq == 0; }),
                  d.years.end());
    if (d.years.empty()) {
        d.yapago = true;
        return;
    }
    for (size_t i = 0; i < d.years.size(); ++i) d.years[i].fila = static_cast<int>(i) + 1;

    // The concept rows and their sums.
    const size_t nc = d.columns.size();
    {
        struct Key {
            int32_t vence;
            int year;
            std::string code;
            bool operator<(const Key& o) const {
                return std::tie(vence, year, code) < std::tie(o.vence, o.year, o.code);
            }
        };
        std::map<Key, int64_t> fc;
        for (const auto& l : rows)
            if (l.tipo == "FC") fc[{l.vence.jdn, l.prdopago, l.codcon}] += l.monto;
        for (const auto& [k, monto] : fc) {
            int col = d.column(k.code);
            ConceptRow* row = nullptr;
            for (auto& r : d.conceptRows)
                if (r.ano == k.year && (byYear || byBill || r.vence.jdn == k.vence)) row = &r;
            if (!row) {
                d.conceptRows.push_back({std::vector<double>(nc, 0.0), Date{k.vence}, k.year});
                row = &d.conceptRows.back();
            }
            if (col >= 0)
                row->amounts[static_cast<size_t>(col)] =
                    xbase::fromUnits(cents(row->amounts[static_cast<size_t>(col)]) + monto, 2);
        }
        if (byYear || byBill)
            std::stable_sort(
                d.conceptRows.begin(), d.conceptRows.end(),
                [](const ConceptRow& a, const ConceptRow& b) { return a.ano < b.ano; });
        for (const auto& r : d.conceptRows) {
            YearSums* s = nullptr;
            for (auto& x : d.sums)
                if (x.ano == r.ano) s = &x;
            if (!s) {
                d.sums.push_back({std::vector<double>(nc, 0.0), r.ano});
                s = &d.sums.back();
            }
            for (size_t c = 0; c < nc; ++c) s->sums[c] += r.amounts[c];
        }
        std::stable_sort(d.sums.begin(), d.sums.end(),
                         [](const YearSums& a, const YearSums& b) { return a.ano < b.ano; });
    }

    // Interest and discount.
    interdesc();
}

void DebtEngine::Impl::Run::interdesc() {
    const int rd = e.redondeo;
    const bool closeByDue = e.settings.grouping == DebtSettings::Grouping::DueDate;

    // The flag for the concepts charged at payment.
    if (!rows.empty()) {
        Rate ri, rdisc;
        bool found = false;
        e.ratesOf(rows.front().prdopago, ri, rdisc, found);
        if (found) d.otrosconceptos = true;
    }

    // A tax year closed once: its charges walked together, in due-date order, the years in
    // the order they first come; the year of the last charge stays the last.
    if (e.settings.closeYearOnce && !closeByDue && !rows.empty()) {
        std::map<int, size_t> first;
        for (size_t k = 0; k < rows.size(); ++k) first.emplace(rows[k].prdopago, k);
        first[rows.back().prdopago] = rows.size();
        std::stable_sort(rows.begin(), rows.end(), [&](const LedgerLine& a, const LedgerLine& b) {
            return first[a.prdopago] < first[b.prdopago];
        });
    }

    // The open charges in blocks of one year (or one due date of a year).
    size_t i = 0;
    while (i < rows.size()) {
        size_t j = i + 1;
        while (j < rows.size() && rows[j].prdopago == rows[i].prdopago &&
               (!closeByDue || rows[j].vence == rows[i].vence))
            ++j;
        const bool last = j == rows.size();
        const int y = rows[i].prdopago;
        const Date due = rows[i].vence;

        // A concept's charge below zero is set against its other charges of the block first.
        std::vector<LedgerLine*> block;
        for (size_t k = i; k < j; ++k) block.push_back(&rows[k]);
        for (auto* neg : block) {
            if (neg->monto >= 0) continue;
            for (auto* pos : block) {
                if (neg->monto >= 0) break;
                if (pos == neg || pos->monto <= 0 || pos->codcon != neg->codcon) continue;
                int64_t take = std::min(pos->monto, -neg->monto);
                pos->monto -= take;
                neg->monto += take;
            }
        }

        YearVector vec;
        vec.entries.reserve(e.blank.size() + block.size());
        vec.entries = e.blank;
        if (auto s = surcharge.find(y); s != surcharge.end()) vec.sobretasa = s->second;
        double yearInterest = 0, yearDiscount = 0, discountBase = 0, raSum = 0;
        double lastPositive = 0, discountRate = 0;
        double inimpre = 0, incon2 = 0;
        bool haveInimpre = false, haveIncon2 = false;
        ConceptEntry* lastBearing = nullptr;

        for (auto* l : block) {
            if (l->monto == 0) continue;
            Rate ri, rdisc;
            bool found = false;
            e.ratesOf(y, ri, rdisc, found);
            if (found && y >= e.asOfYear) d.otrosconceptos = true;
            discountRate = rdisc.rate;
            const std::string code = upper(l->code());
            const double m = l->amount();
            if (l->tipo == "RA") raSum += m;

            ConceptEntry* entry = nullptr;
            for (auto& c : vec.entries)
                if (c.codcon == code) {
                    entry = &c;
                    break;
                }
            bool noLine = !entry;
            if (noLine) {
                // Collected with its own row's data: no interest, no discount, no column.
                if (withoutLine.insert(code).second)
                    d.notices.push_back("El concepto " + code + " del predio " + account +
                                        " no tiene renglón de liquidación; se cobra con los "
                                        "datos de su movimiento.");
                ConceptEntry c;
                c.codcon = code;
                c.cuenta = l->codigo;
                c.withoutLine = true;
                vec.entries.push_back(std::move(c));  // room was reserved
                entry = &vec.entries.back();
            }
            Charge ch;
            ch.codigo = l->codigo;
            ch.numero = l->numero;
            ch.detalle = l->detalle;
            ch.emision = l->emision;
            ch.vence = l->vence;
            ch.monto = m;
            ch.base = l->baseImp;
            ch.codes = y < e.asOfYear ? l->an : l->cod;

            if (!noLine) {
                if (bearsInterest(l->codcon, ri.list)) {
                    Interest it = interest(m, l->codcon, y, l->emision, l->vence, ri.rate, true);
                    if (it.delay > 0) lastPositive = it.delay;
                    if (it.amount > 0) {
                        yearInterest += it.amount;
                        entry->interes += it.amount;
                        entry->cuentaInteres = entry->intvac;
                        ch.interes = it.amount;
                        if (code == kImpre) {
                            inimpre = it.amount;
                            haveInimpre = true;
                        } else {
                            incon2 = it.amount;
                            haveIncon2 = true;
                        }
                    }
                }
                bool bears = bearsDiscount(l->codcon, rdisc.list);
                if (bears && e.settings.partialPaymentRule && paidInYear(l->code(), y))
                    bears = false;
                if (bears) {
                    double disc = -round(rdisc.rate * m / 100, rd);
                    discountBase += m;
                    yearDiscount += disc;
                    if (disc < 0) entry->descuento += disc;
                    lastBearing = entry;
                }
            }
            if (entry->charges.empty()) {
                entry->emision = l->emision;
                entry->vence = l->vence;
                entry->cuenta = l->codigo;
                entry->numero = l->numero;
                entry->codes = ch.codes;
                entry->detalle = trimmedRight(l->detalle);
            }
            entry->monto += m;
            entry->base += l->baseImp;
            entry->charges.push_back(std::move(ch));
        }

        // The closing of the block.
        double interes = 0, descuen = 0;
        int dias = 0;
        if (!last) {
            interes = yearInterest;
            descuen =
                discountBase > 0 ? -round(discountRate * (discountBase + raSum) / 100, rd) : 0;
            dias = interes != 0 ? static_cast<int>(lastDelay) : 0;
            // The discount shown is the discount posted: the rounding gap goes to the last
            // concept, in the order the charges were walked, that bears one.
            if (descuen != 0 && lastBearing) {
                double slots = 0;
                for (const auto& c : vec.entries) slots += c.descuento;
                lastBearing->descuento += descuen - slots;
            }
        } else {
            interes = yearInterest > 0 ? yearInterest : 0;
            dias = interes > 0 ? static_cast<int>(lastPositive) : 0;
            descuen = yearDiscount;
        }
        std::vector<YearRow*> targets =
            (closeByDue || (last && e.settings.grouping != DebtSettings::Grouping::Year &&
                            e.settings.grouping != DebtSettings::Grouping::Bill))
                ? rowsOf(y, due)
                : rowsOf(y, std::nullopt);
        for (auto* r : targets) {
            r->interes = whole(interes);
            r->descuen = whole(descuen);
            r->dias = dias;
            if (haveInimpre) r->inimpre = whole(inimpre);
            if (haveIncon2) r->incon2 = whole(incon2);
        }
        if (!targets.empty()) {
            vec.fila = targets.front()->fila;
            vec.year = y;
            d.vectors.push_back(std::move(vec));
        }
        i = j;
    }
    for (auto& r : d.years) r.neto = r.vlrliq + r.interes + r.descuen;
}

void DebtEngine::Impl::Run::interescas(double v, const std::string& code, int y, bool& intoNeto) {
    std::vector<YearRow*> rws = rowsOf(y, std::nullopt);
    if (rws.empty()) return;
    YearRow& row = *rws.front();
    Rate ri, rdisc;
    bool found = false;
    e.ratesOf(y, ri, rdisc, found);
    if (code == kCorpo && row.incon2 != 0) intoNeto = false;
    if (!bearsInterest(code, ri.list)) return;
    Interest it = interest(v, code, y, row.emision, row.vence, ri.rate, false);
    if (it.amount <= 0) return;
    if (YearVector* vec = vectorOf(y))
        for (auto& c : vec->entries)
            if (c.codcon == code) {
                c.interes += it.amount;
                c.cuentaInteres = c.intvac;
                break;
            }
    if (code == kCorpo && !intoNeto) {
        row.incon2 = whole(it.amount);
        row.dias = static_cast<int>(it.delay);
        return;
    }
    row.interes += whole(it.amount);
    row.neto += whole(it.amount);
    row.incon2 = whole(it.amount);
    row.dias = static_cast<int>(it.delay);
}

void DebtEngine::Impl::Run::otrosconcep() {
    auto& liq = *e.liq;
    auto& scope = liq.scope();
    auto& vars = scope.variables();
    // Nothing of the last property reaches this one.
    if (property) {
        liq.beginProperty(*e.ipmae, property);
    } else {
        // No register row: every value of the last property released, its fields too.
        liq.beginRun();
    }
    bool yaconcepto = true;
    const std::string asOfYear = std::to_string(e.asOfYear);
    const int xavaluo = vars.slot("XAVALUO");
    std::vector<double> amounts(e.lines.size());

    int latestYear = 0;
    for (const auto& r : d.years) latestYear = std::max(latestYear, std::atoi(r.periodo.c_str()));
    std::set<int> evaluated;
    for (size_t ri = 0; ri < d.conceptRows.size(); ++ri) {
        const int y = d.conceptRows[ri].ano;
        // A year listed under several due dates is liquidated once, on its first row.
        if (!evaluated.insert(y).second) continue;
        const bool latest = e.settings.reliquidation == DebtSettings::Reliquidation::LatestYear &&
                            y == latestYear && [&] {
                                auto av = avaluo.find(y);
                                return av != avaluo.end() && av->second != 0;
                            }();
        const std::string ytext = std::to_string(y);
        vars.set(e.slotPeriodo, Value(ytext));
        const YearRow* listed = d.year(y);
        if (y == e.asOfYear - 1 && listed)
            vars.set(e.slotFecFc, Value(listed->emision));
        else
            vars.set(e.slotFecFc, e.fecFcAtStart);
        if (auto av = avaluo.find(y); av != avaluo.end()) liq.setAvaluo(av->second);

        // First pass: every line.
        for (size_t k = 0; k < e.lines.size(); ++k) {
            const auto& l = e.lines[k];
            amounts[k] = l.contribuye;
            const std::string code = upper(l.codcon());
            auto cpt = e.concepts.find(code);
            if (code.empty() || cpt == e.concepts.end()) continue;
            const Value* xav = vars.get(xavaluo);
            if (xav && xav->isNumeric()) {
                liquidation::ConceptResult r = liq.valConcepto(ytext, code, xav->num(), account);
                if (!r.applied) continue;
                if (contains(e.auxconcep, code)) {
                    if (yaconcepto) {
                        amounts[k] = r.amount;
                        yaconcepto = false;
                        d.G_TEMPOPAGOS = r.amount;
                    }
                } else {
                    amounts[k] = r.amount;
                }
            } else if (cpt->second.atPayment) {
                xbase::expr::Expression ex;
                try {
                    ex = xbase::expr::Expression::compile(liquidation::labelFormula(l.actividad));
                    Value v = ex.evaluate(scope.environment());
                    amounts[k] = v.isNumeric() ? v.num() : 0;
                } catch (const std::exception&) {
                    amounts[k] = 0;
                }
            }
        }
        double total = 0;
        for (double a : amounts) total += a;
        if (!(total > 0)) continue;

        // Second pass: the coded lines.
        ConceptRow& crow = d.conceptRows[ri];
        YearSums* sums = nullptr;
        for (auto& s : d.sums)
            if (s.ano == y) sums = &s;
        for (size_t k = 0; k < e.lines.size(); ++k) {
            const auto& l = e.lines[k];
            const std::string code = upper(l.codcon());
            int col = d.column(code);
            if (col < 0) continue;
            auto c = static_cast<size_t>(col);
            if (ytext == asOfYear &&
                e.settings.reliquidation == DebtSettings::Reliquidation::AsOfYearNetOfPayments) {
                double v = amounts[k] - paidOf(trimmedRight(l.codcon()), y);
                crow.amounts[c] = v;
                for (auto& other : d.conceptRows)
                    if (&other != &crow && other.ano == y) other.amounts[c] = 0;
                if (sums) sums->sums[c] = v;
            } else if (latest) {
                // The latest year of debt at what it liquidates to now, nothing paid taken off.
                crow.amounts[c] = amounts[k];
                for (auto& other : d.conceptRows)
                    if (&other != &crow && other.ano == y) other.amounts[c] = 0;
                if (sums) sums->sums[c] = amounts[k];
            }
            auto cpt = e.concepts.find(code);
            if (cpt == e.concepts.end() || !cpt->second.atPayment || amounts[k] == 0) continue;
            const double v = amounts[k];
            crow.amounts[c] = v;
            if (sums) sums->sums[c] = v;
            bool intoNeto = true;
            const bool corpoInterest =
                e.settings.atPaymentInterest == DebtSettings::AtPaymentInterest::CasAndCorpo;
            if (code.rfind("CAS", 0) == 0 || (corpoInterest && code == kCorpo))
                interescas(v, code, y, intoNeto);
            if (!e.settings.sobtaInNeto && code == "SOBTA") intoNeto = false;
            std::vector<YearRow*> rws = rowsOf(y, std::nullopt);
            if (intoNeto && !rws.empty()) rws.front()->neto += whole(v);
            if (!e.settings.atPaymentInVectors) continue;
            YearVector* vec = vectorOf(y);
            if (!vec) continue;
            ConceptEntry* entry = nullptr;
            const ConceptEntry* firstCharged = nullptr;
            for (auto& x : vec->entries) {
                if (!entry && x.codcon == code) entry = &x;
                if (!firstCharged && !x.charges.empty() && !x.atPayment) firstCharged = &x;
            }
            if (!entry) continue;
            entry->monto = v;
            entry->base = v;
            if (firstCharged) {
                entry->emision = firstCharged->emision;
                entry->numero = firstCharged->numero;
                entry->vence = firstCharged->vence;
            }
            const auto& bc = y < e.asOfYear ? l.line.an : l.line.cod;
            entry->codes = bc;
            entry->detalle = trimmedRight(l.actividad);
            entry->atPayment = true;
        }
    }
    vars.set(e.slotPeriodo, Value(e.program.text("g_periodo")));
}

Debt DebtEngine::Impl::liquidate(const std::string& acc, uint32_t property) {
    Run run(*this, trimmed(acc));
    run.d.account = run.account;
    run.d.columns = columns;
    run.d.captions = captions;
    run.property = property;
    if (property > ipmae->recordCount()) run.property = property = 0;
    if (property) {
        std::string bytes = ipmae->rawRecord(property);
        xbase::RecordRef r(*ipmae, property, bytes.data());
        if (!r.deleted()) {
            run.actapago = textAt(r, maeActa);
            run.acuerdopag = dateAt(r, maeAcuerdo);
        } else {
            run.property = 0;
        }
    }
    run.steps();
    Debt& d = run.d;
    const bool atPayment =
        d.otrosconceptos || settings.atPaymentRun == DebtSettings::AtPaymentRun::EveryOwing;
    if (d.liquidated && !d.yapago && atPayment) run.otrosconcep();
    return std::move(run.d);
}

DebtEngine::DebtEngine(shell::Program& program, DebtSettings settings)
    : d_(std::make_unique<Impl>(program, std::move(settings))) {
    d_->settings.check();
    d_->readSetup();
}

DebtEngine::~DebtEngine() = default;

const DebtSettings& DebtEngine::settings() const {
    return d_->settings;
}

Debt DebtEngine::liquidate(const std::string& account, uint32_t property) {
    return d_->liquidate(account, property);
}

uint32_t DebtEngine::propertyOf(const std::string& account) {
    auto& e = *d_;
    std::string acc = trimmed(account);
    if (acc.empty()) return 0;
    const int fc = e.maeCuenta;
    if (fc < 0) return 0;
    uint32_t found = 0;
    eachOfKey(*e.ipmae, e.ipmaeTag, fc, acc, [&](const xbase::RecordRef& r) {
        if (!found && !r.deleted()) found = r.recno();
    });
    return found;
}

LedgerStamp ledgerStamp(shell::Program& program, const std::string& account) {
    auto t = templates::openShared(program.dataFolder(), "IPTRAIDC");
    namespace L = templates::IPTRAIDC;
    int fa = t->fieldIndex(L::apu_dir.name), fm = t->fieldIndex(L::monto.name);
    std::string acc = trimmed(account);
    LedgerStamp s;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || trimmed(r.raw(fa)) != acc) return true;
        s.rows++;
        s.highest = std::max(s.highest, r.recno());
        s.montoCents += centsAt(r, fm);
        return true;
    });
    return s;
}

}  // namespace payments
