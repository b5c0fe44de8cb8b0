// The payment bill's print options: see print_options.h. FrmPagosOpciones
// (payments/ui/frmpagosopciones.cpp) is its screen.
#include "payments/print_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "payments/debt.h"
#include "payments/payment_tables.h"
#include "platform/folders.h"
#include "platform/report_expr.h"
#include "platform/report_layout.h"
#include "shell/funciones.h"
#include "shell/parameters.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/field.h"
#include "xbase/table.h"

namespace payments {

using templates::trimmed;
using xbase::Value;

namespace {

std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string ymd(xbase::Date d) {
    if (d.empty()) return std::string(8, ' ');
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d", d.year(), d.month(), d.day());
    return b;
}

platform::LayoutPlaces placesOf(shell::Program& program) {
    return {program.dataFolder(), program.programFolder(), kPrintOptionsScreen};
}

// The year filter as a stored expression over the year field Periodo (text).
std::string restriction(BillYears option, int working, int desde, int hasta) {
    auto year = [](int y) { return "\"" + std::to_string(y) + "\""; };
    switch (option) {
        case BillYears::CurrentAndEarlier:
            return "Periodo <= " + year(working);
        case BillYears::Current:
            return "Periodo = " + year(working);
        case BillYears::Earlier:
            return "Periodo < " + year(working);
        case BillYears::Interval:
            return "Periodo >= " + year(desde) + " AND Periodo <= " + year(hasta);
        case BillYears::Marked:
            break;
    }
    return {};
}

// The assessed values of an account by year: the first row of each year.
std::map<int, double> avaluos(shell::Program& program, const std::string& account) {
    namespace A = templates::IPAVALUO;
    std::map<int, double> out;
    auto t = templates::openIfPresent(program.dataFolder(), A::kTable);
    if (!t) return out;
    int fc = t->fieldIndex(A::cuentapre.name), fp = t->fieldIndex(A::periodo.name),
        fa = t->fieldIndex(A::avaluo.name);
    t->scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && templates::strippedAt(r, fc) == account)
            out.emplace(int(templates::numberAt(r, fp)), templates::numberAt(r, fa));
        return true;
    });
    return out;
}

const std::vector<std::string> kYearFields = {
    "fila",    "periodo", "totalbase", "vlrliq", "emision", "vence_b", "interes",
    "descuen", "neto",    "dias",      "marcar", "inimpre", "incon2"};

std::vector<Value> yearValues(const YearRow& y) {
    return {Value(y.fila),    Value(y.periodo), Value(y.totalbase), Value(y.vlrliq),
            Value(y.emision), Value(y.vence),   Value(y.interes),   Value(y.descuen),
            Value(y.neto),    Value(y.dias),    Value(y.marcar),    Value(y.inimpre),
            Value(y.incon2)};
}

// The concept amounts of a tax year, summed over its rows.
std::vector<double> yearAmounts(const Debt& d, int ano) {
    std::vector<double> sum(d.columns.size(), 0.0);
    for (const auto& r : d.conceptRows)
        if (r.ano == ano)
            for (size_t i = 0; i < sum.size() && i < r.amounts.size(); ++i) sum[i] += r.amounts[i];
    return sum;
}

}  // namespace

BillYearChoice billYears(BillYears option, int workingYear, const std::vector<int>& debtYears,
                         const std::vector<int>& marked, int desde, int hasta) {
    BillYearChoice c;
    std::set<int> out;
    auto pick = [&](auto keep) {
        c.filtered = true;
        for (int y : debtYears)
            if (keep(y)) out.insert(y);
    };
    switch (option) {
        case BillYears::CurrentAndEarlier:
            pick([&](int y) { return y <= workingYear; });
            break;
        case BillYears::Current:
            c.cVigencia = 2;
            pick([&](int y) { return y == workingYear; });
            break;
        case BillYears::Earlier:
            pick([&](int y) { return y < workingYear; });
            break;
        case BillYears::Interval:
            if (desde <= hasta) {
                pick([&](int y) { return y >= desde && y <= hasta; });
                break;
            }
            c.wrongInterval = true;
            [[fallthrough]];
        case BillYears::Marked:
            out.insert(marked.begin(), marked.end());
            break;
    }
    c.years.assign(out.begin(), out.end());
    return c;
}

