#include "posting/ledger_row.h"

#include <cstdio>
#include <functional>
#include <stdexcept>

#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/number.h"

namespace posting {

using templates::trimmed;
using templates::trimmedRight;

using xbase::Date;
using xbase::Table;
using xbase::Value;

namespace {

// One member of LedgerRow by its field name: how to read it from a value and write it back.
struct Member {
    std::string_view name;
    std::function<Value(const LedgerRow&)> get;
    std::function<void(LedgerRow&, const Value&)> set;
};

std::string asText(const Value& v) {
    return v.isCharacter() ? v.str() : std::string();
}
double asNumber(const Value& v) {
    return v.isNumeric() ? v.num() : 0.0;
}
Date asDate(const Value& v) {
    return v.isDate() ? v.date() : Date{};
}

namespace L = templates::IPTRAIDC;

#define TEXT(f)                                                                                  \
    Member {                                                                                     \
#f, [](const LedgerRow&                                                                  \
                   r) { return Value(r.f); },                                                    \
                                           [](LedgerRow & r,                                     \
                                              const Value& v) { r.f = trimmedRight(asText(v)); } \
    }
#define NUMBER(f)                                                   \
    Member {                                                        \
        L::f.name, [](const LedgerRow& r) { return Value(r.f); },   \
            [](LedgerRow& r, const Value& v) { r.f = asNumber(v); } \
    }
#define DATE(f)                                                   \
    Member {                                                      \
        L::f.name, [](const LedgerRow& r) { return Value(r.f); }, \
            [](LedgerRow& r, const Value& v) { r.f = asDate(v); } \
    }
#define CODES(group, suffix)                                                                \
    Member {                                                                                \
        L::group##_##suffix.name, [](const LedgerRow& r) { return Value(r.group.suffix); }, \
            [](LedgerRow& r, const Value& v) { r.group.suffix = trimmedRight(asText(v)); }  \
    }
#define CODE_GROUP(group)                                                         \
    CODES(group, prc), CODES(group, prd), CODES(group, prdo), CODES(group, prco), \
        CODES(group, prdoc), CODES(group, prcoc)

const std::vector<Member>& members() {
    static const std::vector<Member> list = {
        TEXT(codigo),
        TEXT(apu_dir),
        DATE(emision),
        DATE(vence),
        TEXT(tipo),
        TEXT(numero),
        TEXT(comproba),
        NUMBER(monto),
        TEXT(detalle),
        TEXT(tipo_comp),
        TEXT(origen),
        NUMBER(base_imp),
        TEXT(cruzar),
        TEXT(autm),
        TEXT(impr),
        TEXT(cod_int),
        NUMBER(de),
        TEXT(cod_de),
        TEXT(codigo_org),
        TEXT(tipo_oper),
        TEXT(conta_cont),
        TEXT(orden_mov),
        TEXT(hora),
        NUMBER(recorre),
        TEXT(forma_pre),
        TEXT(cta_natu),
        TEXT(codcon),
        CODE_GROUP(cod),
        NUMBER(interes),
        NUMBER(neto),
        TEXT(rferen),
        DATE(fec_fac),
        Member{L::prdopago.name, [](const LedgerRow& r) { return Value(r.prdopago); },
               [](LedgerRow& r, const Value& v) { r.prdopago = int(asNumber(v)); }},
        TEXT(codigo_ban),
        TEXT(numero_ban),
        TEXT(tipo_ban),
        NUMBER(monto_ban),
        TEXT(detall_ban),
        TEXT(cod_caja2),
        Member{L::nocntblzar.name, [](const LedgerRow& r) { return Value(r.nocntblzar); },
               [](LedgerRow& r, const Value& v) { r.nocntblzar = v.isLogical() && v.logical(); }},
        CODE_GROUP(in),
        CODE_GROUP(an)};
    return list;
}

#undef TEXT
#undef NUMBER
#undef DATE
#undef CODES
#undef CODE_GROUP

// A charge row of a bill, before the writer's own rule on accounts and budget codes.
LedgerRow chargeRow(const ConceptLine& line, const BillDocument& doc, double monto, Date vence) {
    LedgerRow r;
    stampConstants(r);
    r.apu_dir = doc.apu_dir;
    r.emision = doc.emision;
    r.vence = vence;
    r.tipo = "FC";
    r.numero = doc.numero;
    r.comproba = doc.comproba;
    r.monto = monto;
    r.base_imp = monto;
    r.detalle = trimmed(line.actividad);
    r.tipo_comp = "NC";
    r.conta_cont = line.ingvac;
    r.orden_mov = "1";
    r.hora = doc.hora;
    r.codcon = line.codcon;
    r.nocntblzar = line.nocntblzar;
    r.prdopago = doc.prdopago;
    return r;
}

}  // namespace

