#pragma once
// One posting of money, as every money path writes it: the hold on the staging tables with the
// caller's ledger joined, the payer row committed where the rule keeps it, the numbers confirmed
// under the folder's numbering lock, the ledger rows with their staged lines, one commit, and the
// hand-over when the working year is the calendar year. A refusal just returns: the destructor
// lets the numbering lock go, then undoes what was not committed and lets the hold go.
//
//   posting::Posting p(program, *ledger);            // the hold (waits for another poster)
//   p.keepPayerOf(account);                          // stays whatever follows
//   if (!posting::checkMonthOpen(program, mm)) return MonthClosed;
//   auto numbers = p.confirm(*proposal);             // under the numbering lock; none: refused
//   if (!numbers) return NumberingNo;
//   ... writer.append(row); p.stagePair(row, date); ...
//   p.finish();                                      // all or nothing, then the lock goes
//   p.handOverInYear(calendarYear, mm, posting::kBillingEmpties, done);
//
// Lock order: the hold first, then the numbering lock; no lock is held while a refusal's
// message is up, except the hold.

#include <optional>
#include <string_view>

#include "posting/accounting_line.h"
#include "posting/numbering.h"
#include "posting/posting_session.h"

namespace posting {

class Posting {
  public:
    // Two constructors rather than a defaulted argument: see PostingSession's.
    Posting(shell::Program& program, xbase::Table& ledger);
    Posting(shell::Program& program, xbase::Table& ledger, SessionOptions options);
    ~Posting();
    Posting(const Posting&) = delete;
    Posting& operator=(const Posting&) = delete;

    PostingSession& session() { return session_; }

    // The payer row of the IPMAE property with this account, committed at once: a refusal
    // after it keeps it.
    void keepPayerOf(std::string_view account);

    // The folder's numbering lock taken and the numbers confirmed under it. When they cannot be
    // (used up), the lock goes, the reason is shown as a stop and nothing is returned.
    std::optional<NumberPair> confirm(const NumberPair& proposal);
    // A refusal under the numbering lock: the lock goes, then the stop is shown.
    void refuse(const std::string& text);

    // A bill row's two staged lines: `monto` on its account, minus `monto` on its income
    // account, both dated `date`.
    void stagePair(const LedgerRow& row, xbase::Date date);
    // Only the first of them.
    void stageDebit(const LedgerRow& row, xbase::Date date);

    // What is pending written (a batch); the numbering lock is kept.
    void commit() { session_.commit(); }
    // The last commit, then the numbering lock goes.
    void finish();
    // The hand-over of month mm when the working year is `calendarYear`; false, and nothing
    // handed over, otherwise (the lines stay staged for the next transfer).
    bool handOverInYear(int calendarYear, std::string_view mm, StagedSet empties,
                        const desk::Message& done);

  private:
    shell::Program& program_;
    xbase::Table& ledger_;
    PostingSession session_;
    std::optional<NumberingLock> lock_;
    LineCounter counter_;
};

}  // namespace posting
