#pragma once
// The distribution of money: the money taken in by payments between two dates broken down into
// the tax concepts, the interest and the discounts, per property and tax year ("Detallado") or
// summed by one of six groupings ("Resumido"), for the current tax year (the system date's),
// the earlier years or all; written to DistribucionDinero (Excel 2.0) and opened with the
// spreadsheet steps. The screen is `frmreporte` (reports/ui/frmreporte.h).

#include <string>
#include <string_view>
#include <vector>

#include "reports/ledger_reads.h"
#include "xbase/value.h"

namespace reports {

enum class DistributionType { Detallado = 1, Resumido = 2 };
enum class Grouping {
    Predio = 1,
    Conceptos = 2,
    ConceptosVigencia = 3,
    Intereses = 4,
    Descuentos = 5,
    PazSalvo = 6
};
enum class Years { Actual = 1, Anterior = 2, Todas = 3 };

struct DistributionInput {
    std::string nombre;  // the report name chosen ("" the blank entry); it has no other effect
    DistributionType tipo = DistributionType::Detallado;
    xbase::Date desde, hasta;
    Grouping grouping = Grouping::Predio;
    Years years = Years::Actual;
};

namespace distribution_text {
inline constexpr std::string_view NoName = "Debe escoger el nombre del informe";
inline constexpr std::string_view Dates = "La Fecha 'DESDE' debe ser MENOR que la Fecha 'HASTA'";
inline constexpr std::string_view NoConcepts = "No hay conceptos para este informe";
inline constexpr std::string_view BaseName = "DistribucionDinero";
}  // namespace distribution_text

// TMPCAMPOS: one row per account and tax year paid in the period, with for every concept the
// money applied, the interest paid and the discount granted. Each column's kind is known from
// how the table was built, never from its name.
struct Tmpcampos {
    enum class Kind { Concept, Interest, Discount };
    struct Column {
        std::string name;  // the code, "INT" + code, "DSCTO" + code
        std::string code;
        Kind kind;
    };
    std::vector<std::string> concepts;  // IPCONCEP's codes, then the codes no longer there
    std::vector<std::string> orphans;   // codes paid in the period that IPCONCEP lacks
    std::vector<Column> columns;        // after Cuentapre and Periodo
    struct Line {
        std::string cuentapre;
        int periodo = 0;
        std::vector<double> values;  // one per column
    };
    std::vector<Line> lines;  // in account, then year order
};

// The payment rows ("CA"/"IN") dated from `desde` to `hasta`, folded: several rows of one
// concept, account and year (a year paid in parts) add up.
Tmpcampos buildTmpcampos(const std::filesystem::path& dataFolder, xbase::Date desde,
                         xbase::Date hasta);

// The output table of `input` over TMPCAMPOS; `systemYear` decides the current tax year.
ReportRows distributionRows(const std::filesystem::path& dataFolder, const Tmpcampos& tmp,
                            const DistributionInput& input, int systemYear);

class MoneyDistribution {
  public:
    MoneyDistribution(shell::Program& program, SpreadsheetFactory spreadsheet);

    // The refusal of `input`: text, whether it carries the title and its icon; empty text when
    // it may run. Checks IPCONCEP as well.
    struct Refusal {
        std::string text;
        bool titled = false;
        desk::Icon icon = desk::Icon::Stop;
    };
    Refusal refusal(const DistributionInput& input) const;
    bool aceptar(const DistributionInput& input);

    const Tmpcampos& tmpcampos() const { return tmp_; }
    const ReportRows& result() const { return result_; }

  private:
    shell::Program& program_;
    SpreadsheetFactory spreadsheet_;
    Tmpcampos tmp_;
    ReportRows result_;
};

// The names of IPDISTRI for the report name list (the blank entry first).
std::vector<std::string> distributionNames(const std::filesystem::path& dataFolder);

}  // namespace reports
