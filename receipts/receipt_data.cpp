#include "receipts/receipt_data.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "shell/funciones.h"
#include "shell/program.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace receipts {

namespace fs = std::filesystem;
using xbase::Value;

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

int field(xbase::Table& t, std::string_view name) {
    const int f = t.fieldIndex(name);
    if (f < 0) throw xbase::Error(xbase::ErrorCode::NotFound, t.name() + "." + std::string(name));
    return f;
}

double whole(double v) {
    return xbase::roundHalfAway(v, 0);
}

}  // namespace

const std::vector<std::string>& printedConcepts() {
    static const std::vector<std::string> codes{
        "IMPRE", "CORPA", "CAS",   "RECIB", "CORPO", "CAMIN", "FONVI", "VIVI",
        "REFOR", "BOMBE", "RECOF", "SOBRE", "ASEO",  "BARRI", "SOBTA", "SEGVI"};
    return codes;
}

double Facturecibo::amount(const YearReceipt& row, std::string_view code) const {
    const std::string key = upper(std::string(code));
    for (size_t i = 0; i < concepts.size() && i < row.concepts.size(); ++i)
        if (concepts[i] == key) return row.concepts[i];
    return 0;
}

std::vector<std::string> conceptCodes(const fs::path& dataFolder) {
    auto t = templates::openShared(dataFolder, templates::IPCONCEP::kTable);
    const int codcon = field(*t, templates::IPCONCEP::codcon);
    std::vector<std::string> out;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string code = upper(templates::trimmed(r.text(codcon)));
        if (!code.empty() && std::find(out.begin(), out.end(), code) == out.end())
            out.push_back(std::move(code));
        return true;
    });
    return out;
}

bool YearFilter::accepts(int ano) const {
    switch (option) {
        case YearOption::All:
            return true;
        case YearOption::Current:
            return ano == workingYear;
        case YearOption::Previous:
            return ano < workingYear;
        case YearOption::Range:
            return ano >= from && ano <= to;
    }
    return false;
}

void foldLiquidation(const Liquidation& debt, const std::string& cuenta, const YearFilter& filter,
                     Facturecibo& out) {
    // Where each concept of the receipt finds its amount in the liquidation's columns.
    std::vector<int> source(out.concepts.size(), -1);
    const auto& printed = printedConcepts();
    for (size_t i = 0; i < out.concepts.size(); ++i) {
        if (std::find(printed.begin(), printed.end(), out.concepts[i]) == printed.end()) continue;
        for (size_t c = 0; c < debt.columns.size(); ++c)
            if (upper(templates::trimmed(debt.columns[c])) == out.concepts[i]) source[i] = int(c);
    }
    // The tax years in the order the year rows list them first.
    std::vector<int> years;
    for (const auto& y : debt.years)
        if (std::find(years.begin(), years.end(), y.ano) == years.end()) years.push_back(y.ano);
    for (const int ano : years) {
        if (!filter.accepts(ano)) continue;
        YearReceipt r;
        r.ano = ano;
        r.cuenta = cuenta;
        r.concepts.assign(out.concepts.size(), 0);
        bool first = true;
        double atPayment = 0;
        for (const auto& y : debt.years) {
            if (y.ano != ano) continue;
            r.vlrliq += y.vlrliq;
            // What the year's rows net beyond their balance, interest and discount: the
            // concepts charged at payment.
            atPayment += y.neto - y.vlrliq - y.interes - y.descuen;
            if (first) {
                r.emision = y.emision;
                r.vence = y.vence;
                r.interes = y.interes;
                r.descuen = y.descuen;
                r.dias = y.dias;
                r.inimpre = y.inimpre;
                r.incon2 = y.incon2;
                first = false;
            } else if (!y.vence.empty() && (r.vence.empty() || y.vence < r.vence)) {
                r.vence = y.vence;
            }
        }
        for (const auto& c : debt.conceptRows) {
            if (c.ano != ano) continue;
            for (size_t i = 0; i < source.size(); ++i)
                if (source[i] >= 0 && size_t(source[i]) < c.amounts.size())
                    r.concepts[i] += c.amounts[size_t(source[i])];
        }
        r.vlrliq = whole(r.vlrliq);
        r.neto = whole(r.vlrliq + r.interes + r.descuen + atPayment);
        out.rows.push_back(std::move(r));
    }
}

int DataTable::column(std::string_view name) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (xbase::sameName(names[i], name)) return int(i);
    return -1;
}

const Value& DataTable::at(size_t row, std::string_view name) const {
    const int c = column(name);
    if (c < 0) throw std::out_of_range("no column " + std::string(name));
    return rows.at(row).at(size_t(c));
}

