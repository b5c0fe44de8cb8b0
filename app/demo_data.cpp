#include "app/demo_data.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "register/concepts.h"
#include "register/liquidation_lines.h"
#include "register/table_rows.h"
#include "shell/parameters.h"
#include "templates/table_access.h"
#include "xbase/table.h"

namespace app {

namespace fs = std::filesystem;
using xbase::Value;

namespace {

using Row = std::vector<Value>;

// Appends `rows` (values of `fields`, in that order; the other fields blank) to a table that
// holds no row yet, so a second run of the maker adds nothing.
void fill(const fs::path& folder, const std::string& table, const std::vector<std::string>& fields,
          const std::vector<Row>& rows) {
    auto t = reg::openShared(folder, table);
    if (!reg::liveRows(*t).empty()) return;
    for (const Row& values : rows) {
        Row row = reg::blankRow(*t);
        for (size_t i = 0; i < fields.size() && i < values.size(); ++i) {
            const int f = t->fieldIndex(fields[i]);
            if (f >= 0) row[size_t(f)] = values[i];
        }
        t->append(row);
    }
}

std::string year(int y) {
    return std::to_string(y);
}

}  // namespace

void fillDemoParameters(const fs::path& folder, int y) {
    // The suite's charts: receivables, income, interest, discounts, cash and banks; budget codes
    // of execution and collection for the current year, interest and earlier years.
    fill(folder, "KVMAE", {"codigo", "nombre", "aplica"},
         {{"1105.", "CAJA", ""},
          {"110505", "Caja general", ""},
          {"1110.", "BANCOS", ""},
          {"111005", "Banco Agrario cuenta corriente", "B"},
          {"111010", "Banco de Occidente cuenta de ahorros", "B"},
          {"1305.", "IMPUESTOS POR COBRAR", ""},
          {"130507", "Predial unificado vigencia actual", ""},
          {"130508", "Predial unificado vigencias anteriores", ""},
          {"130510", "Sobretasa ambiental vigencia actual", ""},
          {"130511", "Sobretasa ambiental vigencias anteriores", ""},
          {"130512", "Sobretasa bomberil vigencia actual", ""},
          {"130513", "Sobretasa bomberil vigencias anteriores", ""},
          {"4105.", "INGRESOS TRIBUTARIOS", ""},
          {"410507", "Impuesto predial unificado", ""},
          {"410510", "Sobretasa ambiental", ""},
          {"410512", "Sobretasa bomberil", ""},
          {"4110.", "INGRESOS NO TRIBUTARIOS", ""},
          {"411003", "Intereses predial vigencia actual", ""},
          {"411004", "Intereses predial vigencias anteriores", ""},
          {"411005", "Intereses sobretasas", ""},
          {"411010", "Certificados y paz y salvos", ""},
          {"5808.", "OTROS GASTOS", ""},
          {"580803", "Descuentos por pronto pago", ""},
          {"580805", "Prescripción de impuestos", ""},
          {"580806", "Anulación de impuestos", ""}});
    fill(folder, "KVMAEPRE", {"codigo", "palabras", "aplica"},
         {{"1.", "INGRESOS", ""},
          {"1.1.01.01", "Predial unificado vigencia actual", ""},
          {"1.1.01.02", "Predial unificado vigencias anteriores", ""},
          {"1.1.01.03", "Sobretasa ambiental", ""},
          {"1.1.01.04", "Sobretasa bomberil", ""},
          {"1.1.02.01", "Intereses de mora predial", ""},
          {"1.1.02.02", "Intereses de mora sobretasas", ""},
          {"9.", "INGRESOS POR RECAUDAR", ""},
          {"9.1.01.01", "Predial por recaudar vigencia actual", ""},
          {"9.1.01.02", "Predial por recaudar vigencias anteriores", ""},
          {"9.1.01.03", "Sobretasa ambiental por recaudar", ""},
          {"9.1.01.04", "Sobretasa bomberil por recaudar", ""},
          {"9.1.02.01", "Intereses por recaudar", ""}});

    // The code tables of the register.
    fill(folder, "IPZONAS", {"codigo", "descripcio"},
         {{"01", "URBANA"}, {"02", "RURAL"}, {"03", "EXPANSION URBANA"}});
    fill(folder, "IPSECTOR", {"codigo", "descripcio"},
         {{"001", "CENTRO"},
          {"002", "BARRIO EL PROGRESO"},
          {"003", "BARRIO SAN JOSE"},
          {"004", "VEREDA LA ESPERANZA"},
          {"005", "VEREDA EL ROBLE"}});
    fill(folder, "IPESTRAT", {"codigo", "descripcio"},
         {{"1", "ESTRATO 1"},
          {"2", "ESTRATO 2"},
          {"3", "ESTRATO 3"},
          {"4", "ESTRATO 4"},
          {"5", "ESTRATO 5"},
          {"6", "ESTRATO 6"},
          {"NOCOB", "EXENTO (NO SE FACTURA)"}});
    fill(folder, "IPTIPPRE", {"codigo", "descripcio"},
         {{"RESIDENCIAL", "Vivienda"},
          {"COMERCIAL", "Comercio y servicios"},
          {"INDUSTRIAL", "Industria"},
          {"LOTE", "Lote urbanizable no urbanizado"},
          {"RURAL", "Predio rural"},
          {"INSTITUCION", "Institucional"}});

    // The concepts after the property tax the set brings: two surcharges on it, and the
    // certificate of no debt, charged when the certificate is issued.
    {
        auto t = reg::openShared(folder, "IPCONCEP");
        std::vector<std::string> have;
        for (uint32_t r : reg::liveRows(*t))
            have.push_back(reg::trimmed(reg::textAt(*t, r, t->fieldIndex("codcon"))));
        const std::vector<Row> rows = {{"SOBAM", "SOBRETASA AMBIENTAL", "F", "F", 2, true},
                                       {"BOMBE", "SOBRETASA BOMBERIL", "F", "F", 3, true},
                                       {"PAZSA", "CERTIFICADO DE PAZ Y SALVO", "P", "T", 4, true}};
        const std::vector<std::string> fields = {"codcon",  "descripcio", "cntblzar",
                                                 "generar", "orden",      "eliminar"};
        for (const Row& values : rows) {
            if (std::find(have.begin(), have.end(), values[0].str()) != have.end()) continue;
            Row row = reg::blankRow(*t);
            for (size_t i = 0; i < fields.size(); ++i)
                row[size_t(t->fieldIndex(fields[i]))] = values[i];
            t->append(row);
        }
    }
    for (const char* code : {"IMPRE", "SOBAM", "BOMBE", "PAZSA"})
        reg::createRateTable(folder, code);
    const std::vector<std::string> rate = {"vigenciad", "vigenciah", "descripcio", "porcentaje",
                                           "valor",     "condicion", "base"};
    const std::string a = year(y - 6), b = year(y - 3), c = year(y - 2), d = year(y + 1);
    // The property tax per thousand of the assessed value: until three years ago by stratum and
    // class, since then by ranges of assessed value, with stratum 1 kept lower; the last row
    // that applies gives the rate.
    fill(folder, "IPIMPRE", rate,
         {{a, b, "Estratos 1 y 2", 0.005, 0.0, "INLIST(VAL(XCOD_ESTRAT),1,2)", ""},
          {a, b, "Estratos 3 y 4", 0.007, 0.0, "INLIST(VAL(XCOD_ESTRAT),3,4)", ""},
          {a, b, "Estratos 5 y 6", 0.009, 0.0, "INLIST(VAL(XCOD_ESTRAT),5,6)", ""},
          {a, b, "Predios rurales", 0.006, 0.0, "XCLASE_PRE = 2", ""},
          {c, d, "Avaluo hasta 50.000.000", 0.0055, 0.0, "XAVALUO <= 50000000", ""},
          {c, d, "Avaluo de 50.000.001 a 150.000.000", 0.0075, 0.0,
           "XAVALUO > 50000000 .AND. XAVALUO <= 150000000", ""},
          {c, d, "Avaluo mayor de 150.000.000", 0.0095, 0.0, "XAVALUO > 150000000", ""},
          {c, d, "Estrato 1 tarifa especial", 0.004, 0.0, "VAL(XCOD_ESTRAT) = 1", ""}});
    // 15 % of the property tax for the regional environmental authority.
    fill(folder, "IPSOBAM", rate,
         {{a, d, "Sobretasa ambiental 15% del predial", 0.15, 0.0, "", "IMPRE"}});
    // 5 % of the property tax for the fire brigade, urban properties only.
    fill(
        folder, "IPBOMBE", rate,
        {{a, d, "Sobretasa bomberil 5% del predial urbano", 0.05, 0.0, "XCLASE_PRE = 1", "IMPRE"}});
    fill(folder, "IPPAZSA", rate, {{a, d, "Valor del certificado", 0.0, 12500.0, "", ""}});

    // The liquidation lines, written as the editor's save writes them.
    {
        auto lines = reg::openShared(folder, "IPMLQPRV");
        if (reg::liveRows(*lines).empty()) {
            xbase::FieldList fields;
            for (const auto& name : reg::copyFields())
                fields.push_back(lines->fields()[size_t(lines->fieldIndex(name))]);
            lines.reset();
            const fs::path scratch = folder / "DEMOLQ.DBF";
            {
                auto copy = xbase::Table::create(scratch, fields, {}, true);
                auto line = [&](int n, const std::string& actividad, const std::string& codcon,
                                std::vector<std::string> codes) {
                    Row row = reg::blankRow(*copy);
                    row[0] = Value(n);
                    row[1] = Value(actividad);
                    for (size_t i = 0; i < codes.size(); ++i) row[2 + i] = Value(codes[i]);
                    row[20] = Value(codcon);
                    copy->append(row);
                };
                // Accounts: receivable now and earlier, income, discount, interest now and
                // earlier; then the budget codes of execution and collection, interest, and
                // earlier years.
                line(1, "IMPUESTO PREDIAL UNIFICADO", "IMPRE",
                     {"130507", "130508", "410507", "580803", "411003", "411004", "1.1.01.01",
                      "9.1.01.01", "", "", "1.1.02.01", "9.1.02.01", "", "", "1.1.01.02",
                      "9.1.01.02"});
                line(2, "SOBRETASA AMBIENTAL", "SOBAM",
                     {"130510", "130511", "410510", "580803", "411005", "411005", "1.1.01.03",
                      "9.1.01.03", "", "", "1.1.02.02", "9.1.02.01", "", "", "1.1.01.03",
                      "9.1.01.03"});
                line(3, "SOBRETASA BOMBERIL", "BOMBE",
                     {"130512", "130513", "410512", "580803", "411005", "411005", "1.1.01.04",
                      "9.1.01.04", "", "", "1.1.02.02", "9.1.02.01", "", "", "1.1.01.04",
                      "9.1.01.04"});
                line(4, "TOTAL A PAGAR =IMPRE+SOBAM+BOMBE", "", {});
                reg::saveLines(folder, *copy);
            }
            xbase::Table::removeFiles(scratch);
        }
    }

    // Interest per month and discount of the earlier years; the current year by month of
    // payment: a discount for paying early, interest after the last due date.
    const std::string all = "IMPRE,SOBAM,BOMBE";
    std::vector<Row> interest, discount, months;
    for (int p = y - 10; p < y; ++p) interest.push_back({year(p), p < y - 4 ? 2.0 : 2.2, all});
    discount.push_back({year(y - 2), 5.0, "IMPRE"});
    discount.push_back({year(y - 1), 10.0, "IMPRE"});
    const double early[] = {15, 15, 10, 10, 5, 0, 0, 0, 0, 0, 0, 0};
    const double late[] = {0, 0, 0, 0, 0, 0, 2.2, 2.2, 2.2, 2.2, 2.2, 2.2};
    for (int m = 1; m <= 12; ++m) months.push_back({year(y), m, early[m - 1], late[m - 1], all});
    fill(folder, "IPINTEAN", {"periodo", "porcentaje", "conceptos"}, interest);
    fill(folder, "IPDESCAN", {"periodo", "porcentaje", "conceptos"}, discount);
    fill(folder, "IPDIAAC", {"periodo", "mes", "descuento", "intereses", "conceptos"}, months);

    reg::seedPriorities(folder);

    // The twelve instalment due dates: the last day of each month of the year.
    {
        auto due = reg::openShared(folder, "IPFCHVEN");
        const int f = due->fieldIndex("vence");
        uint32_t n = 0;
        for (uint32_t r = 1; f >= 0 && r <= due->recordCount() && n < 12; ++r) {
            if (due->isDeleted(r)) continue;
            ++n;
            const Value v = due->get(r, f);
            if (v.isDate() && !v.date().empty()) continue;
            const int m = static_cast<int>(n);
            xbase::Date last = xbase::Date::fromYmd(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1);
            last.jdn -= 1;
            due->put(r, f, Value(last));
        }
    }
    // The municipality's location number printed in the bar-code receipt sheet's symbol.
    shell::BarcodeSheet sheet;
    sheet.GLN = "7709998000018";
    sheet.save(folder);
}

// What the payments screen needs of an office: the cash box, a card entity and a deposit bank,
// the suite's banks, the interest budget accounts, the write-off accounts of prescriptions and
// annulments and a free voucher of the pool; then the first properties of the register owing two
// to five earlier years of their three concepts, the first of them with part of last year's
// property tax paid. The year's counters are left to the first billing or payment, which asks to
// start them, so the year's bills begin at IP000001.
void fillDemoPayments(const fs::path& folder, int y) {
    fill(folder, "IPEBADE", {"tipo", "codigo", "nombre", "cuenta", "recibo"},
         {{"FE", "110505", "CAJA GENERAL", "", false},
          {"TJ", "111010", "TARJETAS DE CREDITO", "", false},
          {"DP", "111005", "BANCO DE DEPOSITOS", "123-45678-9", true}});
    fill(folder, "KVBANCO", {"nombre", "nro_banco"},
         {{"BANCO DE OCCIDENTE", "023"}, {"BANCO POPULAR", "002"}, {"BANCO AGRARIO", "040"}});
    fill(folder, "KVINTPRE", {"CONTA_PART", "CONTA_CO2", "CONTA_CO3"},
         {{"411003", "1.1.02.01", "9.1.02.01"}});
    shell::ParameterRecord::update(folder, [](shell::ParameterRecord& p) {
        if (reg::trimmed(p.codprscrp).empty()) p.codprscrp = "580810";
        if (reg::trimmed(p.codanulac).empty()) p.codanulac = "580812";
    });
    // The voucher pool is the program folder's pattern, copied in when the folder lacks it.
    if (!templates::findTable(folder, "IPCONSE") &&
        fs::exists(folder.parent_path() / "IPCONSE.ORG"))
        xbase::Table::copyFiles(folder.parent_path() / "IPCONSE.ORG", folder / "IPCONSE.DBF");
    if (templates::findTable(folder, "IPCONSE"))
        fill(folder, "IPCONSE", {"numerocon", "estado"}, {{"IP000001", "E"}});

    auto ledger = reg::openShared(folder, "IPTRAIDC");
    if (!reg::liveRows(*ledger).empty()) return;
    auto mae = reg::openShared(folder, "IPMAE");
    const std::vector<uint32_t> properties = reg::liveRows(*mae);
    const struct {
        const char *codcon, *codigo, *detalle;
        double share;
    } concepts[] = {{"IMPRE", "130507", "IMPUESTO PREDIAL UNIFICADO", 1.0},
                    {"SOBAM", "130510", "SOBRETASA AMBIENTAL", 0.15},
                    {"BOMBE", "130512", "SOBRETASA BOMBERIL", 0.05}};
    auto at = [&](const char* f) { return size_t(ledger->fieldIndex(f)); };
    int number = 0;
    for (size_t i = 0; i < std::min<size_t>(12, properties.size()); ++i) {
        const std::string account =
            reg::trimmed(reg::textAt(*mae, properties[i], mae->fieldIndex("cuentapre")));
        const int years = 2 + int(i % 4);
        for (int p = y - years; p < y; ++p) {
            char numero[16];
            // Debt brought from the office's former records: numbered apart from the "IP"
            // sequences, which start with the year's first bill.
            std::snprintf(numero, sizeof numero, "SI%06d", ++number);
            const double base = 80000 + double(i) * 15000;
            for (const auto& c : concepts) {
                Row row = reg::blankRow(*ledger);
                const double monto = std::round(base * c.share);
                row[at("codigo")] = Value(c.codigo);
                row[at("apu_dir")] = Value(account);
                row[at("emision")] = Value(xbase::Date::fromYmd(p, 1, 1));
                row[at("vence")] = Value(xbase::Date::fromYmd(p, 3, 31));
                row[at("tipo")] = Value("FC");
                row[at("numero")] = Value(numero);
                row[at("comproba")] = Value(numero);
                row[at("monto")] = Value(monto);
                row[at("detalle")] = Value(c.detalle);
                row[at("tipo_comp")] = Value("NC");
                row[at("base_imp")] = Value(monto);
                row[at("codcon")] = Value(c.codcon);
                row[at("prdopago")] = Value(p);
                row[at("orden_mov")] = Value("1");
                ledger->append(row);
                if (i == 0 && p == y - 1 && std::string(c.codcon) == "IMPRE") {
                    // Half of it paid in cash last year.
                    row[at("codigo")] = Value("130507");
                    row[at("emision")] = Value(xbase::Date::fromYmd(p, 6, 15));
                    row[at("tipo")] = Value("CA");
                    row[at("comproba")] = Value("SI900001");
                    row[at("monto")] = Value(-std::round(monto / 2));
                    row[at("tipo_comp")] = Value("IN");
                    row[at("detalle")] = Value("ABONO " + std::string(c.detalle));
                    ledger->append(row);
                }
            }
        }
    }
}

}  // namespace app
