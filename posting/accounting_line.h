#pragma once
// The accounting line of the staging tables IPTRACON, IPTRAPRE and IPTRABAN (and of the suite's
// month files), the three line fillers, the bill-line counter HORA2, and the payer row of IPDIR
// with the suite directory KVDIR it feeds.
//
// A caller makes a line, sets `codigo` and `monto`, calls the filler of its kind, and may then
// overwrite single fields (`tipo`, `numero`, `detalle`, the budget codes) as its posting says.
// Debits are positive, credits negative. A filler writes exactly the fields of its kind; a field
// no one writes stays blank.

#include <cstdint>
#include <optional>
#include <string>

#include "posting/ledger_row.h"
#include "xbase/value.h"

namespace posting {

struct AccountingLine {
    std::string codigo;
    double monto = 0;
    std::string tipo_comp, comproba;
    xbase::Date fecha_com;
    std::string tipo, numero, cta_dir, detalle, origen, tipo_oper, impr;
    xbase::Date vence;
    std::string hora, hora2;
    BudgetCodes cod;
    std::string tipo_cta, forma_pre, cta_natu;
    xbase::Date fec_fac;  // written only where the table has FEC_FAC as a date field
    std::string codcon;
    std::string nro_oper;  // written only where the table has NRO_OPER as a text field
    std::string tip_nc;
    std::string dia, mes, ano;  // bank lines: the payment date, day and month zero-padded

    // Sets DIA, MES and ANO from a date.
    void setBankDate(xbase::Date d);
};

// The running counter of a billing run's lines: starts at 1; each bill line takes the next value
// (so the first carries 00000002), written with eight digits. It never goes back within a run.
class LineCounter {
  public:
    explicit LineCounter(uint32_t start = 1) : value_(start) {}
    std::string next();  // throws std::overflow_error past 99999999
    uint32_t value() const { return value_; }

  private:
    uint32_t value_;
};

// What a bill line takes that its ledger row does not hold: the run's accounting date (the
// emission date for individual billing, the process date for billing by ranges).
// `llenaresto`: "NC", the bill's voucher and number, "FC", the account as counterparty, the
// row's text, due date, budget codes, time and concept; the accounting date into FECHA_COM and
// FEC_FAC; HORA2 the counter's next value.
void llenaresto(AccountingLine& line, const LedgerRow& bill, xbase::Date accountingDate,
                LineCounter& counter);
// `llenarresto`: a payment line from its posting row (voucher type and voucher, the row's
// emission date into FECHA_COM and FEC_FAC, type, number, account, text, operation type, due
// date, budget codes, time, concept). No HORA2.
void llenarresto(AccountingLine& line, const LedgerRow& row);
// `llenardscto`: as the payment line, without TIPO and the budget codes.
void llenardscto(AccountingLine& line, const LedgerRow& row);

// NRO_OPER of a payment row's discount: the whole number right-aligned in ten characters.
std::string nroOperText(double de);

// The payer row of IPDIR (and, with DIREC4, of the suite directory KVDIR).
struct PayerRow {
    std::string clave, nombre, observa, direc1, tlf1;
    std::string regimen = "S", agenrete = "N", autorete = "N";
    std::string direc4;  // KVDIR only: the owner's identity number as digits

    // From a property row of IPMAE: `cuentapre`, `nombre_pre`, the trimmed `nombres`, one blank
    // and `apellidos`, `direccion`, `telefono1`, and `numero_ide` as digits for DIREC4.
    static PayerRow fromProperty(xbase::Table& ipmae, uint32_t recno);
};

// The IPMAE fields a payer row is made of, found once, for runs over many properties.
class PayerFields {
  public:
    explicit PayerFields(const xbase::Table& ipmae);
    PayerRow read(const xbase::RecordRef& row) const;

  private:
    int cuentapre_, nombre_pre_, nombres_, apellidos_, direccion_, telefono1_, numero_ide_;
};

// The IPMAE row of a property account (compared without surrounding blanks), visible rows only;
// nothing when none.
std::optional<uint32_t> findProperty(xbase::Table& ipmae, std::string_view account);

}  // namespace posting
