#pragma once
// Billing by ranges ("Facturación General") without its window, which is FrmFacGral
// (billing/ui/frmfacgral.h): every property of a
// tax year not billed yet, or those of a range of accounts, liquidated and billed in one pass,
// one bill number and one voucher number each, with the accounting lines staged, the suite
// directory fed and the month's balance file updated; then the transfer.
//
// Before the run: the receivable account of the earlier years' rows recoded, the month test,
// the twelve due dates, the numbers (questions asked without any lock). The run itself holds
// the staging tables, then the year's numbering lock, until its last property is written.
// Rate tables, lines and the suite directory's keys are read once per run.
//
// Every property is billed whole: its ledger rows, staged lines, directory row and balance
// updates are committed together (several properties per commit), so a run that stops leaves
// each property billed or not, and a run again bills only those that were not.
//
// Only one run at a time over a data folder: a second one is refused, naming who holds it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/instalments.h"
#include "desk/ui.h"
#include "liquidation/liquidation.h"
#include "liquidation/property_reads.h"
#include "posting/numbering.h"
#include "xbase/value.h"

namespace shell {
class Program;
}
namespace xbase {
class Table;
class RecordRef;
}  // namespace xbase
namespace posting {
class Posting;
class LedgerWriter;
}  // namespace posting

namespace billing {

// The due dates of IPFCHVEN: the dates whose year is not zero, in table order.
std::vector<xbase::Date> readDueDates(const std::filesystem::path& dataFolder);

// The recoding of earlier years: every ledger row of a concept named by a line of IPMLQPRV
// (marked for billing or not; the later line of a concept wins; a line without `cxcvan` recodes
// nothing) whose tax year is before `systemYear` gets the line's `cxcvan` as `codigo`. Returns
// how many rows changed. One transaction.
int recodeEarlierYears(xbase::Table& ipmlqprv, xbase::Table& ledger, int systemYear);

// A property the run bills.
struct SelectedProperty {
    uint32_t recno = 0;  // in IPMAE
    std::string codpre, account;
    int clase_pre = 0;
    double avaluo = 0;  // the first IPAVALUO row of its account and year, in stored order
};

// The range of accounts from the two code boxes: none when both are empty.
struct AccountRange {
    std::string from, to;  // an empty bound selects nothing
};

// The selection: active properties with an assessed value for `year` that is not zero, a stratum
// other than "NOCOB", no ledger row at all for `year`, and an account within the range (upper-
// cased); each account once; ordered by `clase_pre`, then by code.
std::vector<SelectedProperty> selectProperties(xbase::Table& ipmae, xbase::Table& ipavaluo,
                                               xbase::Table& ledger, int year,
                                               const std::optional<AccountRange>& range);

// "Liquidando " + position in six + " / " + count in ten.
std::string progressText(int position, int count);

struct RangeRequest {
    std::string year;      // "Liquidar Año:"
    xbase::Date proceso;   // "Fecha de Proceso"
    std::string from, to;  // "Código Desde:" / "Código Hasta:" (cadastral codes)
};

struct RangeStats {
    int recoded = 0;
    int selected = 0;
    int ledgerRows = 0;
    int stagedLines = 0;
    int directoryAdds = 0;
    std::string firstBill, firstVoucher;  // the numbers of the first property
    double lockSeconds = 0;               // how long the numbering lock was held
    double runSeconds = 0;                // from the lock to the last commit
    // Concepts billed in fewer instalments than their property asks for: the rounding leaves no
    // room for that many above zero.
    std::vector<FewerInstalments> fewer;
};

// The account of the property with this cadastral code is one of the property reads.
using ::liquidation::accountOfCode;

class RangeBilling {
  public:
    explicit RangeBilling(shell::Program& program);
    ~RangeBilling();

    // accountOfCode over the run's data folder.
    std::optional<std::string> accountOf(std::string_view code);

    enum class Outcome {
        Billed,           // "Movimiento Integrado"
        NothingSelected,  // "El año a liquidar ya fue liquidado"
        Busy,             // another workstation's run holds the data folder
        MonthClosed,      // the screen stays open
        NoDueDates,       // the screen stays open
        NumberingNo,      // a No to a numbering question, or the numbers are used up
    };
    Outcome run(const RangeRequest& request);

    const RangeStats& stats() const { return stats_; }
    liquidation::Liquidator& liquidator() { return liq_; }

    // Properties per commit: each commit syncs every file it writes and its journal, so larger
    // commits spend less of the run waiting for the disk; a crash loses the commit under way,
    // whose properties the next run bills again.
    int batch = 2000;
    // Called after each committed batch with the properties billed so far (tests stop a run
    // here by throwing).
    std::function<void(int)> afterCommit;
    // When set, the messages of a run's end ("Movimiento Integrado" and what the hand-over
    // tells) are kept in `closing` for the screen to show once it has closed.
    bool deferClosing = false;
    std::vector<desk::Message> closing;

  private:
    struct Run;
    std::optional<Outcome> prepare(Run& run, xbase::Table& ledger);
    std::vector<SelectedProperty> select(const RangeRequest& request, xbase::Table& ipmae,
                                         xbase::Table& ledger, int year);
    void billAll(posting::Posting& post, Run& run, xbase::Table& ledger, xbase::Table& ipmae,
                 const std::vector<SelectedProperty>& selected, posting::NumberPair numbers);
    void billProperty(posting::Posting& post, Run& run, posting::LedgerWriter& writer,
                      const xbase::Table& ipmae, const xbase::RecordRef& row,
                      const SelectedProperty& p, const posting::NumberPair& numbers);

    shell::Program& program_;
    liquidation::Liquidator liq_;
    RangeStats stats_;
};

}  // namespace billing