const std::vector<std::string>& yearColumns(ColumnSet set) {
    static const std::vector<std::vector<std::string>> sets{
        {"interes", "ano",     "cas",    "impre",    "cuenta",   "descuen",  "neto",
         "recof",   "inimpre", "incon2", "inimpre3", "incon3",   "inimpre4", "incon4",
         "camin",   "bombe",   "aseo",   "barri",    "numerorc", "emision"},
        {"interes", "ano", "cas", "impre", "cuenta", "descuen", "neto", "recof", "inimpre",
         "incon2", "bombe", "numerorc", "emision"},
        {"interes", "ano", "sobre", "impre", "cuenta", "descuen", "neto", "recof", "inimpre",
         "incon2", "numerorc", "emision"},
        {"interes", "ano", "cas", "impre", "cuenta", "descuen", "neto", "bombe", "inimpre",
         "incon2", "numerorc", "emision"},
        {"interes", "ano", "cas", "impre", "cuenta", "descuen", "neto", "recib", "inimpre",
         "incon2", "numerorc", "emision"},
        {"interes", "ano", "impre", "corpo", "camin", "fonvi", "refor", "vivi", "cuenta", "descuen",
         "neto", "inimpre", "incon2", "numerorc", "emision"},
        {"interes", "ano", "impre", "sobta", "segvi", "cuenta", "descuen", "neto", "inimpre",
         "incon2", "numerorc", "emision"},
        {"interes", "ano", "corpo", "impre", "cuenta", "descuen", "neto", "recof", "inimpre",
         "incon2", "numerorc", "emision"},
        {"interes", "ano", "impre", "cuenta", "descuen", "neto", "inimpre", "incon2", "numerorc",
         "emision"},
        {"interes", "ano", "cas", "impre", "cuenta", "descuen", "neto", "recib", "inimpre",
         "incon2", "numerorc", "emision"},
    };
    return sets.at(size_t(set));
}

ColumnSet storedColumnSet(std::string_view layoutName) {
    const std::string name = upper(templates::trimmed(layoutName));
    if (startsWith(name, "PELMAR")) return ColumnSet::Pelmar;
    if (startsWith(name, "ORBELA05")) return ColumnSet::Orbela05;
    return ColumnSet::Stored;
}

bool isStoredSet(ColumnSet set) {
    return set == ColumnSet::Pelmar || set == ColumnSet::Orbela05 || set == ColumnSet::Stored;
}

namespace {

// The value of one year column of a receipt row.
Value yearValue(const Facturecibo& f, const YearReceipt& r, const std::string& column,
                bool netBeforeDiscount) {
    const std::string c = upper(column);
    if (c == "INTERES") return Value(r.interes);
    if (c == "ANO") return Value(double(r.ano));
    if (c == "CUENTA") return Value(r.cuenta);
    if (c == "DESCUEN") return Value(r.descuen);
    if (c == "NETO") return Value(netBeforeDiscount ? r.neto + std::fabs(r.descuen) : r.neto);
    if (c == "INIMPRE") return Value(r.inimpre);
    if (c == "INCON2") return Value(r.incon2);
    if (c == "INIMPRE3") return Value(r.inimpre3);
    if (c == "INCON3") return Value(r.incon3);
    if (c == "INIMPRE4") return Value(r.inimpre4);
    if (c == "INCON4") return Value(r.incon4);
    if (c == "NUMERORC") return Value(0.0);
    if (c == "EMISION") return Value(r.emision);
    if (c == "VENCE") return Value(r.vence);
    if (c == "VLRLIQ") return Value(r.vlrliq);
    if (c == "DIAS") return Value(double(r.dias));
    return Value(f.amount(r, c));
}

}  // namespace

DataTable receiptRows(const Facturecibo& rows, ColumnSet set) {
    DataTable out;
    out.names = yearColumns(set);
    std::vector<const YearReceipt*> order;
    for (const auto& r : rows.rows) order.push_back(&r);
    std::stable_sort(order.begin(), order.end(), [](const YearReceipt* a, const YearReceipt* b) {
        return a->cuenta < b->cuenta;
    });
    const bool stored = isStoredSet(set);
    for (const YearReceipt* r : order) {
        std::vector<Value> row;
        for (const auto& c : out.names) row.push_back(yearValue(rows, *r, c, stored));
        out.rows.push_back(std::move(row));
    }
    return out;
}

