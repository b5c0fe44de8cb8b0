#pragma once
// Lines written straight into the suite's month files of one month, without the staging tables or
// the transfer program: voucher headers, accounting, budget and bank lines, and the balance moves
// of the three balance files (posting/month_balances.h), all in one transaction, so that an error
// or a kill leaves the month as it was. Every voucher balances: its accounting lines, and its
// budget lines, each sum to zero, checked before anything is written.
//
//   posting::MonthPosting p(program, "03");
//   auto& l = p.line(suite::MonthFile::AccountingLines); l.codigo = ..; l.monto = ..; fill(l, row);
//   p.move(posting::BalanceApp::Con, l.codigo, l.monto);
//   if (!p.unbalanced().empty()) ...refuse...;
//   p.commit();
//
// The files are opened at the commit, shared and with their index files, named by the flavour,
// and each is held with its table lock (the family's bytes, which the suite's programs respect)
// until the commit ends; another holder is waited for as `wait` says.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "posting/accounting_line.h"
#include "posting/month_balances.h"
#include "posting/voucher_sums.h"
#include "suite/month_files.h"
#include "xbase/table.h"

namespace shell {
class Program;
}

namespace posting {

class MonthPosting {
  public:
    // How long another holder of a month file is waited for by default: thirty seconds.
    static xbase::LockPolicy boundedWait();

    MonthPosting(shell::Program& program, std::string mm, xbase::LockPolicy wait = boundedWait());
    ~MonthPosting();
    MonthPosting(const MonthPosting&) = delete;
    MonthPosting& operator=(const MonthPosting&) = delete;

    // A new blank row of a line or header file of the month, written at the commit; the
    // reference stays good until then. Balance files take moves, not lines.
    AccountingLine& line(suite::MonthFile file);
    size_t pendingLines() const;
    size_t pendingLines(suite::MonthFile file) const;

    // The balance rule on the month's balance file of `app`.
    void move(BalanceApp app, std::string_view account, double amount);

    // The vouchers whose accounting lines, or whose budget lines, do not sum to zero: the
    // accounting ones first, each in the order of its first line.
    struct Difference {
        VoucherDifference voucher;
        suite::MonthFile file;
    };
    std::vector<Difference> unbalanced() const;

    // Writes everything, all or nothing. A voucher that does not balance throws
    // UnbalancedVoucher (posting/posting_session.h) before any file is opened; a file that is
    // missing, or held past the wait, throws xbase::Error with nothing written.
    void commit();

  private:
    shell::Program& program_;
    std::string mm_;
    xbase::LockPolicy wait_;
    std::map<suite::MonthFile, std::deque<AccountingLine>> pending_;
    struct Move {
        BalanceApp app;
        std::string account;
        double amount;
    };
    std::vector<Move> moves_;
};

}  // namespace posting
