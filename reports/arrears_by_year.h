#pragma once
// The arrears by year ("Informe Cartera Vencida Anual"): every property of a range of codes,
// active or not, re-liquidated by the debt engine with this report's own settings as of the
// system date, one working row per property and tax year (`factura`), then the summary
// (CarteraResumida) or the detail (CarteraDetallada) over a range of years, written in Excel
// 2.0 (on further sheets past one) and opened with the spreadsheet steps. The screen is
// `frmcartera` (reports/ui/frmcartera.h).

#include <string>
#include <string_view>
#include <vector>

#include "payments/debt.h"
#include "reports/ledger_reads.h"

namespace reports {

struct ArrearsInput {
    std::string anoDesde, anoHasta;        // the year boxes as typed
    std::string predioDesde, predioHasta;  // property codes
    bool resumido = true;                  // "Informe Resumido" (1) or "Informe Detallado" (2)
    std::string conceptos;                 // the detailed report's columns, separated by commas
};

// A refused input: the message (stop icon, title) and what the screen does with its boxes.
struct ArrearsRefusal {
    enum class Box { None, AnoDesde, AnoHasta, PredioDesde, PredioHasta };
    std::string text;
    Box focus = Box::None;
    bool empty = false;  // the box (and its account beside it) emptied
};

// The engine's settings of this report: as of `systemDate`, interest by days for its own
// liquidations only, the agreement freezing interest, no surcharge, one row per tax year, the
// concepts charged at payment for every owing property.
payments::DebtSettings arrearsSettings(xbase::Date systemDate);

// " impre , cas " → IMPRE, CAS: codes upper-cased, blanks dropped, empty entries left out.
std::vector<std::string> conceptList(std::string_view text);

class ArrearsByYear {
  public:
    ArrearsByYear(shell::Program& program, SpreadsheetFactory spreadsheet);

    // The first refusal, or an empty text.
    ArrearsRefusal refusal(const ArrearsInput& input) const;
    // "Aceptar": false when refused (the screen stays open), true once the file is handed over.
    bool aceptar(const ArrearsInput& input);

    // The working table `factura` of the last run and its result table.
    const ReportRows& factura() const { return factura_; }
    const ReportRows& result() const { return result_; }

  private:
    shell::Program& program_;
    SpreadsheetFactory spreadsheet_;
    ReportRows factura_, result_;
};

}  // namespace reports
