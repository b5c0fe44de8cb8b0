#pragma once
// "Guardar asientos": the bills ("NC") or the payments ("IN") of a date range within one month
// booked straight into the suite's month files, without the staging tables or the transfer
// program; the core of FrmGuardar (integration/ui/frmguardar.h). It books every selected ledger
// row whether or not its lines are in the month files already, so the same range posted twice is
// booked twice.
//
//   factura  bills (`tipo` "FC", `tipo_comp` "NC"): one header from the first row whose amount is
//            not zero, then each such row's receivable and income lines, and their accounting
//            balances; each row written carries the run's line counter in HORA2.
//   pago     payments of the chosen type (`tipo` "CA"): one header from the first row, whatever
//            its amount; each row's cash or bank line (also in the bank lines), receivable,
//            interest and discount lines, its budget pair and the interest budget pair of
//            KVINTPRE, and the accounting, budget and bank balances they move.
//
// The lines are worked out first (the unmapped-interest messages shown then, in row order), then
// checked to balance voucher by voucher, then written with the balances in one transaction
// (posting/month_posting.h): an error or a kill leaves the month files as they were.

#include <chrono>
#include <string>

#include "integration/entry_range.h"
#include "posting/accounting_line.h"
#include "posting/ledger_row.h"

namespace shell {
class Program;
}
namespace posting {
class MonthPosting;
}

namespace integration {

// The bill filler of this posting (`llenaresto` of the screen): "NC", the voucher, the bill's
// date into FECHA_COM, "FC", number, account, text, the row's origin, "FC", "N", due date, the
// six budget codes, the row's time, "I", "D", "I", the row's FEC_FAC and concept; HORA2 the
// counter's next value.
void fillDirectBill(posting::AccountingLine& line, const posting::LedgerRow& row,
                    posting::LineCounter& counter);
// The payment filler (`llenarpago`): the row's voucher, date, type, number, account, text,
// operation type, due date, budget codes, time and concept, ORIGEN `g_origen`, FEC_FAC the
// row's date; no HORA2.
void fillDirectPayment(posting::AccountingLine& line, const posting::LedgerRow& row,
                       const std::string& g_origen);

class DirectPosting {
  public:
    explicit DirectPosting(shell::Program& program);

    // "Aceptar": the range's checks, then `factura` for "NC" and `pago` for any other type, and
    // "Reindexar Bancos, Presupuesto y Contabilidad"; done when posted. A voucher that does not
    // balance stops the run before its first write, named with its difference.
    AceptarResult aceptar(const EntryRange& range);

    // Each returns false when it refused (said) and wrote nothing.
    bool factura(const EntryRange& range, const std::string& mm);
    bool pago(const EntryRange& range, const std::string& mm);

    // What the last run did: ledger rows taken, rows written (headers and lines), balance moves,
    // and the seconds spent working them out and writing them.
    struct Figures {
        size_t rows = 0, lines = 0, moves = 0;
        double built = 0, written = 0;
    };
    Figures last;

  private:
    bool write(posting::MonthPosting& month, const std::string& mm,
               std::chrono::steady_clock::time_point start);

    shell::Program& program_;
};

}  // namespace integration
