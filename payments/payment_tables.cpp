// The working tables of a built payment: see payment_tables.h.
#include "payments/payment_tables.h"

#include <cmath>
#include <map>

#include "shell/funciones.h"
#include "shell/program.h"
#include "shell/unexpected.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/field.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

namespace payments {

using xbase::Value;

namespace {

// The ledger fields the posting rows carry, in their order.
const char* const kRowFields[] = {
    "codigo",     "apu_dir",  "emision",   "vence",      "tipo",       "numero",    "comproba",
    "monto",      "detalle",  "tipo_comp", "origen",     "base_imp",   "cruzar",    "autm",
    "impr",       "cod_int",  "de",        "cod_de",     "codigo_org", "tipo_oper", "conta_cont",
    "orden_mov",  "hora",     "recorre",   "forma_pre",  "cta_natu",   "codcon",    "cod_prc",
    "cod_prd",    "cod_prdo", "cod_prco",  "cod_prdoc",  "cod_prcoc",  "interes",   "neto",
    "rferen",     "fec_fac",  "prdopago",  "codigo_ban", "numero_ban", "tipo_ban",  "monto_ban",
    "detall_ban", "in_prc",   "in_prdo",   "in_prd",     "in_prdoc",   "in_prco",   "in_prcoc",
    "cod_caja2"};

// A field of the ledger under another name; `fallback` when the ledger lacks it.
xbase::FieldDef ledgerField(const xbase::Table& ledger, const std::string& name,
                            const std::string& as, xbase::FieldDef fallback) {
    int i = ledger.fieldIndex(name);
    xbase::FieldDef f = i < 0 ? fallback : ledger.fields()[static_cast<size_t>(i)];
    f = xbase::makeField(as, f.type, f.width, f.decimals);
    return f;
}

std::unique_ptr<xbase::Table> create(shell::Program& program, const std::string& name,
                                     const xbase::FieldList& fields) {
    return xbase::Table::create(program.dataFolder() / (name + ".DBF"), fields, {}, true);
}

struct Sums {
    double monto = 0, intereses = 0, descuentos = 0, neto = 0;
    void add(const posting::LedgerRow& r) {
        monto += r.monto;
        intereses += r.interes;
        descuentos += r.de;
        neto += r.neto;
    }
    std::vector<Value> values() const {
        return {Value(std::fabs(monto)), Value(intereses), Value(descuentos), Value(neto)};
    }
};

// Runs one table's write; a failure is a line of the run log, never the end of the payment.
bool written(shell::Program& program, const std::string& table, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        shell::logLine(program, {"Registro del pago", table}, e.what());
        return false;
    }
}

}  // namespace

std::unique_ptr<xbase::Table> rewriteFixedTable(const std::filesystem::path& data,
                                                const std::string& name,
                                                const xbase::FieldList& fields) {
    // Another workstation may be writing it: it is taken in exclusive use, never replaced under
    // another's feet.
    if (auto there = templates::findTable(data, name)) {
        auto t = xbase::Table::open(*there, xbase::OpenMode::Exclusive);
        if (t->fields() == fields) {
            t->zap();
            return t;
        }
    }
    return xbase::Table::create(data / (name + ".DBF"), fields, {}, true);
}

PaymentTables PaymentTables::write(shell::Program& program, const PaymentRows& built) {
    PaymentTables t;
    std::unique_ptr<xbase::Table> ledger;
    if (!written(program, "IPTRAIDC", [&] {
            ledger = templates::openShared(program.dataFolder(), templates::IPTRAIDC::kTable);
        }))
        return t;
    const xbase::FieldDef amount = xbase::makeField("monto", 'N', 20, 2);

    std::string name;
    if (written(program, "temtraidc1", [&] {
            name = shell::Arctemp(program);
            xbase::FieldList fields;
            for (const char* f : kRowFields)
                if (ledger->fieldIndex(f) >= 0) fields.push_back(ledgerField(*ledger, f, f, {}));
            auto rows = create(program, name, fields);
            posting::LedgerWriter writer(*rows);
            for (const auto& r : built.rows) writer.append(r);
            xbase::createStructuralIndex(*rows).createTag("CODIGO", "codigo");
        })) {
        t.temtraidc1 = name;
        program.set("temtraidc1", Value(name));
    }

    if (written(program, "relacion", [&] {
            name = shell::Arctemp(program);
            const xbase::FieldDef text = xbase::makeField("x", 'C', 40);
            auto rel = create(program, name,
                              {ledgerField(*ledger, "detalle", "detalle", text),
                               ledgerField(*ledger, "monto", "monto", amount),
                               ledgerField(*ledger, "interes", "intereses", amount),
                               ledgerField(*ledger, "de", "descuentos", amount),
                               ledgerField(*ledger, "neto", "neto", amount),
                               ledgerField(*ledger, "codigo", "codigo", text),
                               ledgerField(*ledger, "codcon", "codcon", text)});
            for (const auto& s : built.relacion())
                rel->append({Value(s.detalle), Value(s.monto), Value(s.intereses),
                             Value(s.descuentos), Value(s.neto), Value(s.codigo), Value(s.codcon)});
        })) {
        t.relacion = name;
        program.set("relacion", Value(name));
    }

    t.detalle = written(program, kDetalleTable, [&] {
        std::map<std::pair<std::string, int>, Sums> groups;  // by concept, then year
        for (const auto& r : built.rows) groups[{r.codcon, r.prdopago}].add(r);
        const xbase::FieldList fields = {
            ledgerField(*ledger, "codcon", "CODCON", xbase::makeField("x", 'C', 5)),
            ledgerField(*ledger, "prdopago", "PRDOPAGO", xbase::makeField("x", 'N', 4)),
            ledgerField(*ledger, "monto", "MONTO", amount),
            ledgerField(*ledger, "interes", "INTERESES", amount),
            ledgerField(*ledger, "de", "DESCUENTOS", amount),
            ledgerField(*ledger, "neto", "NETO", amount)};
        auto det = rewriteFixedTable(program.dataFolder(), kDetalleTable, fields);
        for (const auto& [key, s] : groups) {
            std::vector<Value> row = {Value(key.first), Value(key.second)};
            for (auto& v : s.values()) row.push_back(v);
            det->append(row);
        }
    });
    return t;
}

}  // namespace payments