void numberReceipts(DataTable& crFacturaip, double first) {
    const int cuenta = crFacturaip.column("cuenta"), numerorc = crFacturaip.column("numerorc");
    if (cuenta < 0 || numerorc < 0) return;
    double counter = first;
    std::optional<std::string> previous;
    for (auto& row : crFacturaip.rows) {
        const std::string account = row[size_t(cuenta)].str();
        if (!previous || *previous != account) counter += 1;
        previous = account;
        row[size_t(numerorc)] = Value(counter);
    }
}

const std::vector<std::string>& propertyColumns() {
    static const std::vector<std::string> names{
        "periodo",   "usuario",   "codpre", "apellidos", "nombres", "numero_ide", "nombre_pre",
        "direccion", "hectareas", "metros", "areaconst", "activo",  "avaluo",     "cuentapre"};
    return names;
}

const std::vector<std::string>& establecimientoColumns() {
    static const std::vector<std::string> names{
        "nombres", "apellidos",  "direccion", "codpre", "numero_ide", "periodo", "cuentapre",
        "avaluo",  "nombre_pre", "hectareas", "metros", "areaconst",  "activo"};
    return names;
}

std::vector<PropertyRow> propertiesInRange(const fs::path& dataFolder, std::string_view from,
                                           std::string_view to) {
    const std::string low = templates::trimmed(from), high = templates::trimmed(to);
    return propertiesWhere(dataFolder, [&](const std::string& cuentapre, const std::string&) {
        return cuentapre >= low && cuentapre <= high;
    });
}

std::vector<PropertyRow> propertiesWhere(
    const fs::path& dataFolder,
    const std::function<bool(const std::string& cuentapre, const std::string& codpre)>& wanted) {
    namespace M = templates::IPMAE;
    auto t = templates::openShared(dataFolder, M::kTable);
    const int cuentapre = field(*t, M::cuentapre), codpre = field(*t, M::codpre),
              apellidos = field(*t, M::apellidos), nombres = field(*t, M::nombres),
              nombrePre = field(*t, M::nombre_pre), direccion = field(*t, M::direccion),
              numeroIde = field(*t, M::numero_ide), hectareas = field(*t, M::hectareas),
              metros = field(*t, M::metros), areaconst = field(*t, M::areaconst),
              activo = field(*t, M::activo), cuotas = field(*t, M::cuotas);
    std::vector<PropertyRow> out;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        PropertyRow p;
        p.cuentapre = templates::trimmed(r.text(cuentapre));
        p.codpre = r.text(codpre);
        if (!wanted(p.cuentapre, p.codpre)) return true;
        p.recno = r.recno();
        p.apellidos = r.text(apellidos);
        p.nombres = r.text(nombres);
        p.nombre_pre = r.text(nombrePre);
        p.direccion = r.text(direccion);
        p.numero_ide = r.number(numeroIde);
        p.hectareas = r.number(hectareas);
        p.metros = r.number(metros);
        p.areaconst = r.number(areaconst);
        p.cuotas = r.number(cuotas);
        const Value a = r.value(activo);
        p.activo = a.isLogical() && a.logical();
        out.push_back(std::move(p));
        return true;
    });
    return out;
}

namespace {

std::vector<Value> propertyValues(const PropertyRow& p, int periodo, double avaluo) {
    return {Value(double(periodo)), Value(p.cuentapre),  Value(p.codpre),     Value(p.apellidos),
            Value(p.nombres),       Value(p.numero_ide), Value(p.nombre_pre), Value(p.direccion),
            Value(p.hectareas),     Value(p.metros),     Value(p.areaconst),  Value(p.activo),
            Value(avaluo),          Value(p.cuentapre)};
}

}  // namespace

DataTable propertyRows(const fs::path& dataFolder, const std::vector<PropertyRow>& properties) {
    namespace A = templates::IPAVALUO;
    std::map<std::string, std::vector<std::pair<int, double>>> values;
    for (const auto& p : properties)
        values.emplace(p.cuentapre, std::vector<std::pair<int, double>>{});
    auto t = templates::openShared(dataFolder, A::kTable);
    const int cuenta = field(*t, A::cuentapre), periodo = field(*t, A::periodo),
              avaluo = field(*t, A::avaluo);
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        auto it = values.find(templates::trimmed(r.text(cuenta)));
        if (it != values.end())
            it->second.emplace_back(int(std::lround(r.number(periodo))), r.number(avaluo));
        return true;
    });
    std::vector<const PropertyRow*> order;
    for (const auto& p : properties) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const PropertyRow* a, const PropertyRow* b) {
        return a->cuentapre < b->cuentapre;
    });
    DataTable out;
    out.names = propertyColumns();
    size_t first = 0;
    std::string account;
    for (const PropertyRow* p : order) {
        if (out.rows.empty() || p->cuentapre != account) {
            first = out.rows.size();
            account = p->cuentapre;
        }
        for (const auto& [year, value] : values[p->cuentapre]) {
            std::vector<Value> row = propertyValues(*p, year, value);
            // Identical rows (the same property and value listed twice) appear once.
            if (std::find(out.rows.begin() + std::ptrdiff_t(first), out.rows.end(), row) ==
                out.rows.end())
                out.rows.push_back(std::move(row));
        }
    }
    return out;
}

