#pragma once
// Voiding of a bill number ("Anulación de Factura") without its window, which is FrmAnular
// (billing/ui/frmanular.h): the numbers
// proposed when the screen opens (the numbering rule over the income-voucher rows emitted in the
// year of the working date) and the zero charge row that makes a number count as used.
//
// Only a number that a bill can carry is voided: "IP" followed by six digits, and not one that a
// row of the ledger emitted in the year of the voiding date already carries. The check and the
// row are one step under the working year's numbering lock, so a bill saved meanwhile on another
// workstation cannot take the number between them.

#include <string>
#include <string_view>

#include "xbase/value.h"

namespace shell {
class Program;
}

namespace billing {

// The two boxes' proposal; both empty when the user answered No to a numbering question.
struct VoidingProposal {
    std::string numero, comproba;
};
VoidingProposal proposeVoiding(shell::Program& program);

enum class VoidResult {
    Written,
    BadNumber,   // not "IP" followed by six digits
    NumberUsed,  // a row emitted in the date's year carries it already
    BadDate,     // the date is empty or not valid
};
// "Aceptar": checks the number and writes the voided row (`numero` and `comproba` trimmed, the
// date as emission and due date, the time of writing). A refusal is told with the stop icon and
// writes nothing.
VoidResult voidNumber(shell::Program& program, std::string_view numero, std::string_view comproba,
                      xbase::Date fecha);

}  // namespace billing
