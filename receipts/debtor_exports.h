#pragma once
// The debtor exports ("morosos") of four clients, run by name from the registry of client
// programs (receipts/client_programs.h) by the general receipt after it has built the receipt
// data of a range: the rows of `Establecimiento` under each client's column names, one row per
// property and debt year, written as the Excel 2.0 file "morosos.xls" in the data folder; two of
// them then open it in the spreadsheet program with the header marked.

#include <string>
#include <vector>

#include "receipts/client_programs.h"

namespace receipts {

// One column of an export: its name in the header row and the receipt data's column it takes.
struct ExportColumn {
    std::string header;
    std::string source;
};
// The columns of `tarmelmorosos`, `merlatmorosos`, `quembamorosos` and `brisalmorosos`, in
// order; empty for any other name.
const std::vector<ExportColumn>& exportColumns(std::string_view exportName);

// The file every export writes, in the data folder.
inline constexpr std::string_view kDebtorFile = "morosos.xls";

void registerDebtorExports(ClientPrograms& programs);

}  // namespace receipts
