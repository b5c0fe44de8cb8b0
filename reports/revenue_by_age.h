#pragma once
// The revenue by age of debt ("Informe de Rentas"): for every active property what is still
// owed by document (account, bill and year, only sums above zero), the working year in VIG_ACT,
// the earlier years in VIG_ANT and in three age bands named from the digits typed, a TOTAL and
// a totals row; written to SALDOSRENTAS (Excel 2.0) and opened with the guarded spreadsheet
// steps. The screen is `frmrentas` (reports/ui/frmrentas.h).

#include <string>
#include <string_view>

#include "reports/ledger_reads.h"

namespace reports {

// The five boxes as typed, one digit each; band 2 from and band 3 are the screen's own.
struct RevenueInput {
    std::string uno1, uno2;  // band 1 from, to
    std::string dos1, dos2;  // band 2 from (band 1 to + 1), to
    std::string tres;        // band 3: a copy of band 2 to
};

// What the screen writes into its two boxes of its own.
std::string bandTwoFrom(std::string_view bandOneTo);  // "9" → "10"; empty stays empty

// The band columns' names: "De_1_a_3", "De_4_a_5", "Mayor_de_5".
std::vector<std::string> bandNames(const RevenueInput& input);

// The table without the spreadsheet: PREDIO, NOMBRECOMPLETO, NUMERO_IDE, NOMBRE_PRE, VIG_ACT,
// VIG_ANT, the three bands, TOTAL; one row per active account owing something, in account
// order, then the totals row.
ReportRows revenueRows(const std::filesystem::path& dataFolder, int workingYear,
                       const RevenueInput& input);

class RevenueByAge {
  public:
    RevenueByAge(shell::Program& program, SpreadsheetFactory spreadsheet);

    // The first failing check's message (stop icon, no title), or empty.
    std::string refusal(const RevenueInput& input) const;
    // "Aceptar": false when refused.
    bool aceptar(const RevenueInput& input);
    const ReportRows& result() const { return result_; }

  private:
    shell::Program& program_;
    SpreadsheetFactory spreadsheet_;
    ReportRows result_;
};

}  // namespace reports
