#pragma once
// Bill and voucher numbering: the next bill number and accounting-note voucher number, "IP"
// followed by six digits, continuing from the highest ones any ledger row of the data folder
// carries (whatever its tax year, emission date, caller or type, voided numbers included), with
// the working year's IPCONSEC row as floors the office may jump to (each jump asked), and that
// row created at "IP000001" on request. Every caller (individual billing, billing by ranges,
// the opening-balance import, the voiding screen) sees the same numbers, so a number is never
// given twice in a data folder.
//
// Two steps, so that no lock is held while a question or a dialog is up:
//   auto proposal = posting::proposeNumbers(program, scan);  // the questions; no lock
//   ... the caller's dialog ...
//   posting::NumberingLock lock(dataFolder);                 // the folder's numbering lock
//   auto pair = posting::confirmNumbers(lock, ledger, *proposal);  // scan again
//   ... the rows that carry the numbers, then the lock goes
// Only "IP" + six digits counts: certificate numbers ("PZ…") and anything else never feed a
// number. The highest numbers are read backwards through the ledger's NUMERO and COMPROBA tags,
// so the scan costs a few rows however long the ledger is.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/table.h"

namespace shell {
class Program;
}

namespace posting {

struct ScanSpec {
    int periodo = 0;  // the working year g_periodo, whose IPCONSEC row holds the floors
};

// The scan from the program's working year (the working date's year when it is empty).
ScanSpec scanOf(shell::Program& program);

// Whether a text is "IP" followed by six digits (trailing blanks ignored); its value.
bool isIpNumber(std::string_view number);
int ipValue(std::string_view number);
std::string ipNumber(int value);  // "IP" + six digits

struct NumberPair {
    std::string bill;     // N
    std::string voucher;  // V
};

// The highest counting bill and voucher numbers of the ledger (0 each when none), and whether
// any row carries a counting number.
struct ScanResult {
    bool any = false;
    int bill = 0, voucher = 0;
};
ScanResult scanLedger(xbase::Table& ledger);

// The data folder's numbering lock: the table lock of IPCONSEC, one for every working year,
// since the numbers are the folder's. Waits while another workstation holds it; released by
// release() or when the object goes.
class NumberingLock {
  public:
    explicit NumberingLock(const std::filesystem::path& dataFolder, xbase::LockPolicy policy = {});
    ~NumberingLock();
    NumberingLock(const NumberingLock&) = delete;
    NumberingLock& operator=(const NumberingLock&) = delete;

    bool held() const { return held_; }
    void release();
    xbase::Table& table() { return *table_; }

  private:
    std::unique_ptr<xbase::Table> table_;
    bool held_ = false;
};

// The IPCONSEC row of a year, when there is one: its bill and voucher floors.
struct Floors {
    std::string numfc, numnc;
};
std::optional<Floors> readFloors(xbase::Table& consec, std::string_view periodo);

// The numbering rule with its questions, without the lock: the pair, or nothing when the user
// answered No (or the numbers are used up, after the message). Creating the year's row on the
// start question takes the table's lock for that write alone.
std::optional<NumberPair> proposeNumbers(shell::Program& program, const ScanSpec& spec);

// Under the numbering lock, which the caller holds: the scan again, each number the
// larger of the proposal and the scan's next. Throws shell::NumberingExhausted when the scan's
// next number would pass IP999999, std::logic_error when `lock` is not held.
NumberPair confirmNumbers(const NumberingLock& lock, xbase::Table& ledger,
                          const NumberPair& proposal);

// The payment vouchers: an income voucher ("IN") from the year's `numin`, an accounting note
// ("NC", prescriptions and annulments) after the highest one of the folder, with `numnc` as a
// floor the office may jump to. Asked when the build starts; fixed under the numbering lock when
// the posting stores its rows, and the counter moved past it there.
enum class VoucherSequence { Income, Note };

// The highest "IP" + six digits voucher of the ledger among the rows of that voucher type (0
// when none).
int highestVoucher(xbase::Table& ledger, std::string_view tipoComp);

// The voucher a build carries, with its questions, without the lock; nothing when the user
// answered No (or the numbers are used up, after the message).
std::optional<std::string> proposeVoucher(shell::Program& program, VoucherSequence sequence,
                                          const ScanSpec& spec);

// Under the numbering lock: K, the larger of the proposal and the next free voucher, and the
// number the counter takes after it. Throws shell::NumberingExhausted when K has no next number,
// std::logic_error when `lock` is not held.
struct FixedVoucher {
    std::string voucher, after;
};
FixedVoucher confirmVoucher(NumberingLock& lock, xbase::Table& ledger, VoucherSequence sequence,
                            std::string_view proposal, const ScanSpec& spec);
// Moves the year's counter (`numin` or `numnc`) to `fixed.after` unless it is already past it;
// the row is added when missing. The write goes with the transaction the lock's table joined.
void advanceVoucher(NumberingLock& lock, VoucherSequence sequence, const ScanSpec& spec,
                    const FixedVoucher& fixed);

// Advances a number by one (billing runs that bill several properties); throws
// shell::NumberingExhausted past IP999999.
std::string nextNumber(std::string_view number);

}  // namespace posting
