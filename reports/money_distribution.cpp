#include "reports/money_distribution.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "desk/ui.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace reports {

namespace fs = std::filesystem;
namespace T = templates;
using xbase::Value;
using Kind = Tmpcampos::Kind;

namespace {

bool isPaz(const std::string& code) {
    return code.rfind("PAZ", 0) == 0;
}

struct Payment {
    std::string cuentapre, codcon;
    int periodo;
    double monto, interes, de;
};

// Sums of one output row: per amounts column, interest and discount.
struct Sums {
    std::vector<double> amounts;
    double interes = 0, dscto = 0;
    void add(const std::vector<double>& c, double i, double d) {
        if (amounts.size() < c.size()) amounts.resize(c.size(), 0);
        for (size_t k = 0; k < c.size(); ++k) amounts[k] += c[k];
        interes += i;
        dscto += d;
    }
    double total() const {
        double t = interes - dscto;
        for (double c : amounts) t += c;
        return t;
    }
};

}  // namespace

Tmpcampos buildTmpcampos(const fs::path& dataFolder, xbase::Date desde, xbase::Date hasta) {
    Tmpcampos tmp;
    tmp.concepts = conceptCodes(dataFolder);

    auto ledger = T::openShared(dataFolder, T::IPTRAIDC::kTable);
    ledger->recordCount();
    const int tipo = T::fieldIn(*ledger, T::IPTRAIDC::tipo),
              comp = T::fieldIn(*ledger, T::IPTRAIDC::tipo_comp),
              emi = T::fieldIn(*ledger, T::IPTRAIDC::emision),
              cta = T::fieldIn(*ledger, T::IPTRAIDC::apu_dir),
              ano = T::fieldIn(*ledger, T::IPTRAIDC::prdopago),
              con = T::fieldIn(*ledger, T::IPTRAIDC::codcon),
              mon = T::fieldIn(*ledger, T::IPTRAIDC::monto),
              inte = T::fieldIn(*ledger, T::IPTRAIDC::interes),
              de = T::fieldIn(*ledger, T::IPTRAIDC::de);
    std::vector<Payment> payments;
    ledger->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        if (T::trimmed(r.raw(tipo)) != "CA" || T::trimmed(r.raw(comp)) != "IN") return true;
        const Value when = r.value(emi);
        if (!when.isDate() || when.date().empty() || when.date() < desde || when.date() > hasta)
            return true;
        payments.push_back({T::strippedAt(r, cta), upper(T::strippedAt(r, con)), int(r.number(ano)),
                            -r.number(mon), r.number(inte), r.number(de)});
        return true;
    });
    std::stable_sort(payments.begin(), payments.end(), [](const Payment& a, const Payment& b) {
        if (a.cuentapre != b.cuentapre) return a.cuentapre < b.cuentapre;
        return a.periodo < b.periodo;
    });
    // No payment disappears: a amounts no longer in IPCONCEP gets columns of its own.
    for (const auto& p : payments)
        if (std::find(tmp.concepts.begin(), tmp.concepts.end(), p.codcon) == tmp.concepts.end() &&
            std::find(tmp.orphans.begin(), tmp.orphans.end(), p.codcon) == tmp.orphans.end())
            tmp.orphans.push_back(p.codcon);
    std::sort(tmp.orphans.begin(), tmp.orphans.end());
    tmp.concepts.insert(tmp.concepts.end(), tmp.orphans.begin(), tmp.orphans.end());
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < tmp.concepts.size(); ++i) {
        const std::string& c = tmp.concepts[i];
        at[c] = i;
        tmp.columns.push_back({c, c, Kind::Concept});
        tmp.columns.push_back({"INT" + c, c, Kind::Interest});
        tmp.columns.push_back({"DSCTO" + c, c, Kind::Discount});
    }
    for (const auto& p : payments) {
        if (tmp.lines.empty() || tmp.lines.back().cuentapre != p.cuentapre ||
            tmp.lines.back().periodo != p.periodo)
            tmp.lines.push_back({p.cuentapre, p.periodo, std::vector<double>(tmp.columns.size())});
        auto& v = tmp.lines.back().values;
        const size_t c = at[p.codcon] * 3;
        // Money is never overwritten: a year paid in parts adds its parts.
        v[c] = cents(v[c] + p.monto);
        v[c + 1] = cents(v[c + 1] + p.interes);
        v[c + 2] = cents(v[c + 2] + p.de);
    }
    return tmp;
}

