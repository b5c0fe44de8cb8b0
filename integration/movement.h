#pragma once
// The movements of a month as the month re-sends read them from the ledger (or from the console
// program's IPREINTEGRA), and the accounting lines each movement gives: the staged lines of the
// re-send through the transfer program, and the lines the older direct re-send writes straight
// into the month file. Headless; the procedures are in month_resend.h.

#include <cstddef>
#include <string>
#include <vector>

#include "posting/accounting_line.h"
#include "posting/ledger_row.h"
#include "posting/voucher_sums.h"
#include "xbase/table.h"

namespace integration {

// The 35 fields a movement is read with, in their order: `apu_dir` ... `detalle` are the first
// 21, over which the direct re-send takes its rows distinct.
extern const char* const kMovementFields[35];
constexpr size_t kMovementFieldCount = 35;
constexpr size_t kDirectDistinctFields = 21;

// A movement: the ledger row's 35 fields (texts without trailing blanks), the other fields of
// LedgerRow left empty.
using Movement = posting::LedgerRow;

// The rows of `table` (IPTRAIDC, or a table holding at least its 35 fields) whose `emision` falls
// in `month` of `year`, visible rows only, each distinct combination of the first
// `distinctFields` of the 35 taken once (the first of equal rows stays), in ascending `codigo`
// (rows of one code in the table's order) when `byCodigo`, else in the table's order. A table
// without some of the 35 fields is refused with xbase::Error(NotFound) naming it.
std::vector<Movement> monthMovements(xbase::Table& table, int month, int year,
                                     size_t distinctFields = kMovementFieldCount,
                                     bool byCodigo = true);

// The lines a movement gives in the re-send through the staging table, in their order: cash or
// bank, main, annulled charge, bill income, interest, discount; `nro_oper` (the discount as ten
// characters) on the last line written before the discount line.
void resendLines(const Movement& m, std::vector<posting::AccountingLine>& out);

// The lines a movement gives in the direct re-send, in their order: cash or bank, interest,
// discount, main, income; `hora` is left for the writer (the time of the insert).
void directLines(const Movement& m, std::vector<posting::AccountingLine>& out);

// A voucher whose lines do not sum to zero, and by how much (debits less credits).
using Unbalanced = posting::VoucherDifference;
// The vouchers (tipo_comp, comproba) of `lines` whose amounts, rounded to cents, do not sum to
// zero, in the order of their first line.
std::vector<Unbalanced> unbalancedVouchers(const std::vector<posting::AccountingLine>& lines);
// The refusal that names them: "No se reintegró el mes mm: ..." with one line per voucher.
std::string unbalancedText(const std::vector<Unbalanced>& vouchers, const std::string& mm);

}  // namespace integration
