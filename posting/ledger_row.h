#pragma once
// The ledger row of IPTRAIDC: every field, one builder per kind of row (each fills the values
// that tell its kind apart and every constant, the writer hands in the rest), the writer that
// appends rows to a ledger table, and the balance conventions (a property's balance is the sum
// of `monto`, compared after rounding to the field's decimals).
//
// Dates and `hora` have fixed formats, never the locale's: `hora` is "hh:mm:ss" of a 24-hour
// clock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "liquidation/line_accounts.h"
#include "xbase/expr/environment.h"
#include "xbase/table.h"
#include "xbase/value.h"

namespace posting {

// The budget codes and accounts a row copies from a liquidation line are the liquidation's.
using liquidation::BudgetCodes;
using liquidation::ConceptLine;

// The character with code 6: the origin of captured opening balances.
inline const std::string kCapturedOrigin = std::string(1, '\x06');
inline const std::string kOrigen = "Predial";

struct LedgerRow {
    std::string codigo, apu_dir;
    xbase::Date emision, vence;
    std::string tipo, numero, comproba;
    double monto = 0;
    std::string detalle, tipo_comp, origen;
    double base_imp = 0;
    std::string cruzar, autm, impr, cod_int;
    double de = 0;
    std::string cod_de, codigo_org, tipo_oper, conta_cont, orden_mov, hora;
    double recorre = 0;
    std::string forma_pre, cta_natu, codcon;
    BudgetCodes cod;
    double interes = 0, neto = 0;
    std::string rferen;
    xbase::Date fec_fac;
    int prdopago = 0;
    std::string codigo_ban, numero_ban, tipo_ban;
    double monto_ban = 0;
    std::string detall_ban, cod_caja2;
    bool nocntblzar = false;
    BudgetCodes in, an;

    // The row at `recno` of a table with IPTRAIDC's fields (the ledger, a working table of
    // posting rows); fields the table lacks stay empty.
    static LedgerRow read(xbase::Table& table, uint32_t recno);
};

// Reads ledger rows of one table during a scan, the field of each member found once: for runs
// over many rows. Fields the table lacks stay empty.
class LedgerReader {
  public:
    explicit LedgerReader(const xbase::Table& table);
    LedgerRow read(const xbase::RecordRef& row) const;

  private:
    std::vector<std::pair<int, size_t>> slots_;  // table field, member
};

// "hh:mm:ss" of a clock reading (24-hour clock).
std::string horaText(const xbase::expr::ClockReading& now);
std::string horaText(int32_t msecSinceMidnight);

// Sets the constants every row the system writes carries: `cruzar` "S", `autm` "S", `impr` "N",
// `tipo_oper` "FC", `recorre` 1, `forma_pre` "D", `cta_natu` "I"; and `origen` "Predial".
void stampConstants(LedgerRow& row);

// -- builders, one per kind of row ------------------------------------------------------------

// The document every charge row of one bill shares.
struct BillDocument {
    std::string apu_dir;   // the property account
    std::string numero;    // the bill
    std::string comproba;  // the voucher
    xbase::Date emision;
    int prdopago = 0;  // the tax year
    std::string hora;  // one time for the whole bill
};

// Individual billing: `cxcvac` and the current budget codes, or, for a tax year before the
// emission year, `cxcvan` and the previous-year codes written into both groups; `conta_cont`
// `ingvac`; interest codes copied; `base_imp` = `monto`; `rferen` empty.
LedgerRow individualBillRow(const ConceptLine& line, const BillDocument& doc,
                            const std::string& detalle, double monto, xbase::Date vence);
// Billing by ranges: `cxcvac`, the current codes whatever the year, `rferen` the voucher.
LedgerRow rangeBillRow(const ConceptLine& line, const BillDocument& doc, double monto,
                       xbase::Date vence);
// Opening-balance import: `cxcvac` / `ingvac`, dated 1 January of the tax year.
LedgerRow openingImportRow(const ConceptLine& line, const BillDocument& doc, double monto);
// Opening-balance capture: `cxcvan`, no income account, the captured number in `numero`,
// `comproba` and `rferen`, origin the character with code 6, the concept's description.
LedgerRow openingCaptureRow(const std::string& cxcvan, const std::string& apu_dir, int prdopago,
                            const std::string& number, double monto, const std::string& codcon,
                            const std::string& descripcio, const std::string& hora);
// A voided bill number: account "ANULA", amount 0, no tax year.
LedgerRow voidedNumberRow(const std::string& numero, const std::string& comproba, xbase::Date fecha,
                          const std::string& hora);

// What a payment or write-off row carries from the debt it settles.
struct Settlement {
    std::string codigo;  // the account of the payment row (Part of the payment rows)
    std::string apu_dir, numero, comproba, detalle, codcon, hora;
    xbase::Date emision;  // the payment date
    xbase::Date vence;    // the due date of the debt paid
    xbase::Date fec_fac;  // the emission date of the bill settled
    int prdopago = 0;
    double monto = 0;  // the amount settled; the row carries it negative
    double base_imp = 0, interes = 0, de = 0, neto = 0;
    std::string cod_int, cod_de;
    BudgetCodes cod, in;
    std::string codigo_ban, numero_ban, tipo_ban, detall_ban, cod_caja2;
    double monto_ban = 0;
};
// A payment: "CA" / "IN", `orden_mov` "2", `rferen` the voucher, `codigo_org` = `cod_de`.
LedgerRow paymentRow(const Settlement& s);
enum class WriteOff { Prescripcion, Anulacion };
// A prescription or annulment: "CA" / "NC", `detall_ban` "PRESCRIPCION" or "ANULACION",
// `cod_de` (and `codigo_org`) the write-off account.
LedgerRow writeOffRow(const Settlement& s, WriteOff kind);
// A certificate payment: "CA" / "IN", the "PZ" number in `numero`, `comproba` and `rferen`,
// `codigo` the line's income account, `detalle` "Pago de " + the line's text, paid in cash
// (`numero_ban` and `detall_ban` "EFECTIVO").
LedgerRow certificatePaymentRow(const ConceptLine& line, const std::string& apu_dir,
                                const std::string& pz, xbase::Date fecha, double monto,
                                const std::string& cashAccount, const std::string& hora);

// -- writing ----------------------------------------------------------------------------------

// Appends rows to a ledger table (IPTRAIDC, or a working table of its shape). Field positions are
// resolved once; fields the table lacks (an older ledger without the budget-code groups) are
// left out. Amounts are rounded to each field's decimals by the engine.
class LedgerWriter {
  public:
    explicit LedgerWriter(xbase::Table& table);
    uint32_t append(const LedgerRow& row);
    std::vector<xbase::Value> values(const LedgerRow& row) const;

  private:
    xbase::Table& table_;
    std::vector<int> slot_;  // per table field: which LedgerRow member, -1 none
};

// Amounts compared as the ledger stores them: rounded half away from zero to `decimals`.
double roundTo(double value, int decimals);
// The balance of a set of rows: the sum of `monto`, rounded to the ledger's two decimals.
double balance(const std::vector<LedgerRow>& rows);

}  // namespace posting