DataTable joinProperties(const DataTable& crFacturaip, const DataTable& establecimiento1) {
    DataTable out;
    out.names = establecimientoColumns();
    const size_t propertyCount = out.names.size();
    for (const auto& c : crFacturaip.names) out.names.push_back(c);
    // Establecimiento1 by account and year (the first row of each pair).
    std::map<std::pair<std::string, int>, size_t> index;
    const int usuario = establecimiento1.column("usuario"),
              periodo = establecimiento1.column("periodo");
    for (size_t i = 0; i < establecimiento1.rows.size(); ++i)
        index.emplace(
            std::make_pair(establecimiento1.rows[i][size_t(usuario)].str(),
                           int(std::lround(establecimiento1.rows[i][size_t(periodo)].num()))),
            i);
    std::vector<int> from;
    for (size_t i = 0; i < propertyCount; ++i)
        from.push_back(establecimiento1.column(out.names[i]));
    const int cuenta = crFacturaip.column("cuenta"), ano = crFacturaip.column("ano");
    std::vector<std::pair<std::pair<std::string, int>, std::vector<Value>>> rows;
    for (const auto& r : crFacturaip.rows) {
        const auto key =
            std::make_pair(r[size_t(cuenta)].str(), int(std::lround(r[size_t(ano)].num())));
        const auto it = index.find(key);
        if (it == index.end()) continue;
        std::vector<Value> row;
        for (const int f : from) row.push_back(establecimiento1.rows[it->second][size_t(f)]);
        row.insert(row.end(), r.begin(), r.end());
        rows.emplace_back(key, std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& r : rows) out.rows.push_back(std::move(r.second));
    return out;
}

void ReceiptValues::publish(shell::Program& program) const {
    program.set("estaenpagos", Value(estaenpagos));
    program.set("G_Consecutivo", Value(G_Consecutivo));
    program.set("g_consecutivopago", Value(g_consecutivopago));
    program.set("G_NOMFACTURA", Value(G_NOMFACTURA));
    program.set("g_pague", Value(g_pague));
    program.set("fecvencimiento", Value(fecvencimiento));
    program.set("g_fec_ca", Value(g_fec_ca));
    program.set("g_fechalimite", Value(g_fechalimite));
    program.set("plata", Value(plata));
    program.set("g_neto", Value(g_neto));
    program.set("NombreBco1", Value(NombreBco1));
    program.set("NumeroCta1", Value(NumeroCta1));
    program.set("NombreBco2", Value(NombreBco2));
    program.set("NumeroCta2", Value(NumeroCta2));
    program.set("g_nomfact", Value(g_nomfact));
}

std::string fechaLimite(xbase::Date d) {
    if (d.empty()) return {};
    static const int last[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    char day[4];
    std::snprintf(day, sizeof day, "%02d", last[d.month() - 1]);
    return std::string(day) + " " + shell::Meses(d.month()) + " " + std::to_string(d.year());
}

void readBanks(const fs::path& dataFolder, ReceiptValues& values) {
    namespace E = templates::IPEBADE;
    values.NombreBco1 = values.NumeroCta1 = values.NombreBco2 = values.NumeroCta2 = "";
    auto t = templates::openShared(dataFolder, E::kTable);
    const int nombre = field(*t, E::nombre), cuenta = field(*t, E::cuenta),
              recibo = field(*t, E::recibo);
    int found = 0;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        const Value marked = r.value(recibo);
        if (!marked.isLogical() || !marked.logical()) return true;
        (found == 0 ? values.NombreBco1 : values.NombreBco2) = templates::trimmed(r.text(nombre));
        (found == 0 ? values.NumeroCta1 : values.NumeroCta2) = templates::trimmed(r.text(cuenta));
        return ++found < 2;
    });
}

