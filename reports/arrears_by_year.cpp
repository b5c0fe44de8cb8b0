#include "reports/arrears_by_year.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "desk/ui.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace reports {

namespace fs = std::filesystem;
namespace T = templates;
using xbase::Value;
using Box = ArrearsRefusal::Box;

namespace {

// The concept columns of `factura` that receive amounts; every other stays zero.
const std::vector<std::string> kFilled{"IMPRE", "CORPA", "CAS",  "RECIB", "SOBRE",
                                       "BOMBE", "CAMIN", "ASEO", "BARRI", "RECOF"};

// A year box: empty or "0000" is 0.
int yearOf(const std::string& text) {
    const std::string t = stripped(text);
    if (t.empty()) return 0;
    for (char c : t)
        if (c < '0' || c > '9') return 0;
    return std::atoi(t.c_str());
}

struct Concept {
    std::string code;
    bool accounted = false;  // `cntblzar` or `generar` is "F" or "P"
};

std::vector<Concept> concepts(const fs::path& data) {
    auto t = T::openShared(data, T::IPCONCEP::kTable);
    const int cod = T::fieldIn(*t, T::IPCONCEP::codcon),
              cnt = T::fieldIn(*t, T::IPCONCEP::cntblzar),
              gen = T::fieldIn(*t, T::IPCONCEP::generar);
    std::vector<Concept> out;
    t->recordCount();
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        const std::string code = upper(T::strippedAt(r, cod));
        if (code.empty()) return true;
        auto fp = [&](int f) {
            const std::string v = upper(T::strippedAt(r, f));
            return v == "F" || v == "P";
        };
        out.push_back({code, fp(cnt) || fp(gen)});
        return true;
    });
    return out;
}

bool priorityTableEmpty(const fs::path& data) {
    auto t = T::openIfPresent(data, T::IPPRRIDA::kTable);
    if (!t) return true;
    bool any = false;
    t->recordCount();
    t->scan([&](const xbase::RecordRef& r) {
        any = !r.deleted();
        return !any;
    });
    return !any;
}

}  // namespace

payments::DebtSettings arrearsSettings(xbase::Date systemDate) {
    using S = payments::DebtSettings;
    S s;
    s.asOf = systemDate;
    s.interestBasis = S::InterestBasis::Days;
    s.agreementFreeze = true;
    s.surcharge = S::Surcharge::Off;
    s.grouping = S::Grouping::Year;
    s.atPaymentRun = S::AtPaymentRun::EveryOwing;
    return s;
}