std::string fechaLimite(xbase::Date date) {
    static const int last[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.empty()) return {};
    int m = date.month();
    char b[48];
    std::snprintf(b, sizeof b, "%02d %s %04d", last[m - 1], shell::Meses(m).c_str(), date.year());
    return b;
}

PaymentBillOptions::PaymentBillOptions(shell::Program& program, BarCodeSheet sheet)
    : program_(program), sheet_(std::move(sheet)) {}

BillOptionsInput PaymentBillOptions::opening() {
    const auto data = program_.dataFolder();
    std::string reporte = program_.text("G_NOMREPORTE"), pagaEn = program_.text("G_PAGAEN");
    if (platform::findInFolder(data, "nomrepor.mem"))
        reporte = shell::NomRepor::load(data).G_NOMREPORTE;
    else if (!program_.get("G_NOMREPORTE"))
        reporte = shell::NomRepor{}.G_NOMREPORTE;
    if (platform::findInFolder(data, "pagaen.mem"))
        pagaEn = shell::PagaEn::load(data).G_PAGAEN;
    else if (!program_.get("G_PAGAEN"))
        pagaEn = shell::PagaEn{}.G_PAGAEN;
    program_.set("G_NOMREPORTE", Value(reporte));
    program_.set("G_PAGAEN", Value(pagaEn));
    BillOptionsInput in;
    const xbase::Date today = program_.now().date;
    in.reporte = reporte;
    in.pagaEn = pagaEn;
    in.emision = in.vence = today;
    in.desde = in.hasta = today.empty() ? 0 : today.year();
    return in;
}

void PaymentBillOptions::close() {
    const auto data = program_.dataFolder();
    shell::guarded(program_, {"Opciones de impresión", "nomrepor.mem"}, [&] {
        shell::NomRepor r;
        r.G_NOMREPORTE = program_.text("G_NOMREPORTE");
        r.save(data);
        shell::PagaEn p;
        p.G_PAGAEN = program_.text("G_PAGAEN");
        p.save(data);
    });
}

PaymentBillOptions::Result PaymentBillOptions::aceptar(const BillOptionsInput& in,
                                                       const BillProperty& property) {
    const std::string name = trimmed(in.reporte), key = upper(name);
    const bool barCodes = startsWith(key, "MERLATCODBARRA");
    if (!barCodes && !platform::resolveLayout(placesOf(program_), name)) {
        program_.ui().message(
            {platform::missingLayoutText(in.reporte), desk::kTitle, desk::Icon::Stop});
        return Result::Refused;
    }
    if (barCodes && !sheet_) {
        program_.ui().message({kNoBarCodeSheet, desk::kTitle, desk::Icon::Stop});
        return Result::Refused;
    }
    Result result = Result::Refused;
    shell::guarded(program_, {"Opciones de impresión", name}, [&] {
        program_.set("G_NOMREPORTE", Value(in.reporte));
        program_.set("G_PAGAEN", Value(in.pagaEn));
        program_.set("cVigente", Value(0));
        program_.set("cVigencia", Value(0));
        program_.set("restriccion", Value(""));
        program_.set("G_Consecutivo", Value(1));
        program_.set("d_emision", Value(in.emision));
        program_.set("d_vence", Value(in.vence));
        program_.set("Cuenta", Value(property.account));
        program_.set("Cuenta2", Value(property.account));

        const xbase::Date working = program_.date("g_fecha");
        const int year = working.empty() ? 0 : working.year();
        std::vector<int> debtYears, marked;
        if (property.debt)
            for (const auto& y : property.debt->years) {
                const int ano = std::atoi(y.periodo.c_str());
                debtYears.push_back(ano);
                if (std::count(property.marked.begin(), property.marked.end(), y.fila))
                    marked.push_back(ano);
            }
        years_ = billYears(in.option, year, debtYears, marked, in.desde, in.hasta);
        if (years_.wrongInterval)
            program_.ui().message({"Años Incorrectos", std::nullopt, desk::Icon::Information});
        if (years_.cVigencia == 2) {
            program_.set("cVigente", Value(2));
            program_.set("cVigencia", Value(2));
        }
        if (years_.filtered)
            program_.set("restriccion", Value(restriction(in.option, year, in.desde, in.hasta)));
        buildFactura(in, property);
        if (key == "MERLATBANCO" || barCodes) {
            banks();
            bankTables(property);
        }
        program_.set("g_fechalimite", Value(fechaLimite(working)));

        if (barCodes) {
            sheet_(property.account, ymd(in.emision), ymd(in.vence));
            result = Result::BarCodes;
            return;
        }
        const platform::ExprReportEvaluator evaluator(&program_.procedures(), program_.clock);
        platform::ReportInput input;
        input.evaluator = &evaluator;
        input.rows = factura_;
        input.programValues = [this](std::string_view n) -> std::optional<Value> {
            if (const Value* v = program_.get(n)) return *v;
            return std::nullopt;
        };
        input.openTable = [this](const std::string& table) {
            return upper(table) == "TMPPREDIO" ? tmpPredio_ : factura_;
        };
        auto doc = platform::reportByName(placesOf(program_), name, std::move(input));
        program_.ui().preview(*doc);
        result = Result::Previewed;
    });
    return result;
}