LedgerRow LedgerRow::read(Table& t, uint32_t recno) {
    LedgerRow r;
    std::vector<Value> row = t.getRow(recno);
    for (const Member& m : members()) {
        int i = t.fieldIndex(m.name);
        if (i >= 0) m.set(r, row[static_cast<size_t>(i)]);
    }
    return r;
}

LedgerReader::LedgerReader(const Table& t) {
    const auto& list = members();
    for (size_t m = 0; m < list.size(); ++m) {
        int i = t.fieldIndex(list[m].name);
        if (i >= 0) slots_.emplace_back(i, m);
    }
}

LedgerRow LedgerReader::read(const xbase::RecordRef& row) const {
    LedgerRow r;
    const auto& list = members();
    for (const auto& [field, m] : slots_) list[m].set(r, row.value(field));
    return r;
}

std::string horaText(int32_t msec) {
    if (msec < 0) msec = 0;
    int seconds = msec / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", (seconds / 3600) % 24, (seconds / 60) % 60,
                  seconds % 60);
    return buf;
}

std::string horaText(const xbase::expr::ClockReading& now) {
    return horaText(now.msec);
}

void stampConstants(LedgerRow& r) {
    r.cruzar = "S";
    r.autm = "S";
    r.impr = "N";
    r.tipo_oper = "FC";
    r.recorre = 1;
    r.forma_pre = "D";
    r.cta_natu = "I";
    r.origen = kOrigen;
}

LedgerRow individualBillRow(const ConceptLine& line, const BillDocument& doc,
                            const std::string& detalle, double monto, Date vence) {
    LedgerRow r = chargeRow(line, doc, monto, vence);
    r.detalle = detalle;
    // A tax year billed after its own year is booked on the previous-year accounts and codes.
    if (!doc.emision.empty() && doc.prdopago < doc.emision.year()) {
        r.codigo = line.cxcvan;
        r.cod = line.an;
        r.an = line.an;
    } else {
        r.codigo = line.cxcvac;
        r.cod = line.cod;
    }
    r.in = line.in;
    return r;
}

LedgerRow rangeBillRow(const ConceptLine& line, const BillDocument& doc, double monto, Date vence) {
    LedgerRow r = chargeRow(line, doc, monto, vence);
    r.codigo = line.cxcvac;
    r.rferen = doc.comproba;
    r.cod = line.cod;
    r.in = line.in;
    return r;
}

LedgerRow openingImportRow(const ConceptLine& line, const BillDocument& doc, double monto) {
    Date firstDay = Date::fromYmd(doc.prdopago, 1, 1);
    LedgerRow r = chargeRow(line, doc, monto, firstDay);
    r.emision = firstDay;
    r.codigo = line.cxcvac;
    r.cod = line.cod;
    return r;
}

LedgerRow openingCaptureRow(const std::string& cxcvan, const std::string& apu_dir, int prdopago,
                            const std::string& number, double monto, const std::string& codcon,
                            const std::string& descripcio, const std::string& hora) {
    LedgerRow r;
    stampConstants(r);
    r.origen = kCapturedOrigin;
    r.codigo = cxcvan;
    r.apu_dir = apu_dir;
    r.emision = r.vence = Date::fromYmd(prdopago, 1, 1);
    r.tipo = "FC";
    r.numero = r.comproba = r.rferen = number;
    r.monto = r.base_imp = monto;
    r.detalle = descripcio;
    r.tipo_comp = "NC";
    r.orden_mov = "1";
    r.hora = hora;
    r.codcon = codcon;
    r.prdopago = prdopago;
    return r;
}

LedgerRow voidedNumberRow(const std::string& numero, const std::string& comproba, Date fecha,
                          const std::string& hora) {
    LedgerRow r;
    stampConstants(r);
    r.apu_dir = "ANULA";
    r.codcon = "ANULA";
    r.numero = trimmed(numero);
    r.comproba = trimmed(comproba);
    r.emision = r.vence = fecha;
    r.hora = hora;
    r.tipo = "FC";
    r.detalle = "Anulación Impuesto Predial";
    r.tipo_comp = "NC";
    r.orden_mov = "1";
    return r;
}