ReportRows distributionRows(const fs::path& dataFolder, const Tmpcampos& tmp,
                            const DistributionInput& in, int systemYear) {
    const auto owners = registerByAccount(dataFolder);
    std::vector<size_t> conceptCols, pazCols;
    for (size_t c = 0; c < tmp.columns.size(); ++c) {
        if (tmp.columns[c].kind != Kind::Concept) continue;
        conceptCols.push_back(c);
        if (isPaz(tmp.columns[c].code)) pazCols.push_back(c);
    }
    struct Line {
        const Owner* owner;
        const Tmpcampos::Line* line;
        std::vector<double> amounts;
        double interes = 0, dscto = 0;
    };
    std::vector<Line> lines;
    for (const auto& l : tmp.lines) {
        if (in.years == Years::Actual && l.periodo != systemYear) continue;
        if (in.years == Years::Anterior && l.periodo >= systemYear) continue;
        const auto it = owners.find(l.cuentapre);
        if (it == owners.end()) continue;
        Line r{&it->second, &l, {}, 0, 0};
        for (size_t c = 0; c < tmp.columns.size(); ++c) {
            switch (tmp.columns[c].kind) {
                case Kind::Concept:
                    r.amounts.push_back(l.values[c]);
                    break;
                case Kind::Interest:
                    r.interes += l.values[c];
                    break;
                case Kind::Discount:
                    r.dscto += l.values[c];
                    break;
            }
        }
        lines.push_back(std::move(r));
    }

    ReportRows out;
    const std::vector<std::string> property = {"Codpre", "NombreCompleto", "Direccion",
                                               "Cuentapre"};
    auto propertyValues = [](const Owner& o) {
        return Row{Value(o.codpre), Value(o.nombreCompleto()), Value(o.direccion),
                   Value(o.cuentapre)};
    };
    auto conceptNames = [&] {
        for (size_t c : conceptCols) out.names.push_back(tmp.columns[c].name);
    };
    auto sumsRow = [](Row r, const Sums& s, size_t concepts) {
        for (size_t k = 0; k < concepts; ++k)
            r.push_back(Value(cents(k < s.amounts.size() ? s.amounts[k] : 0)));
        r.push_back(Value(cents(s.interes)));
        r.push_back(Value(cents(s.dscto)));
        r.push_back(Value(cents(s.total())));
        return r;
    };
    // Per property, in property-code order.
    auto byProperty = [&] {
        std::map<std::string, std::pair<const Owner*, Sums>> m;
        for (const auto& l : lines) {
            auto& e = m[l.owner->codpre + '\x01' + l.owner->cuentapre];
            e.first = l.owner;
            e.second.add(l.amounts, l.interes, l.dscto);
        }
        return m;
    };

    if (in.tipo == DistributionType::Detallado) {
        out.names = {"Codpre", "NombreCompleto", "Direccion", "Cuentapre", "Periodo"};
        conceptNames();
        out.names.insert(out.names.end(), {"Interes", "Dscto", "Total"});
        for (const auto& l : lines) {
            Row r = propertyValues(*l.owner);
            r.push_back(Value(l.line->periodo));
            Sums s;
            s.add(l.amounts, l.interes, l.dscto);
            out.rows.push_back(sumsRow(std::move(r), s, conceptCols.size()));
        }
        return out;
    }
    switch (in.grouping) {
        case Grouping::Predio: {
            out.names = property;
            conceptNames();
            out.names.insert(out.names.end(), {"Interes", "Dscto", "Total"});
            for (const auto& [key, e] : byProperty())
                out.rows.push_back(sumsRow(propertyValues(*e.first), e.second, conceptCols.size()));
            break;
        }
        case Grouping::Conceptos: {
            conceptNames();
            out.names.insert(out.names.end(), {"Interes", "Dscto", "Total"});
            Sums s;
            for (const auto& l : lines) s.add(l.amounts, l.interes, l.dscto);
            out.rows.push_back(sumsRow({}, s, conceptCols.size()));
            break;
        }
        case Grouping::ConceptosVigencia: {
            out.names = {"Vigencia"};
            conceptNames();
            out.names.insert(out.names.end(), {"Interes", "Dscto", "Total"});
            std::map<int, Sums> years;
            for (const auto& l : lines) years[l.line->periodo].add(l.amounts, l.interes, l.dscto);
            for (const auto& [year, s] : years)
                out.rows.push_back(sumsRow({Value(year)}, s, conceptCols.size()));
            break;
        }
        case Grouping::Intereses:
        case Grouping::Descuentos: {
            const bool interest = in.grouping == Grouping::Intereses;
            out.names = property;
            out.names.push_back(interest ? "Interes" : "Dscto");
            for (const auto& [key, e] : byProperty()) {
                const double v = cents(interest ? e.second.interes : e.second.dscto);
                if (v == 0) continue;
                Row r = propertyValues(*e.first);
                r.push_back(Value(v));
                out.rows.push_back(std::move(r));
            }
            break;
        }
        case Grouping::PazSalvo: {
            out.names = property;
            for (size_t c : pazCols) out.names.push_back(tmp.columns[c].name);
            for (const auto& [key, e] : byProperty()) {
                Row r = propertyValues(*e.first);
                bool every = !pazCols.empty();
                for (size_t c : pazCols) {
                    const size_t k = size_t(std::find(conceptCols.begin(), conceptCols.end(), c) -
                                            conceptCols.begin());
                    const double v = cents(k < e.second.amounts.size() ? e.second.amounts[k] : 0);
                    every = every && v != 0;
                    r.push_back(Value(v));
                }
                if (every) out.rows.push_back(std::move(r));
            }
            break;
        }
    }
    return out;
}