void PaymentBillOptions::buildFactura(const BillOptionsInput& in, const BillProperty& property) {
    factura_ = {};
    if (!property.debt) return;
    const Debt& d = *property.debt;
    const std::string key = upper(trimmed(in.reporte));
    const bool orbela = startsWith(key, "ORBELA"), quemba = startsWith(key, "QUEMBA");
    const std::map<int, double> values = avaluos(program_, property.account);
    factura_.names = d.columns;
    factura_.names.push_back("vence_a");
    factura_.names.push_back("ano");
    for (const auto& f : kYearFields) factura_.names.push_back(f);
    const bool neto2 = years_.filtered && !orbela;
    if (neto2) factura_.names.push_back("neto2");
    if (!years_.filtered) factura_.names.push_back("codpre");
    for (const char* f : {"cuentapre", "avaluo", "cuenta"}) factura_.names.push_back(f);

    auto isMarked = [&](const YearRow& y) {
        return std::count(property.marked.begin(), property.marked.end(), y.fila) > 0;
    };
    auto add = [&](const std::vector<double>& amounts, xbase::Date vence, int ano,
                   const YearRow& y) {
        auto a = values.find(ano);
        if (a == values.end()) return;  // a year without an assessed value is left off
        std::vector<Value> row;
        for (double v : amounts) row.emplace_back(v);
        row.emplace_back(vence);
        row.emplace_back(ano);
        for (auto& v : yearValues(y)) row.push_back(std::move(v));
        if (neto2) row.emplace_back(y.neto);
        if (!years_.filtered) row.emplace_back(property.codpre);
        row.emplace_back(property.account);
        row.emplace_back(a->second);
        row.emplace_back(property.account);
        factura_.rows.push_back(std::move(row));
    };
    if (years_.filtered) {
        const std::set<int> on(years_.years.begin(), years_.years.end());
        for (const auto& r : d.conceptRows) {
            const YearRow* y = d.year(r.ano);
            if (!y || !on.count(r.ano) || (quemba && !isMarked(*y))) continue;
            std::vector<double> amounts = r.amounts;
            amounts.resize(d.columns.size(), 0.0);
            add(amounts, r.vence, r.ano, *y);
        }
        return;
    }
    for (const auto& y : d.years) {
        if (!isMarked(y)) continue;
        const int ano = std::atoi(y.periodo.c_str());
        add(yearAmounts(d, ano), y.vence, ano, y);
    }
}

