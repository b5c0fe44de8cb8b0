#include "reports/delinquent_bulletin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "desk/ui.h"
#include "platform/folders.h"
#include "posting/ledger_row.h"
#include "posting/range_lock.h"
#include "posting/suite_programs.h"
#include "reports/ledger_reads.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/field.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace reports {

namespace fs = std::filesystem;
namespace T = templates;
using xbase::makeField;
using xbase::Value;

namespace {

const std::string kSkippedAccount = "A0001";
constexpr size_t kNamePart = 25;

const std::string kDeudas = "deudasPredial", kBoletin = "BoletinMorososPredial",
                  kNaturales = "boletinP", kJuridicas = "boletijP";

Value whole(double v) {
    return Value(xbase::roundHalfAway(v, 0));
}

std::string trim(std::string_view s) {
    return T::trimmed(s);
}

// The file of a table of the run, and the name it is written under until the run ends well.
fs::path finalPath(const fs::path& data, const std::string& table) {
    return platform::resolveInFolder(data, table + ".DBF");
}
fs::path freshPath(const fs::path& data, const std::string& table) {
    return data / (table + ".NEW");
}

// Puts a table written under its temporary name in place of the earlier one, index and memo
// files of the earlier one included (the new tables have neither).
void putInPlace(const fs::path& data, const std::string& table) {
    const fs::path target = finalPath(data, table);
    for (const char* ext : {".CDX", ".FPT", ".DBT"}) {
        std::error_code ec;
        fs::remove(platform::resolveInFolder(data, table + ext), ec);
    }
    fs::rename(freshPath(data, table), target);
}

void dropFresh(const fs::path& data, const std::vector<std::string>& tables) {
    for (const auto& t : tables) {
        std::error_code ec;
        fs::remove(freshPath(data, t), ec);
    }
}

std::string idText(double numeroIde) {
    const double v = std::round(numeroIde);
    if (v <= 0) return "0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

std::string digitText(double v) {
    std::string s = std::to_string(static_cast<long long>(std::llround(v)));
    return s.substr(0, 1);
}

std::string cut(std::string s, size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

struct Holder {
    uint32_t recno = 0;
    std::string cuenta;
    double numeroIde = 0, digveri = 0, tipoIdent = 0;
    std::string nombres, apellidos;
};

struct DebtRow {
    std::string cuenta, numero;
    double neto = 0;
};

}  // namespace

payments::DebtSettings bulletinSettings(xbase::Date asOf, const BulletinReduction& r) {
    using S = payments::DebtSettings;
    S s;
    s.asOf = asOf;
    // One debt row per bill, the ledger in tax-year order, each year closed once.
    s.grouping = S::Grouping::Bill;
    s.chargeOrder = S::ChargeOrder::YearConceptBill;
    s.closeYearOnce = true;
    s.netting = S::Netting::BillOnly;
    s.debitNotes = S::DebitNotes::AsDebt;
    s.agreementFreeze = false;
    s.surcharge = S::Surcharge::Off;
    s.partialPaymentRule = false;
    s.priorityCheck = false;
    s.interestPaid = S::InterestPaid::RowByRow;
    s.reduction = S::Reduction{r.autodesc == 1, r.autodesc == 1 ? r.porcenta : 0,
                               r.autodesc == 1 ? r.anodscto : 0};
    s.reductionScope = S::ReductionScope::ByYearAndConcept;
    s.atPaymentInterest = S::AtPaymentInterest::CasOnly;
    s.reliquidation = S::Reliquidation::LatestYear;
    s.atPaymentRun = S::AtPaymentRun::EveryOwing;
    return s;
}

NameParts splitName(std::string_view text) {
    const std::string t = trim(text);
    const size_t blank = t.find(' ');
    if (blank == std::string::npos) return {cut(t, kNamePart), ""};
    return {cut(t.substr(0, blank), kNamePart), cut(t.substr(blank + 1), kNamePart)};
}

bool filledBulletinConcept(std::string_view code) {
    static const std::set<std::string, std::less<>> filled{
        "IMPRE", "CORPA", "CAS",   "RECIB", "CORPO", "CAMIN", "FONVI", "VIVI",
        "REFOR", "BOMBE", "RECOF", "SOBRE", "ASEO",  "BARRI", "SOBTA", "SEGVI"};
    return filled.count(trim(code)) > 0;
}

DelinquentBulletin::DelinquentBulletin(shell::Program& program) : program_(program) {
    shell::ParameterRecord p;
    try {
        p = shell::ParameterRecord::read(program_.dataFolder());
    } catch (const std::exception&) {
        p = {};  // no parameter table: read as not authorised
    }
    if (p.autodesc == shell::kDiscountAuthorised)
        reduction_ = {1, p.porcenta, static_cast<int>(p.anodscto)};
    program_.set("g_autodesc", Value(double(reduction_.autodesc)));
    program_.set("g_porcenta", Value(reduction_.porcenta));
    program_.set("G_AñoDescuento", Value(double(reduction_.anodscto)));
}

DelinquentBulletin::Outcome DelinquentBulletin::run(BulletinType type) {
    const fs::path data = program_.dataFolder();
    const auto now = program_.now();
    const std::string who =
        "el usuario " + (program_.user.empty() ? std::string("?") : program_.user) +
        " en la estación " +
        (program_.workstation.empty() ? std::string("?") : program_.workstation) + " desde las " +
        posting::horaText(now) + " del " + posting::dateText(now.date);
    posting::RunLock lock(data, kLockFile, who);
    if (!lock.held()) {
        const std::string holder = trim(lock.holder());
        program_.ui().inform("El Boletín de Deudores Morosos ya se está generando" +
                                 (holder.empty() ? std::string() : ": lo genera " + holder) +
                                 ".\nEspere a que termine para generarlo de nuevo.",
                             desk::kTitle, desk::Icon::Stop);
        return Outcome::Busy;
    }
    const std::vector<std::string> tables{kDeudas, kBoletin, kNaturales, kJuridicas};
    try {
        write(type);
    } catch (const std::exception& e) {
        dropFresh(data, tables);
        program_.ui().inform(std::string("No se pudo generar el Boletín de Deudores Morosos; "
                                         "el boletín anterior queda como estaba.\n") +
                                 e.what(),
                             desk::kTitle, desk::Icon::Stop);
        return Outcome::Failed;
    }
    program_.ui().inform(
        std::string(10, ' ') + "Reporte Generado Satisfactoriamente" + std::string(7, ' ') + "\n" +
            std::string(6, ' ') + "Si tiene el Programa de Industia y Comercio...\n" +
            std::string(4, ' ') + "Por favor Generar el MISMO Reporte en ese Módulo",
        desk::kTitle, desk::Icon::Information);
    return Outcome::Done;
}

void DelinquentBulletin::write(BulletinType type) {
    const fs::path data = program_.dataFolder();
    owing_ = debtRows_ = debtors_ = 0;
    // Every date-dependent step of the run is as of the working date.
    xbase::Date asOf = program_.date("g_fecha");
    if (asOf.empty()) asOf = program_.now().date;
    program_.set("g_fec_ca", Value(asOf));
    const int asOfYear = asOf.year();

    // The detail table: one concept field per IPCONCEP row.
    const std::vector<std::string> codes = conceptCodes(data);
    xbase::FieldList deudasFields{makeField("vlrliq", 'N', 20)};
    for (const auto& c : codes) deudasFields.push_back(makeField(c, 'N', 20));
    for (auto f :
         {makeField("numero", 'C', 8), makeField("emision", 'D'), makeField("vence", 'D'),
          makeField("interes", 'N', 20), makeField("descuen", 'N', 20), makeField("neto", 'N', 20),
          makeField("dias", 'N', 6), makeField("ano", 'N', 4), makeField("cuenta", 'C', 5),
          makeField("inimpre", 'N', 20), makeField("incon2", 'N', 20),
          makeField("inimpre3", 'N', 20), makeField("incon3", 'N', 20),
          makeField("inimpre4", 'N', 20), makeField("incon4", 'N', 20)})
        deudasFields.push_back(f);
    auto deudas = xbase::Table::create(freshPath(data, kDeudas), deudasFields, {}, true);

    // Owing accounts: the ledger's sum of `monto` above zero.
    std::unordered_map<std::string, int64_t> balance;
    {
        auto ledger = T::openShared(data, T::IPTRAIDC::kTable);
        const int acc = T::fieldIn(*ledger, T::IPTRAIDC::apu_dir),
                  mon = T::fieldIn(*ledger, T::IPTRAIDC::monto);
        ledger->recordCount();
        ledger->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            const std::string a = T::trimmedAt(r, acc);
            if (!a.empty()) balance[a] += std::llround(T::numberAt(r, mon) * 100);
            return true;
        });
    }
    std::map<std::string, Holder> owing;  // by account, ascending
    {
        auto mae = T::openShared(data, T::IPMAE::kTable);
        const int cta = T::fieldIn(*mae, T::IPMAE::cuentapre),
                  ide = T::fieldIn(*mae, T::IPMAE::numero_ide),
                  dig = T::fieldIn(*mae, T::IPMAE::digveri),
                  tip = T::fieldIn(*mae, T::IPMAE::tipo_ident),
                  nom = T::fieldIn(*mae, T::IPMAE::nombres),
                  ape = T::fieldIn(*mae, T::IPMAE::apellidos);
        mae->recordCount();
        mae->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            const std::string a = T::trimmedAt(r, cta);
            if (a.empty() || a == kSkippedAccount || owing.count(a)) return true;
            auto b = balance.find(a);
            if (b == balance.end() || b->second <= 0) return true;
            owing[a] = {r.recno(),           a,
                        T::numberAt(r, ide), T::numberAt(r, dig),
                        T::numberAt(r, tip), T::trimmedAt(r, nom),
                        T::trimmedAt(r, ape)};
            return true;
        });
    }

    owing_ = owing.size();

    // Each owing property liquidated; its debt rows of years up to the working date's year.
    std::vector<DebtRow> detail;
    {
        payments::DebtEngine engine(program_, bulletinSettings(asOf, reduction_));
        std::vector<int> from(codes.size(), -1);
        std::vector<std::string> columns;
        auto progress = program_.ui().progress("Boletín de Deudores Morosos", int(owing.size()));
        const std::string count = std::to_string(owing.size());
        // Some 500 steps at most: the window does not slow a large register.
        const size_t every = std::max<size_t>(1, owing.size() / 500);
        size_t done = 0;
        for (const auto& [account, owner] : owing) {
            if (++done % every == 0 || done == owing.size())
                progress->step(int(done), "Liquidando " + std::to_string(done) + " / " + count);
            const payments::Debt d = engine.liquidate(account, owner.recno);
            if (!d.liquidated || d.yapago || !d.assessed) continue;
            if (d.columns != columns) {
                columns = d.columns;
                for (size_t i = 0; i < codes.size(); ++i)
                    from[i] = filledBulletinConcept(codes[i]) ? d.column(codes[i]) : -1;
            }
            for (const auto& y : d.years) {
                const int ano = std::atoi(y.periodo.c_str());
                if (ano > asOfYear) continue;
                const payments::ConceptRow* c = d.conceptRow(ano);
                if (!c) continue;  // debit notes alone: no amounts per concept
                std::vector<Value> row{whole(y.vlrliq)};
                for (size_t i = 0; i < codes.size(); ++i)
                    row.push_back(from[i] >= 0 && size_t(from[i]) < c->amounts.size()
                                      ? whole(c->amounts[size_t(from[i])])
                                      : Value(0.0));
                for (Value v :
                     {Value(y.numero), Value(y.emision), Value(c->vence), whole(y.interes),
                      whole(y.descuen), whole(y.neto), Value(double(y.dias)), Value(double(ano)),
                      Value(account), whole(y.inimpre), whole(y.incon2), Value(0.0), Value(0.0),
                      Value(0.0), Value(0.0)})
                    row.push_back(std::move(v));
                deudas->append(row);
                detail.push_back({account, y.numero, xbase::roundHalfAway(y.neto, 0)});
            }
        }
    }
    deudas->flush();
    deudas.reset();
    debtRows_ = detail.size();

    // The debtors: one per identification number, check digit, type and names.
    const xbase::FieldList boletinFields{
        makeField("numide", 'C', 20),     makeField("numverif", 'C', 1),
        makeField("nomobl", 'C', 20),     makeField("codide", 'C', 1),
        makeField("nombre_pj", 'C', 100), makeField("prinom", 'C', 25),
        makeField("segnom", 'C', 25),     makeField("priape", 'C', 25),
        makeField("segape", 'C', 25),     makeField("valobl", 'N', 15)};
    auto boletin = xbase::Table::create(freshPath(data, kBoletin), boletinFields, {}, true);
    const int kind = static_cast<int>(type);
    struct Debtor {
        std::string numide, numverif, codide, nombres, apellidos;
        double ide = 0;
        double valobl = 0;
    };
    using Key = std::tuple<double, double, double, std::string, std::string>;
    std::map<Key, Debtor> debtors;
    std::map<double, std::string> highest;  // by identification number
    if (kind <= 2) {
        for (const auto& r : detail) {
            const Holder& o = owing.at(r.cuenta);
            std::string& h = highest[o.numeroIde];
            h = std::max(h, trim(r.numero));
            Debtor& dbt = debtors[{o.numeroIde, o.digveri, o.tipoIdent, o.nombres, o.apellidos}];
            if (dbt.numide.empty())
                dbt = {idText(o.numeroIde),
                       digitText(o.digveri),
                       digitText(o.tipoIdent),
                       o.nombres,
                       o.apellidos,
                       o.numeroIde,
                       0};
            dbt.valobl += r.neto;
        }
    }
    std::vector<std::vector<Value>> naturales, juridicas;
    for (const auto& [key, dbt] : debtors) {
        const std::string nomobl = highest[dbt.ide];
        std::vector<Value> row;
        if (kind == 1) {
            const NameParts n = splitName(dbt.nombres), a = splitName(dbt.apellidos);
            row = {Value(dbt.numide), Value(""),        Value(nomobl),   Value(dbt.codide),
                   Value(""),         Value(n.first),   Value(n.second), Value(a.first),
                   Value(a.second),   Value(dbt.valobl)};
            if (trim(dbt.codide) == "1")
                naturales.push_back(
                    {row[0], row[2], row[3], row[5], row[6], row[7], row[8], row[9]});
        } else {
            row = {Value(dbt.numide),
                   Value(dbt.numverif),
                   Value(nomobl),
                   Value(dbt.codide),
                   Value(cut(dbt.nombres, 100)),
                   Value(""),
                   Value(""),
                   Value(""),
                   Value(""),
                   Value(dbt.valobl)};
            if (trim(dbt.codide) == "2")
                juridicas.push_back({row[0], row[1], row[2], row[3], row[4], row[9]});
        }
        boletin->append(row);
    }
    boletin->flush();
    boletin.reset();
    debtors_ = debtors.size();

    std::vector<std::string> done{kDeudas, kBoletin};
    if (kind == 1) {
        auto t = xbase::Table::create(freshPath(data, kNaturales),
                                      {makeField("numide", 'C', 20), makeField("nomobl", 'C', 20),
                                       makeField("codide", 'C', 1), makeField("prinom", 'C', 25),
                                       makeField("segnom", 'C', 25), makeField("priape", 'C', 25),
                                       makeField("segape", 'C', 25), makeField("valobl", 'N', 15)},
                                      {}, true);
        for (const auto& r : naturales) t->append(r);
        t->flush();
        done.push_back(kNaturales);
    } else if (kind == 2) {
        auto t =
            xbase::Table::create(freshPath(data, kJuridicas),
                                 {makeField("numide", 'C', 20), makeField("numverif", 'C', 1),
                                  makeField("nomobl", 'C', 20), makeField("codide", 'C', 1),
                                  makeField("nombre_pj", 'C', 100), makeField("valobl", 'N', 15)},
                                 {}, true);
        for (const auto& r : juridicas) t->append(r);
        t->flush();
        done.push_back(kJuridicas);
    }
    // Every table written: the earlier bulletin replaced.
    for (const auto& t : done) putInPlace(data, t);
}

}  // namespace reports
