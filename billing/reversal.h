#pragma once
// The reversal of vouchers ("Reversar") without its window, which is FrmReversar
// (billing/ui/frmreversar.h, with the picker FrmPesqRever): the voucher list of the
// working month that the picker shows (IPTRAIDR), and "Aceptar", which deletes from the ledger
// either the "FC" rows of bill vouchers or the "CA" rows of payment, prescription, annulment and
// certificate vouchers, frees a certificate's number, and asks the suite to reverse each voucher
// in accounting ("IPREVER") when the working year is the calendar year.
//
// A bill with payments in its own emission year is not reversed: the user is asked to reverse
// the payments first. A payment voucher's delete matches the voucher type as well as its number
// and year, so reversing income voucher IN IP000050 leaves accounting note NC IP000050 alone.
//
// Each voucher goes whole or not at all: when its lines reached the accounting, the suite is
// asked to reverse them in the month they were posted in (whatever the working date and year),
// and waited for; when it cannot, a stop box names the voucher and the program's word, and the
// ledger rows stay. Lines still staged leave with the ledger rows, in one transaction, and the
// bill lines among them come out of the balance file they went into.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace shell {
class Program;
}
namespace xbase {
class Table;
}

namespace billing {

// "Liquidación" (bills) or "Abono/Prescripción/Anulación" (payments and write-offs).
enum class ReversalKind { Bills, Payments };

// A row of the voucher list: one distinct voucher, year, bill and account of the month.
struct VoucherRow {
    std::string tipo_comp, comproba;
    xbase::Date emision;
    int prdopago = 0;
    std::string tipo, numero, apu_dir;
    std::string nombre_est;  // the property's name; empty when the account has none

    friend bool operator==(const VoucherRow&, const VoucherRow&) = default;
};

// The list for the working date's month and year: bills ("FC") of the property whose code is
// exactly `codpre`, or of every account when no property has it; payments ("CA") of that
// property only (none without one). Sorted by voucher type, voucher, emission, tax year, type,
// bill and account.
std::vector<VoucherRow> voucherList(shell::Program& program, ReversalKind kind,
                                    std::string_view codpre);

// A voucher box: the type (two characters) followed by the number (eight).
struct VoucherBound {
    std::string tipo, numero;
    static VoucherBound parse(std::string_view box);
};

class Reversal {
  public:
    explicit Reversal(shell::Program& program);

    enum class Outcome {
        Done,         // "Movimientos reversados"
        MonthClosed,  // nothing deleted
        Stopped,      // Yes to the payments question: the run ends, no closing message
    };
    // "Aceptar": the rows of `list` between the two vouchers (type and number each inclusive, as
    // text), each treated once per row.
    Outcome run(ReversalKind kind, const std::vector<VoucherRow>& list, std::string_view from,
                std::string_view to);

    int deletedRows() const { return deleted_; }
    int reversed() const { return reversed_; }  // vouchers whose rows were deleted
    int refused() const { return refused_; }    // vouchers the accounting could not reverse

  private:
    // The voucher's ledger rows `rows` and staged lines deleted, the accounting told; false when
    // the accounting refused (nothing changed).
    bool reverseVoucher(const VoucherRow& v, xbase::Table& ledger,
                        const std::vector<uint32_t>& rows);

    shell::Program& program_;
    int deleted_ = 0;
    int reversed_ = 0;
    int refused_ = 0;
};

}  // namespace billing
