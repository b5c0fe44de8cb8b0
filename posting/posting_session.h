#pragma once
// The posting service: one posting's hold on the staging tables, its accounting lines, payer
// row, suite-directory rows and month-balance updates, written all at once, and its hand-over to
// the suite's transfer program. Billing, payments, certificates, the re-send and the debt
// exchange post through it:
//
//   posting::PostingSession s(program);     // waits while another workstation posts
//   s.join(ledger);                          // the caller's tables join the same transaction
//   s.addPayerOf(account);                   // IPDIR, before the month test
//   if (!posting::checkMonthOpen(program, mm)) { s.commit(); return; }   // payer row stays
//   ... numbering lock (after the hold, always), ledger rows, then for each line:
//   auto& l = s.line(posting::Staged::Tracon); l.codigo = ..; l.monto = ..; llenarresto(l, row);
//   s.commit();                              // lines, payer row, ledger rows: all or nothing
//   s.handOver(mm, posting::kPaymentEmpties, {"Movimiento Integrado satisfactoriamente", ...});
//
// The hold is the table lock of each of the four staging tables, IPTRACON first, taken by this
// session's own handles and kept until the session ends: another posting waits for it, while
// the transfer program, which only reads the staged tables, is never kept from them. Lock order
// for every poster: the hold first, then the numbering lock of IPCONSEC.
//
// Every voucher balances: the accounting lines of one voucher (type and number) in IPTRACON, and
// its budget lines in IPTRAPRE, each sum to zero (the bank lines of IPTRABAN repeat the cash side
// of the accounting lines). A commit whose lines break that is refused before anything is
// written, joined tables included.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "posting/accounting_line.h"
#include "posting/month_balances.h"
#include "posting/suite_programs.h"
#include "shell/ui.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace shell {
class Program;
}

namespace posting {

using PayerLayout = std::vector<std::pair<int, std::string PayerRow::*>>;

enum class Staged : unsigned { Tracon = 1, Trapre = 2, Traban = 4, Dir = 8 };
using StagedSet = unsigned;
constexpr StagedSet operator|(Staged a, Staged b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}
constexpr StagedSet operator|(StagedSet a, Staged b) {
    return a | static_cast<unsigned>(b);
}

// What each poster empties once its transfer has ended.
constexpr StagedSet kPaymentEmpties =
    Staged::Tracon | Staged::Trapre | Staged::Traban | Staged::Dir;
constexpr StagedSet kBillingEmpties = Staged::Tracon | Staged::Dir;
constexpr StagedSet kCertificateEmpties = static_cast<StagedSet>(Staged::Tracon);
constexpr StagedSet kResendEmpties = Staged::Tracon | Staged::Trapre | Staged::Traban;

struct SessionOptions {
    // How the hold is waited for: by default until free, telling the user once that another
    // workstation is posting. `interrupt` may end the wait (Error(Locked) is thrown).
    xbase::LockPolicy wait;
    std::string waitNotice =
        "Esperando a que otra estación termine su integración a contabilidad...";
};

// A commit refused because a voucher's lines do not sum to zero; nothing of it was written. The
// text, in Spanish, names the voucher, the staging table and the sum.
class UnbalancedVoucher : public std::runtime_error {
  public:
    UnbalancedVoucher(std::string tipoComp, std::string comproba, std::string table, double sum);
    const std::string tipoComp, comproba, table;
    const double sum;
};

// Where an accounting line's fields go in a table of lines (a staging table, a month file): the
// fields the table has, FEC_FAC only where it is a date and NRO_OPER only where it is text; texts
// cut to their field's width.
class LineLayout {
  public:
    explicit LineLayout(const xbase::Table& table);
    std::vector<xbase::Value> values(const AccountingLine& line) const;

  private:
    xbase::FieldList fields_;
    std::vector<std::pair<int, const void*>> layout_;  // table field, line field
};

class PostingSession {
  public:
    // One session at a time in a run: a second one throws std::logic_error, since it would wait
    // for the first one's hold for ever.
    explicit PostingSession(shell::Program& program);
    PostingSession(shell::Program& program, SessionOptions options);
    // Undoes what was not committed and lets the hold go.
    ~PostingSession();
    PostingSession(const PostingSession&) = delete;
    PostingSession& operator=(const PostingSession&) = delete;

    // Puts one of the caller's tables (the ledger, the numbering row's table) in the session's
    // transaction: its writes are committed with the lines. It stays joined across commits.
    void join(xbase::Table& table);
    // Takes a joined table out again, after a commit, so that it may be closed.
    void leave(xbase::Table& table);

    // One payer row into IPDIR. It does not look for an earlier row of the same account.
    void addPayer(const PayerRow& payer);
    // The payer row of the IPMAE property whose trimmed account equals `account`; false, and no
    // row, when there is none.
    bool addPayerOf(std::string_view account);
    // Adds the payer to the suite directory KVDIR when no row there has its CLAVE (compared
    // exactly); an existing row is never changed. True when a row was added.
    bool addToDirectory(const PayerRow& payer);

