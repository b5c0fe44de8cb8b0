#pragma once
// Bill and voucher numbering: the next bill number and accounting-note voucher number of a
// caller, "IP" followed by six digits, continuing from the highest ones in the ledger among the
// rows of the caller's scan, with the working year's IPCONSEC row as floors the office may jump
// to (each jump asked), and that row created at "IP000001" on request.
//
// Two steps, so that no lock is held while a question or a dialog is up:
//   auto proposal = posting::proposeNumbers(program, scan);  // the questions; no lock
//   ... the caller's dialog ...
//   posting::NumberingLock lock(dataFolder, periodo);        // the year's numbering lock
//   auto pair = posting::confirmNumbers(lock, ledger, scan, *proposal);  // scan again
//   ... the rows that carry the numbers, then the lock goes
// Only "IP" + six digits counts in a scan: certificate numbers ("PZ…") and anything else never
// feed a number.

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

// Whose rows are scanned.
enum class NumberingScan {
    Individual,  // emitted in the year of the working date, `numero` beginning with "IP"
    Ranges,      // tax year equal to the working year
    Import,      // every row
    Voiding,     // income-voucher rows emitted in the year of the working date
};

struct ScanSpec {
    NumberingScan scan = NumberingScan::Individual;
    int dateYear = 0;  // the year of the working date g_fecha
    int periodo = 0;   // the working year g_periodo
};

// The caller's scan from the program's working date and year.
ScanSpec scanOf(shell::Program& program, NumberingScan scan);

// Whether a text is "IP" followed by six digits (trailing blanks ignored); its value.
bool isIpNumber(std::string_view number);
int ipValue(std::string_view number);
std::string ipNumber(int value);  // "IP" + six digits

struct NumberPair {
    std::string bill;     // N
    std::string voucher;  // V
};

// The highest counting bill and voucher numbers among the scan's rows (0 each when none), and
// whether the scan holds any row with a counting number.
struct ScanResult {
    bool any = false;
    int bill = 0, voucher = 0;
};
ScanResult scanLedger(xbase::Table& ledger, const ScanSpec& spec);

// The working year's numbering lock: the lock of its IPCONSEC row, or of the whole table while
// the row does not exist. Waits while another workstation holds it; released by release() or
// when the object goes.
class NumberingLock {
  public:
    NumberingLock(const std::filesystem::path& dataFolder, std::string_view periodo,
                  xbase::LockPolicy policy = {});
    ~NumberingLock();
    NumberingLock(const NumberingLock&) = delete;
    NumberingLock& operator=(const NumberingLock&) = delete;

    bool held() const { return held_; }
    void release();
    xbase::Table& table() { return *table_; }

  private:
    std::unique_ptr<xbase::Table> table_;
    std::optional<uint32_t> row_;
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

// Under the year's numbering lock, which the caller holds: the scan again, each number the
// larger of the proposal and the scan's next. Throws shell::NumberingExhausted when the scan's
// next number would pass IP999999, std::logic_error when `lock` is not held.
NumberPair confirmNumbers(const NumberingLock& lock, xbase::Table& ledger, const ScanSpec& spec,
                          const NumberPair& proposal);

// Advances a number by one (billing runs that bill several properties); throws
// shell::NumberingExhausted past IP999999.
std::string nextNumber(std::string_view number);

}  // namespace posting
