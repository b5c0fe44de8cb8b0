#include "posting/accounting_line.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/number.h"

namespace posting {

using templates::trimmed;
using templates::trimmedRight;

using xbase::Table;
using xbase::Value;

namespace {

void fixedKinds(AccountingLine& line) {
    line.origen = kOrigen;
    line.impr = "N";
    line.tipo_cta = "I";
    line.forma_pre = "D";
    line.cta_natu = "I";
}

// The fields the payment and discount fillers share.
void paymentCommon(AccountingLine& line, const LedgerRow& row) {
    line.tipo_comp = row.tipo_comp;
    line.comproba = row.comproba;
    line.fecha_com = row.emision;
    line.numero = row.numero;
    line.cta_dir = row.apu_dir;
    line.detalle = row.detalle;
    line.tipo_oper = row.tipo_oper;
    line.vence = row.vence;
    line.hora = row.hora;
    line.fec_fac = row.emision;
    line.codcon = row.codcon;
    fixedKinds(line);
}

}  // namespace

void AccountingLine::setBankDate(xbase::Date d) {
    if (d.empty()) {
        dia = mes = ano = "";
        return;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", d.day());
    dia = buf;
    std::snprintf(buf, sizeof buf, "%02d", d.month());
    mes = buf;
    ano = std::to_string(d.year());
}

std::string LineCounter::next() {
    if (value_ >= 99999999u) throw std::overflow_error("the line counter passed eight digits");
    ++value_;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08u", value_);
    return buf;
}

void llenaresto(AccountingLine& line, const LedgerRow& bill, xbase::Date accountingDate,
                LineCounter& counter) {
    line.tipo_comp = "NC";
    line.comproba = bill.comproba;
    line.fecha_com = accountingDate;
    line.tipo = "FC";
    line.numero = bill.numero;
    line.cta_dir = bill.apu_dir;
    line.detalle = bill.detalle;
    line.tipo_oper = "FC";
    line.vence = bill.vence;
    line.cod = bill.cod;
    line.hora = bill.hora;
    line.fec_fac = accountingDate;
    line.codcon = bill.codcon;
    line.hora2 = counter.next();
    fixedKinds(line);
}

void llenarresto(AccountingLine& line, const LedgerRow& row) {
    paymentCommon(line, row);
    line.tipo = row.tipo;
    line.cod = row.cod;
}

void llenardscto(AccountingLine& line, const LedgerRow& row) {
    paymentCommon(line, row);
}

std::string nroOperText(double de) {
    char out[10];
    if (!xbase::formatNumber(de, 10, 0, out)) return std::string(10, '*');
    return std::string(out, 10);
}

PayerRow PayerRow::fromProperty(Table& ipmae, uint32_t recno) {
    std::string bytes = ipmae.rawRecord(recno);
    return PayerFields(ipmae).read(xbase::RecordRef(ipmae, recno, bytes.data()));
}

PayerFields::PayerFields(const Table& ipmae)
    : cuentapre_(ipmae.fieldIndex(templates::IPMAE::cuentapre)),
      nombre_pre_(ipmae.fieldIndex(templates::IPMAE::nombre_pre)),
      nombres_(ipmae.fieldIndex(templates::IPMAE::nombres)),
      apellidos_(ipmae.fieldIndex(templates::IPMAE::apellidos)),
      direccion_(ipmae.fieldIndex(templates::IPMAE::direccion)),
      telefono1_(ipmae.fieldIndex(templates::IPMAE::telefono1)),
      numero_ide_(ipmae.fieldIndex(templates::IPMAE::numero_ide)) {}

PayerRow PayerFields::read(const xbase::RecordRef& row) const {
    auto text = [&](int i) {
        if (i < 0) return std::string();
        Value v = row.value(i);
        return v.isCharacter() ? v.str() : std::string();
    };
    PayerRow p;
    p.clave = trimmed(text(cuentapre_));
    p.nombre = trimmedRight(text(nombre_pre_));
    p.observa = trimmedRight(text(nombres_)) + " " + trimmedRight(text(apellidos_));
    p.direc1 = trimmedRight(text(direccion_));
    p.tlf1 = trimmedRight(text(telefono1_));
    if (numero_ide_ >= 0) {
        Value v = row.value(numero_ide_);
        if (v.isNumeric() && v.num() != 0) p.direc4 = xbase::formatFixed(std::fabs(v.num()), 0);
        if (v.isCharacter()) p.direc4 = trimmed(v.str());
    }
    return p;
}

std::optional<uint32_t> findProperty(Table& ipmae, std::string_view account) {
    int f = ipmae.fieldIndex(templates::IPMAE::cuentapre);
    if (f < 0) return std::nullopt;
    std::string want = trimmed(account);
    std::optional<uint32_t> found;
    ipmae.scan([&](const xbase::RecordRef& r) {
        if (!r.deleted() && trimmed(r.text(f)) == want) {
            found = r.recno();
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace posting