namespace {

struct PaymentLayout {
    const char* name;
    bool whole;  // the name must match whole, not as a prefix
    const char* program;
    std::vector<std::string> columns;
};

const std::vector<PaymentLayout>& paymentLayouts() {
    static const std::vector<PaymentLayout> layouts{
        {"RECIBOTARMEL",
         false,
         "",
         {"interes", "ano", "cas", "impre", "descuen", "neto", "recof", "inimpre", "incon2",
          "camin", "bombe", "aseo", "barri", "emision"}},
        {"RECIBOVIRALA",
         false,
         "recibovirala",
         {"interes", "ano", "cas", "impre", "descuen", "neto", "recof", "inimpre", "incon2",
          "bombe", "emision"}},
        {"RECIBOCORVENA",
         false,
         "recibocorvena1",
         {"interes", "ano", "sobre", "impre", "descuen", "neto", "recof", "inimpre", "incon2",
          "emision"}},
        {"RECIBOBRISAL",
         false,
         "recibobrisal1",
         {"interes", "ano", "cas", "impre", "descuen", "neto", "inimpre", "incon2", "bombe",
          "emision"}},
        {"RECIBOMERLAT",
         true,
         "",
         {"interes", "ano", "cas", "impre", "descuen", "neto", "inimpre", "incon2", "emision"}},
        {"RECIBOQUEMBA",
         false,
         "reciboquemba1",
         {"interes", "ano", "corpo", "impre", "descuen", "neto", "inimpre", "incon2", "emision",
          "camin", "fonvi", "refor", "vivi"}},
        {"RECIBOTENDUY",
         false,
         "recibotenduy1",
         {"interes", "ano", "cas", "impre", "descuen", "neto", "recof", "inimpre", "incon2",
          "camin", "bombe", "emision"}},
        {"RECIBOFISCAR",
         false,
         "recibofiscar",
         {"interes", "ano", "sobta", "impre", "descuen", "neto", "inimpre", "incon2", "emision",
          "segvi"}},
    };
    return layouts;
}

}  // namespace

std::optional<DataTable> paymentReceiptRows(const Liquidation& debt,
                                            const std::vector<int>& markedRows,
                                            const PaymentProperty& property,
                                            std::string_view codpre, std::string_view nomfact,
                                            std::string* program) {
    const std::string name = upper(templates::trimmed(nomfact));
    const PaymentLayout* layout = nullptr;
    for (const auto& l : paymentLayouts())
        if (l.whole ? name == l.name : startsWith(name, l.name)) {
            layout = &l;
            break;
        }
    if (!layout) return std::nullopt;
    if (program) *program = *layout->program ? std::string(layout->program) : std::string();
    if (program && startsWith(name, "RECIBOTARMEL")) *program = templates::trimmed(nomfact);

    Facturecibo years;
    years.concepts = printedConcepts();
    PropertyRow row = property.row;
    row.codpre = std::string(codpre);
    struct Marked {
        int ano;
        double avaluo;
        YearReceipt receipt;
    };
    std::vector<Marked> marked;
    for (const int fila : markedRows) {
        if (fila < 1 || size_t(fila) > debt.years.size()) continue;
        const Liquidation::Year& y = debt.years[size_t(fila) - 1];
        const auto value = std::find_if(property.avaluos.begin(), property.avaluos.end(),
                                        [&](const auto& v) { return v.first == y.ano; });
        if (value == property.avaluos.end()) continue;
        // The marked row alone, with its concept row (by year and due date, else by year).
        Liquidation one;
        one.columns = debt.columns;
        one.years.push_back(y);
        const Liquidation::Concepts* concepts = nullptr;
        for (const auto& c : debt.conceptRows) {
            if (c.ano != y.ano) continue;
            if (c.vence == y.vence) {
                concepts = &c;
                break;
            }
            if (!concepts) concepts = &c;
        }
        if (concepts) one.conceptRows.push_back(*concepts);
        Facturecibo f;
        f.concepts = years.concepts;
        foldLiquidation(one, row.cuentapre, {}, f);
        marked.push_back({y.ano, value->second, std::move(f.rows.front())});
    }
    std::stable_sort(marked.begin(), marked.end(),
                     [](const Marked& a, const Marked& b) { return a.ano < b.ano; });
    DataTable out;
    out.names = establecimientoColumns();
    for (const auto& c : layout->columns) out.names.push_back(c);
    for (const auto& m : marked) {
        const std::vector<Value> p = propertyValues(row, m.ano, m.avaluo);
        std::vector<Value> values;
        DataTable props;
        props.names = propertyColumns();
        props.rows.push_back(p);
        for (const auto& c : establecimientoColumns()) values.push_back(props.at(0, c));
        for (const auto& c : layout->columns)
            values.push_back(yearValue(years, m.receipt, c, false));
        out.rows.push_back(std::move(values));
    }
    return out;
}

}  // namespace receipts