MoneyDistribution::MoneyDistribution(shell::Program& program, SpreadsheetFactory spreadsheet)
    : program_(program), spreadsheet_(std::move(spreadsheet)) {}

MoneyDistribution::Refusal MoneyDistribution::refusal(const DistributionInput& in) const {
    if (T::trimmed(in.nombre).empty())
        return {std::string(distribution_text::NoName), true, desk::Icon::Information};
    if (in.desde > in.hasta) return {std::string(distribution_text::Dates), false};
    const auto codes = conceptCodes(program_.dataFolder());
    const bool paz = std::any_of(codes.begin(), codes.end(), isPaz);
    if (codes.empty() ||
        (in.tipo == DistributionType::Resumido && in.grouping == Grouping::PazSalvo && !paz))
        return {std::string(distribution_text::NoConcepts), true};
    return {};
}

bool MoneyDistribution::aceptar(const DistributionInput& in) {
    desk::Ui& ui = program_.ui();
    if (const Refusal r = refusal(in); !r.text.empty()) {
        ui.inform(r.text, r.titled ? std::optional<std::string>(desk::kTitle) : std::nullopt,
                  r.icon);
        return false;
    }
    const fs::path data = program_.dataFolder();
    tmp_ = buildTmpcampos(data, in.desde, in.hasta);
    if (!tmp_.orphans.empty()) {
        std::string codes;
        for (const auto& c : tmp_.orphans) codes += (codes.empty() ? "" : ", ") + c;
        ui.inform("Hay pagos de conceptos que ya no están en la tabla de conceptos: " + codes +
                      ". Se informan en columnas propias al final.",
                  desk::kTitle, desk::Icon::Exclamation);
    }
    result_ = distributionRows(data, tmp_, in, program_.now().date.year());

    const std::vector<desk::HeaderText> property = {
        {"A", "Predio"}, {"B", "Propietario"}, {"C", "Dirección"}, {"D", "Cuentapre"}};
    std::vector<desk::HeaderText> headers;
    std::string range;
    if (in.tipo == DistributionType::Detallado) {
        headers = property;
        headers.push_back({"E", "Vigencia"});
        range = "A1:P1";
    } else {
        switch (in.grouping) {
            case Grouping::Predio:
                headers = property;
                range = "A1:O1";
                break;
            case Grouping::Conceptos:
                range = "A1:K1";
                break;
            case Grouping::ConceptosVigencia:
                range = "A1:L1";
                break;
            case Grouping::Intereses:
                range = "A1:E1";
                break;
            case Grouping::Descuentos:
            case Grouping::PazSalvo:
                headers = property;
                range = "A1:E1";
                break;
        }
    }
    const platform::Exported written =
        exportResult(program_, result_, distribution_text::BaseName, platform::XlsFormat::Excel2);
    auto app = spreadsheet_();
    openResult(program_, *app, written, distribution_text::BaseName, headers, range, false);
    return true;
}

std::vector<std::string> distributionNames(const fs::path& dataFolder) {
    std::vector<std::string> names{""};
    auto t = T::openIfPresent(dataFolder, T::IPDISTRI::kTable);
    if (!t) return names;
    const int nombre = T::fieldIn(*t, T::IPDISTRI::nombre);
    t->recordCount();
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string n = T::trimmedAt(r, nombre);
        if (!T::trimmed(n).empty()) names.push_back(std::move(n));
        return true;
    });
    return names;
}

}  // namespace reports
