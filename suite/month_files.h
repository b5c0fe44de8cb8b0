#pragma once
// The suite's month files in a data folder, as the system and the suite's transfer program know
// them: accounting, budget and bank lines, voucher headers and the three balance files of each
// month, named by the accounting-file flavour ("WIN" TRACON03.DBF, "DOS" KVTRACON.03), the line
// and header files with their single-tag index files (KVTRCOX1.03, KVTRCOX2.03, ...) in both
// flavours.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/field.h"
#include "xbase/table.h"

namespace suite {

enum class Flavour { Win, Dos };
// "DOS" (any letter case, blanks around ignored) is the old flavour; anything else is "WIN".
Flavour flavourOf(std::string_view g_versionnuv);

enum class MonthFile {
    AccountingLines,     // TRACONmm.DBF, KVTRACON.mm
    BudgetLines,         // TRAPREmm.DBF, KVTRAPRE.mm
    BankLines,           // TRABANmm.DBF, KVTRABAN.mm
    VoucherHeaders,      // TRACBZmm.DBF, KVTRACBZ.mm
    AccountingBalances,  // DAACONmm.DBF, KVDAACON.mm
    BudgetBalances,      // DAAPREmm.DBF, KVDAAPRE.mm
    BankBalances,        // DAABANmm.DBF, KVDAABAN.mm
};

// The file name of a month file; `mm` is used as given, so a month written with one digit names
// a file that does not exist.
std::string monthFileName(MonthFile kind, std::string_view mm, Flavour flavour);
// Two digits, "01" to "12"; empty for a month outside 1-12.
std::string twoDigitMonth(int month);

struct MonthIndex {
    std::string fileName;  // e.g. KVTRCOX1.03
    std::string key;       // key expression over the line's fields
};
// The index files the suite keeps beside a month file (none for balance files).
std::vector<MonthIndex> monthIndexes(MonthFile kind, std::string_view mm);

// Fields of a balance file: CODIGO, NOMBRE, SALDOANT (opening balance), DEBITOS, CREDITOS.
const xbase::FieldList& balanceFields();

// Opens a month file of the data folder with its index files attached, so every row written
// enters the suite's indexes. Throws xbase::Error(NotFound) when the file is missing. An index
// file that is missing is built from the table.
std::unique_ptr<xbase::Table> openMonthFile(const std::filesystem::path& dataFolder, MonthFile kind,
                                            std::string_view mm, Flavour flavour,
                                            xbase::OpenMode mode = xbase::OpenMode::Shared,
                                            xbase::LockPolicy policy = {});

// Opens month mm in the data folder as the suite does when a month begins: every month file that
// is missing is created empty (line files with the fields of the staging templates IPTRACON.ORG,
// IPTRAPRE.ORG and IPTRABAN.ORG of the program folder) with its index files; the balance files
// get one row per account of the suite's charts (KVMAE, KVMAEPRE, and KVMAE's bank accounts)
// when those tables are present. Existing files stay as they are.
void openMonth(const std::filesystem::path& programFolder, const std::filesystem::path& dataFolder,
               std::string_view mm, Flavour flavour);

}  // namespace suite