    // A new blank line of a staging table (not IPDIR); it is written at the next commit and the
    // reference stays good until then.
    AccountingLine& line(Staged table);
    // The last line of a staging table not yet committed, or null.
    AccountingLine* lastLine(Staged table);
    size_t pendingLines() const;

    // The suite's balance rule (posting/month_balances.h) on DAACONmm.DBF, written with the
    // commit. No row for the account (or no balance file): nothing changes, no message.
    void actsaldodaa(std::string_view mm, std::string_view account, double amount);
    // A bill line's two balances: `amount` on the receivable account, minus `amount` on the
    // income account, each by the rule above.
    void actualizadaa(std::string_view mm, std::string_view receivable, std::string_view income,
                      double amount);

    // Takes out of the balance file what actsaldodaa(mm, account, amount) put in: the whole
    // amount from the field the rule chose for it.
    void takeOutOfBalance(std::string_view mm, std::string_view account, double amount);

    // A reversed voucher's lines that are still staged (not handed over yet): every line of the
    // voucher (type and number) in IPTRACON, IPTRAPRE and IPTRABAN is marked deleted, and its
    // bill lines ("FC") are taken out of the balance file of their accounting month, as the
    // bill put them in; all in the session's transaction. Returns how many lines.
    int withdraw(std::string_view tipoComp, std::string_view comproba);

    // Writes the pending lines and payer rows with every write of the joined tables since the
    // last commit, all or nothing; throws when it cannot, with nothing of it written. A voucher
    // whose lines do not sum to zero throws UnbalancedVoucher before any write, and what was
    // pending (the joined tables' writes too) is undone.
    void commit();
    // Discards what was not committed.
    void rollback();

    // Marks deleted every row of the staging tables named, in one transaction.
    void empty(StagedSet tables);

    // The transfer of month mm ("IPINTRACON"), waited for, after a commit.
    SuiteRun transfer(std::string_view mm, ProgramChoice choice = ProgramChoice::MelsakThenKl);
    // The transfer and what follows it, as every poster does it: when the program ran and ended
    // well, the tables named are emptied and `done` is shown; when neither program is in the
    // program folder, they are emptied, `done` is shown and a warning follows that nothing
    // reached the accounting; when the program failed, nothing is emptied and the user is told
    // that the lines stay for the next transfer. Commits first what is pending. Each line is
    // booked once even when this run dies in the middle: the hand-over is recorded before the
    // program runs, and the next session of any workstation settles a record it finds
    // (posting/hand_over_record.h).
    SuiteRun handOver(std::string_view mm, StagedSet empties, const desk::Message& done,
                      ProgramChoice choice = ProgramChoice::MelsakThenKl);

    // A poster that cannot leave its lines for the next transfer (the re-send, which marked the
    // month's old lines deleted) undoes its posting here, under the hold, when the lines did not
    // reach the accounting (the program failed, or is gone); the hook's message is said in place
    // of the usual one.
    using FailureHook = std::function<desk::Message(PostingSession&, const SuiteRun&)>;
    void onTransferFailure(FailureHook hook) { failureHook_ = std::move(hook); }
    // Keeps what the hand-over says for the caller to show once the hold is let go, so that no
    // workstation waits on a message box of this one.
    void deferMessages() { defer_ = true; }
    std::vector<desk::Message> takeMessages() { return std::move(deferred_); }

    xbase::Table& table(Staged t);

  private:
    struct Staging;
    void open();  // takes the hold and begins the transaction
    Staging& staging(Staged t);
    void beginTransaction();
    void endTransaction(bool commit);
    void writePending();
    void checkBalanced() const;
    void dropPending();
    bool recordHandOver(std::string_view mm, StagedSet empties, ProgramChoice choice);
    void settleHandOver();
    xbase::Table& directory();
    void say(const desk::Message& m);

    shell::Program& program_;
    SessionOptions options_;
    std::vector<std::unique_ptr<Staging>> staging_;  // IPTRACON, IPTRAPRE, IPTRABAN, IPDIR
    std::vector<xbase::Table*> joined_;
    std::deque<PayerRow> payers_;
    std::unique_ptr<xbase::Table> kvdir_;
    PayerLayout kvdirLayout_;  // where KVDIR takes the payer fields
    std::set<std::string> kvdirKeys_;
    uint32_t kvdirScanned_ = 0;
    std::unique_ptr<MonthBalances> balances_;
    std::unique_ptr<xbase::Transaction> txn_;
    FailureHook failureHook_;
    bool defer_ = false;
    std::vector<desk::Message> deferred_;
};

}  // namespace posting