void PaymentBillOptions::banks() {
    namespace B = templates::IPEBADE;
    std::vector<std::pair<std::string, std::string>> marked;
    if (auto t = templates::openIfPresent(program_.dataFolder(), B::kTable)) {
        int fn = t->fieldIndex(B::nombre.name), fc = t->fieldIndex(B::cuenta.name),
            fr = t->fieldIndex(B::recibo.name);
        t->scan([&](const xbase::RecordRef& r) {
            if (!r.deleted() && templates::logicalAt(r, fr))
                marked.emplace_back(templates::strippedAt(r, fn), templates::strippedAt(r, fc));
            return marked.size() < 3;
        });
    }
    marked.resize(3);
    for (size_t i = 0; i < 3; ++i) {
        program_.set("NombreBco" + std::to_string(i + 1), Value(marked[i].first));
        program_.set("NumeroCta" + std::to_string(i + 1), Value(marked[i].second));
    }
}

void PaymentBillOptions::bankTables(const BillProperty& property) {
    namespace M = templates::IPMAE;
    const auto data = program_.dataFolder();
    const std::map<int, double> values = avaluos(program_, property.account);
    tmpPredio_ = {};
    tmpPredio_.names = {"periodo",    "usuario",    "codpre",    "apellidos", "nombres",
                        "numero_ide", "nombre_pre", "direccion", "hectareas", "metros",
                        "areaconst",  "activo",     "avaluo",    "cuentapre"};
    if (auto mae = templates::openIfPresent(data, M::kTable)) {
        std::vector<int> f;
        for (const char* n : {"codpre", "apellidos", "nombres", "numero_ide", "nombre_pre",
                              "direccion", "hectareas", "metros", "areaconst", "activo"})
            f.push_back(mae->fieldIndex(n));
        const int fc = mae->fieldIndex(M::cuentapre.name);
        std::set<std::vector<std::string>> seen;
        mae->scan([&](const xbase::RecordRef& r) {
            if (r.deleted() || templates::strippedAt(r, fc) != property.account) return true;
            for (const auto& [periodo, avaluo] : values) {
                std::vector<Value> row = {Value(periodo), Value(property.account)};
                for (int i : f) row.push_back(i < 0 ? Value("") : r.value(i));
                row.emplace_back(avaluo);
                row.emplace_back(property.account);
                tmpPredio_.rows.push_back(std::move(row));
            }
            return true;
        });
    }

    // The bar-code sheet's table, from the marked years, in account order.
    if (!property.debt) return;
    const Debt& d = *property.debt;
    const xbase::FieldList fields = {
        xbase::makeField("interes", 'N', 20), xbase::makeField("ano", 'N', 4),
        xbase::makeField("cas", 'N', 20),     xbase::makeField("impre", 'N', 20),
        xbase::makeField("cuenta", 'C', 5),   xbase::makeField("descuen", 'N', 20),
        xbase::makeField("neto", 'N', 20),    xbase::makeField("recib", 'N', 20),
        xbase::makeField("inimpre", 'N', 20), xbase::makeField("incon2", 'N', 20),
        xbase::makeField("numerorc", 'N', 8), xbase::makeField("emision", 'D')};
    auto t = rewriteFixedTable(data, kCrFacturaip, fields);
    auto column = [&](const std::vector<double>& amounts, const char* code) {
        int i = d.column(code);
        return i < 0 ? 0.0 : amounts[size_t(i)];
    };
    for (const auto& y : d.years) {
        if (!std::count(property.marked.begin(), property.marked.end(), y.fila)) continue;
        const int ano = std::atoi(y.periodo.c_str());
        const std::vector<double> a = yearAmounts(d, ano);
        t->append({Value(y.interes), Value(ano), Value(column(a, "CAS")), Value(column(a, "IMPRE")),
                   Value(property.account), Value(y.descuen), Value(y.neto + std::fabs(y.descuen)),
                   Value(column(a, "RECIB")), Value(y.inimpre), Value(y.incon2), Value(0),
                   Value(y.emision)});
    }
}

}  // namespace payments