std::vector<std::string> conceptList(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string code = upper(stripped(text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (!code.empty()) out.push_back(code);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

ArrearsByYear::ArrearsByYear(shell::Program& program, SpreadsheetFactory spreadsheet)
    : program_(program), spreadsheet_(std::move(spreadsheet)) {}

ArrearsRefusal ArrearsByYear::refusal(const ArrearsInput& in) const {
    const int desde = yearOf(in.anoDesde), hasta = yearOf(in.anoHasta);
    const int current = program_.now().date.year();
    if (desde == 0) return {"El Campo 'AÑO DESDE' es Obligatorio para el Informe", Box::AnoDesde};
    if (hasta == 0) return {"El Campo 'AÑO HASTA' es Obligatorio para el Informe", Box::AnoHasta};
    if (desde < 1900 || desde > current)
        return {"El 'AÑO DESDE' NO es Válido", Box::AnoDesde, true};
    if (hasta < 1900 || hasta > current)
        return {"El 'AÑO HASTA' NO es Válido", Box::AnoHasta, true};
    if (desde > hasta) return {"El 'AÑO DESDE' Debe ser MENOR 'AÑO HASTA'"};
    const std::string p1 = stripped(in.predioDesde), p2 = stripped(in.predioHasta);
    if (p1.empty())
        return {"El Campo 'PREDIO DESDE' es Obligatorio para el Informe", Box::PredioDesde};
    if (p2.empty())
        return {"El Campo 'PREDIO HASTA' es Obligatorio para el Informe", Box::PredioHasta};
    const fs::path data = program_.dataFolder();
    if (!propertyExists(data, p1))
        return {"Este Código de Predio NO Existe", Box::PredioDesde, true};
    if (!propertyExists(data, p2))
        return {"Este Código de Predio NO Existe", Box::PredioHasta, true};
    if (!in.resumido) {
        const auto all = concepts(data);
        for (const auto& code : conceptList(in.conceptos))
            if (std::none_of(all.begin(), all.end(),
                             [&](const Concept& c) { return c.code == code; }))
                return {"El concepto " + code + " no existe"};
    }
    if (priorityTableEmpty(data)) return {"No se ha parametrizado la tabla de prioridades"};
    return {};
}

bool ArrearsByYear::aceptar(const ArrearsInput& in) {
    if (const ArrearsRefusal r = refusal(in); !r.text.empty()) {
        program_.ui().inform(r.text, desk::kTitle, desk::Icon::Stop);
        return false;
    }
    const fs::path data = program_.dataFolder();
    const int desde = yearOf(in.anoDesde), hasta = yearOf(in.anoHasta);
    const std::string p1 = stripped(in.predioDesde), p2 = stripped(in.predioHasta);
    const std::vector<Concept> all = concepts(data);

    // The working table: one concept column per IPCONCEP row.
    factura_ = {};
    factura_.names = {"vlrliq", "emision", "vence", "interes", "inimpre", "incon2"};
    for (const auto& c : all) factura_.names.push_back(c.code);
    factura_.names.insert(factura_.names.end(), {"descuen", "neto", "dias", "ano", "cuenta"});

    // The properties of the range, by text comparison on the code.
    struct Property {
        std::string cuentapre, codpre;
        uint32_t recno;
    };
    std::vector<Property> selected;
    {
        auto mae = T::openShared(data, T::IPMAE::kTable);
        const int cod = T::fieldIn(*mae, T::IPMAE::codpre),
                  cta = T::fieldIn(*mae, T::IPMAE::cuentapre);
        mae->recordCount();
        mae->scan([&](const xbase::RecordRef& r) {
            if (r.deleted()) return true;
            const std::string code = T::strippedAt(r, cod);
            if (code >= p1 && code <= p2)
                selected.push_back({T::strippedAt(r, cta), code, r.recno()});
            return true;
        });
    }
    payments::DebtEngine engine(program_, arrearsSettings(program_.now().date));
    struct Kept {
        std::string cuenta;
        int ano, dias;
        double total, impre, interes;
        Row concepts;  // in `all` order
    };
    std::vector<Kept> kept;
    for (const auto& p : selected) {
        const payments::Debt d = engine.liquidate(p.cuentapre, p.recno);
        if (!d.liquidated || d.years.empty()) continue;
        std::vector<int> done;
        for (const auto& y : d.years) {
            const int ano = std::atoi(y.periodo.c_str());
            // A year in instalments is one row: its closing values are taken once.
            if (std::find(done.begin(), done.end(), ano) != done.end()) continue;
            done.push_back(ano);
            const payments::ConceptRow* c = d.conceptRow(ano);
            if (!c) continue;
            Row row{Value(y.vlrliq),  Value(y.emision), Value(c->vence),
                    Value(y.interes), Value(y.inimpre), Value(y.incon2)};
            double total = y.interes, impre = 0;
            Row amounts;
            for (const auto& k : all) {
                double v = 0;
                if (std::find(kFilled.begin(), kFilled.end(), k.code) != kFilled.end()) {
                    const int col = d.column(k.code);
                    if (col >= 0 && size_t(col) < c->amounts.size()) v = c->amounts[size_t(col)];
                }
                if (k.accounted) total += v;
                if (k.code == "IMPRE") impre = v;
                row.push_back(Value(v));
                amounts.push_back(Value(v));
            }
            row.insert(row.end(), {Value(y.descuen), Value(y.neto), Value(y.dias), Value(ano),
                                   Value(p.cuentapre)});
            factura_.rows.push_back(row);
            if (ano >= desde && ano <= hasta)
                kept.push_back({p.cuentapre, ano, y.dias, total, impre, y.interes, amounts});
        }
    }

    const auto owners = registerByAccount(data);
    const std::vector<std::string> property = {"codpre", "nombre_pre", "direccion", "nombre",
                                               "numero_ide"};
    auto propertyRow = [&](const Owner& o) {
        return Row{Value(o.codpre), Value(o.nombrePre), Value(o.direccion),
                   Value(o.nombreCompleto()), o.numeroIde};
    };
    result_ = {};
    std::string base;
    std::vector<desk::HeaderText> headers = {{"A", "Código Predio"},
                                             {"B", "Nombre Predio"},
                                             {"C", "Dirección"},
                                             {"D", "Nombre Propietario"},
                                             {"E", "Cédula"}};
    std::string range;
    if (in.resumido) {
        base = "CarteraResumida";
        result_.names = property;
        result_.names.insert(result_.names.end(), {"atrasos", "total", "tot_impre", "totinteres"});
        struct Sum {
            int atrasos = 0;
            double total = 0, impre = 0, interes = 0;
        };
        std::map<std::string, std::pair<const Owner*, Sum>> byCode;  // summary rows by code
        for (const auto& k : kept) {
            const auto it = owners.find(k.cuenta);
            if (it == owners.end()) continue;
            auto& e = byCode[it->second.codpre + '\x01' + k.cuenta];
            e.first = &it->second;
            ++e.second.atrasos;
            e.second.total += k.total;
            e.second.impre += k.impre;
            e.second.interes += k.interes;
        }
        for (const auto& [key, e] : byCode) {
            Row r = propertyRow(*e.first);
            r.insert(r.end(), {Value(e.second.atrasos), Value(e.second.total),
                               Value(e.second.impre), Value(e.second.interes)});
            result_.rows.push_back(std::move(r));
        }
        headers.insert(
            headers.end(),
            {{"F", "Años Atrasos"}, {"G", "TOTAL DEUDA"}, {"H", "PREDIAL"}, {"I", "INTERESES"}});
        range = "A1:I1";
    } else {
        base = "CarteraDetallada";
        const std::vector<std::string> columns = conceptList(in.conceptos);
        result_.names = property;
        result_.names.insert(result_.names.end(), {"ano", "dias", "total"});
        result_.names.insert(result_.names.end(), columns.begin(), columns.end());
        std::vector<std::pair<const Owner*, const Kept*>> lines;
        for (const auto& k : kept)
            if (const auto it = owners.find(k.cuenta); it != owners.end())
                lines.push_back({&it->second, &k});
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
            if (a.first->codpre != b.first->codpre) return a.first->codpre < b.first->codpre;
            return a.second->ano < b.second->ano;
        });
        for (const auto& [o, k] : lines) {
            Row r = propertyRow(*o);
            r.insert(r.end(), {Value(k->ano), Value(k->dias), Value(k->total)});
            // The typed codes only ever select columns.
            for (const auto& code : columns)
                for (size_t i = 0; i < all.size(); ++i)
                    if (all[i].code == code) r.push_back(k->concepts[i]);
            result_.rows.push_back(std::move(r));
        }
        headers.insert(headers.end(), {{"F", "Año"}, {"G", "Atrasos"}, {"H", "DEUDA"}});
        range = "A1:H1";
    }
    const platform::Exported written =
        exportResult(program_, result_, base, platform::XlsFormat::Excel2);
    auto app = spreadsheet_();
    openResult(program_, *app, written, base, headers, range, false);
    return true;
}

}  // namespace reports
