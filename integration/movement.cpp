#include "integration/movement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_set>

#include "templates/table_access.h"
#include "xbase/error.h"
#include "xbase/number.h"

namespace integration {

using posting::AccountingLine;

const char* const kMovementFields[35] = {
    "apu_dir",   "emision",    "tipo_comp", "codigo",   "conta_cont", "comproba",   "codcon",
    "monto",     "numero",     "cod_int",   "interes",  "tipo_ban",   "codigo_ban", "numero_ban",
    "monto_ban", "detall_ban", "de",        "cod_de",   "vence",      "tipo",       "detalle",
    "in_prc",    "in_prdo",    "in_prd",    "in_prdoc", "in_prco",    "in_prcoc",   "tipo_oper",
    "cod_prd",   "cod_prc",    "hora",      "cod_prdo", "cod_prco",   "cod_prdoc",  "cod_prcoc"};

namespace {

// Where each of the 35 fields is read into a movement.
using TextMember = std::string posting::LedgerRow::*;
using NumberMember = double posting::LedgerRow::*;
using DateMember = xbase::Date posting::LedgerRow::*;
struct Slot {
    TextMember text = nullptr;
    NumberMember number = nullptr;
    DateMember date = nullptr;
    std::string posting::BudgetCodes::*code = nullptr;
    posting::BudgetCodes posting::LedgerRow::*group = nullptr;
};

Slot slotOf(std::string_view name) {
    using R = posting::LedgerRow;
    using B = posting::BudgetCodes;
    static const std::map<std::string_view, Slot> slots = {
        {"apu_dir", {&R::apu_dir}},
        {"emision", {nullptr, nullptr, &R::emision}},
        {"tipo_comp", {&R::tipo_comp}},
        {"codigo", {&R::codigo}},
        {"conta_cont", {&R::conta_cont}},
        {"comproba", {&R::comproba}},
        {"codcon", {&R::codcon}},
        {"monto", {nullptr, &R::monto}},
        {"numero", {&R::numero}},
        {"cod_int", {&R::cod_int}},
        {"interes", {nullptr, &R::interes}},
        {"tipo_ban", {&R::tipo_ban}},
        {"codigo_ban", {&R::codigo_ban}},
        {"numero_ban", {&R::numero_ban}},
        {"monto_ban", {nullptr, &R::monto_ban}},
        {"detall_ban", {&R::detall_ban}},
        {"de", {nullptr, &R::de}},
        {"cod_de", {&R::cod_de}},
        {"vence", {nullptr, nullptr, &R::vence}},
        {"tipo", {&R::tipo}},
        {"detalle", {&R::detalle}},
        {"in_prc", {nullptr, nullptr, nullptr, &B::prc, &R::in}},
        {"in_prdo", {nullptr, nullptr, nullptr, &B::prdo, &R::in}},
        {"in_prd", {nullptr, nullptr, nullptr, &B::prd, &R::in}},
        {"in_prdoc", {nullptr, nullptr, nullptr, &B::prdoc, &R::in}},
        {"in_prco", {nullptr, nullptr, nullptr, &B::prco, &R::in}},
        {"in_prcoc", {nullptr, nullptr, nullptr, &B::prcoc, &R::in}},
        {"tipo_oper", {&R::tipo_oper}},
        {"cod_prd", {nullptr, nullptr, nullptr, &B::prd, &R::cod}},
        {"cod_prc", {nullptr, nullptr, nullptr, &B::prc, &R::cod}},
        {"hora", {&R::hora}},
        {"cod_prdo", {nullptr, nullptr, nullptr, &B::prdo, &R::cod}},
        {"cod_prco", {nullptr, nullptr, nullptr, &B::prco, &R::cod}},
        {"cod_prdoc", {nullptr, nullptr, nullptr, &B::prdoc, &R::cod}},
        {"cod_prcoc", {nullptr, nullptr, nullptr, &B::prcoc, &R::cod}},
    };
    return slots.at(name);
}

bool isZero(double v) {
    return xbase::roundHalfAway(v, 2) == 0;
}

// Minus an amount, never "-0".
double minus(double v) {
    return v == 0 ? 0.0 : -v;
}

}  // namespace

std::vector<Movement> monthMovements(xbase::Table& table, int month, int year,
                                     size_t distinctFields, bool byCodigo) {
    struct Field {
        int index;
        Slot slot;
        char type;
    };
    std::vector<Field> fields;
    for (const char* name : kMovementFields) {
        int i = table.fieldIndex(name);
        if (i < 0)
            throw xbase::Error(xbase::ErrorCode::NotFound,
                               table.name() + " no tiene el campo " + std::string(name));
        fields.push_back({i, slotOf(name), table.fields()[static_cast<size_t>(i)].type});
    }
    const int emision = fields[1].index;
    distinctFields = std::min(distinctFields, fields.size());

    std::vector<Movement> out;
    std::unordered_set<std::string> seen;
    std::string key;
    table.scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        xbase::Value when = r.value(emision);
        if (!when.isDate() || when.date().empty() || when.date().month() != month ||
            when.date().year() != year)
            return true;
        key.clear();
        for (size_t f = 0; f < distinctFields; ++f) {
            const Field& field = fields[f];
            if (field.slot.number) {
                char buf[48];
                std::snprintf(buf, sizeof buf, "%.6f", r.number(field.index));
                key += buf;
            } else if (field.slot.date) {
                xbase::Value v = r.value(field.index);
                key += std::to_string(v.isDate() ? v.date().jdn : 0);
            } else {
                std::string_view raw = r.raw(field.index);
                while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
                key += raw;
            }
            key += '\x1f';
        }
        if (!seen.insert(key).second) return true;
        Movement m;
        for (const Field& field : fields) {
            const Slot& s = field.slot;
            if (s.number) {
                m.*s.number = r.number(field.index);
            } else if (s.date) {
                xbase::Value v = r.value(field.index);
                m.*s.date = v.isDate() ? v.date() : xbase::Date{};
            } else if (field.type == 'C' || field.type == 'M') {
                std::string text = templates::trimmedAt(r, field.index);
                if (s.text)
                    m.*s.text = std::move(text);
                else
                    (m.*s.group).*s.code = std::move(text);
            }
        }
        out.push_back(std::move(m));
        return true;
    });
    if (!byCodigo) return out;
    // Sorted through their positions: a movement is large to move about.
    std::vector<uint32_t> order(out.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return out[a].codigo < out[b].codigo; });
    std::vector<Movement> sorted;
    sorted.reserve(out.size());
    for (uint32_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

void resendLines(const Movement& m, std::vector<AccountingLine>& out) {
    const size_t first = out.size();
    if (!m.codigo_ban.empty()) {
        AccountingLine& l = out.emplace_back();
        l.codigo = m.codigo_ban;
        l.monto = m.monto_ban;
        posting::llenarresto(l, m);
        l.tipo = m.tipo_ban;
        l.numero = m.numero_ban;
        l.detalle = m.detall_ban;
        l.tip_nc = "SC";
        l.tipo_cta = "B";
    }
    if (!isZero(m.monto)) {
        AccountingLine& l = out.emplace_back();
        l.codigo = m.codigo;
        l.monto = m.monto;
        posting::llenarresto(l, m);
    }
    if (m.tipo == "ND" && m.monto < 0 && !isZero(m.monto) && !m.conta_cont.empty()) {
        AccountingLine& l = out.emplace_back();
        l.codigo = m.conta_cont;
        l.monto = std::fabs(m.monto);
        posting::llenardscto(l, m);
        l.tipo = "FC";
    }
    if (m.tipo == "FC" && !m.conta_cont.empty()) {
        AccountingLine& l = out.emplace_back();
        l.codigo = m.conta_cont;
        l.monto = minus(m.monto);
        posting::llenardscto(l, m);
        l.tipo = "FC";
    }
    if (!isZero(m.interes) && m.tipo_comp == "IN") {
        AccountingLine& l = out.emplace_back();
        l.codigo = m.cod_int;
        l.monto = minus(m.interes);
        posting::llenarresto(l, m);
        l.tipo = "IN";
        l.detalle = "Interés " + m.detalle;  // cut to the field's width where it is written
        l.cod = m.in;
    }
    if (out.size() > first) out.back().nro_oper = posting::nroOperText(m.de);
    if (!isZero(m.de)) {
        AccountingLine& l = out.emplace_back();
        l.codigo = m.cod_de;
        l.monto = m.de;
        posting::llenardscto(l, m);
        l.tipo = "DE";
    }
}

void directLines(const Movement& m, std::vector<AccountingLine>& out) {
    auto line = [&](const std::string& codigo, const std::string& tipo, const std::string& numero,
                    const std::string& detalle, double monto, const std::string& tipo_oper) {
        AccountingLine& l = out.emplace_back();
        l.codigo = codigo;
        l.tipo = tipo;
        l.numero = numero;
        l.detalle = detalle;
        l.monto = monto;
        l.tipo_oper = tipo_oper;
        l.tipo_comp = m.tipo_comp;
        l.comproba = m.comproba;
        l.fecha_com = m.emision;
        l.fec_fac = m.emision;
        l.cta_dir = m.apu_dir;
        l.origen = posting::kOrigen;
        l.impr = "N";
        l.vence = m.vence;
        l.codcon = m.codcon;
    };
    if (!m.codigo_ban.empty())
        line(m.codigo_ban, m.tipo_ban, m.numero_ban, m.detall_ban, m.monto_ban, m.tipo_ban);
    if (!isZero(m.interes)) line(m.cod_int, "IN", m.numero, m.detalle, minus(m.interes), m.tipo);
    if (!isZero(m.de)) line(m.cod_de, "DE", m.numero, m.detalle, m.de, m.tipo);
    line(m.codigo, m.tipo, m.numero, m.detalle, m.monto, m.tipo);
    if (!m.conta_cont.empty())
        line(m.conta_cont, m.tipo, m.numero, m.detalle, minus(m.monto), m.tipo);
}

std::vector<Unbalanced> unbalancedVouchers(const std::vector<AccountingLine>& lines) {
    posting::VoucherSums sums;
    for (const AccountingLine& l : lines) sums.add(l);
    return sums.unbalanced();
}

std::string unbalancedText(const std::vector<Unbalanced>& vouchers, const std::string& mm) {
    std::string text = "No se reintegró el mes " + mm +
                       ": estos comprobantes del libro de movimientos no suman cero y no se "
                       "pueden enviar a contabilidad:";
    for (const Unbalanced& u : vouchers)
        text += "\n" + u.tipo_comp + " " + u.comproba + ": diferencia " +
                xbase::formatAmount(u.difference, 2);
    return text + "\nNada cambió.";
}

}  // namespace integration