namespace {
LedgerRow settlementRow(const Settlement& s) {
    LedgerRow r;
    stampConstants(r);
    r.codigo = s.codigo;
    r.apu_dir = s.apu_dir;
    r.emision = s.emision;
    r.vence = s.vence;
    r.tipo = "CA";
    r.numero = s.numero;
    r.comproba = s.comproba;
    r.rferen = s.comproba;
    r.monto = s.monto > 0 ? -s.monto : s.monto;
    r.detalle = s.detalle;
    r.base_imp = s.base_imp;
    r.cod_int = s.cod_int;
    r.interes = s.interes;
    r.de = s.de < 0 ? -s.de : s.de;
    r.cod_de = s.cod_de;
    r.codigo_org = s.cod_de;
    r.orden_mov = "2";
    r.hora = s.hora;
    r.codcon = s.codcon;
    r.cod = s.cod;
    r.in = s.in;
    r.neto = s.neto;
    r.fec_fac = s.fec_fac;
    r.prdopago = s.prdopago;
    r.codigo_ban = s.codigo_ban;
    r.numero_ban = s.numero_ban;
    r.tipo_ban = s.tipo_ban;
    r.monto_ban = s.monto_ban;
    r.detall_ban = s.detall_ban;
    r.cod_caja2 = s.cod_caja2;
    return r;
}
}  // namespace

LedgerRow paymentRow(const Settlement& s) {
    LedgerRow r = settlementRow(s);
    r.tipo_comp = "IN";
    return r;
}

LedgerRow writeOffRow(const Settlement& s, WriteOff kind) {
    LedgerRow r = settlementRow(s);
    r.tipo_comp = "NC";
    r.detall_ban = kind == WriteOff::Prescripcion ? "PRESCRIPCION" : "ANULACION";
    return r;
}

LedgerRow certificatePaymentRow(const ConceptLine& line, const std::string& apu_dir,
                                const std::string& pz, Date fecha, double monto,
                                const std::string& cashAccount, const std::string& hora) {
    LedgerRow r;
    stampConstants(r);
    r.codigo = line.ingvac;
    r.apu_dir = apu_dir;
    r.emision = r.vence = r.fec_fac = fecha;
    r.tipo = "CA";
    r.numero = r.comproba = r.rferen = pz;
    r.monto = monto > 0 ? -monto : monto;
    r.base_imp = -r.monto;
    r.neto = -r.monto;
    r.detalle = "Pago de " + trimmed(line.actividad);
    r.tipo_comp = "IN";
    r.orden_mov = "2";
    r.hora = hora;
    r.codcon = line.codcon;
    r.prdopago = fecha.empty() ? 0 : fecha.year();
    r.codigo_ban = cashAccount;
    r.tipo_ban = "FE";
    r.numero_ban = "EFECTIVO";
    r.detall_ban = "EFECTIVO";
    r.monto_ban = -r.monto;
    return r;
}

LedgerWriter::LedgerWriter(Table& table) : table_(table) {
    const auto& list = members();
    for (const auto& f : table.fields()) {
        int slot = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (xbase::sameName(f.name, list[i].name)) slot = static_cast<int>(i);
        slot_.push_back(slot);
    }
}

std::vector<Value> LedgerWriter::values(const LedgerRow& row) const {
    const auto& list = members();
    std::vector<Value> out;
    out.reserve(slot_.size());
    for (size_t i = 0; i < slot_.size(); ++i) {
        if (slot_[i] < 0) {
            out.emplace_back();
            continue;
        }
        Value v = list[static_cast<size_t>(slot_[i])].get(row);
        // An empty date stays blank; a logical field takes only logicals.
        out.push_back(std::move(v));
    }
    return out;
}

uint32_t LedgerWriter::append(const LedgerRow& row) {
    return table_.append(values(row));
}

double roundTo(double value, int decimals) {
    return xbase::roundHalfAway(value, decimals);
}

double balance(const std::vector<LedgerRow>& rows) {
    xbase::AmountSum sum(2);
    for (const auto& r : rows) sum.add(r.monto);
    return sum.value();
}

}  // namespace posting
