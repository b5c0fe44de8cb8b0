#pragma once
// The suite's balance rule on the month balance files (`actsaldodaa`): the accounting balances
// DAACONmm ("CON"), the budget balances DAAPREmm ("PRE") and the bank balances DAABANmm ("BAN"),
// named by the accounting-file flavour. In the row whose CODIGO is the account, an amount above
// zero is added to DEBITOS, any other, with its sign, to CREDITOS, as a whole number. An account
// without a row, a month without the file, or another application: nothing changes, no row is
// added. The posting session and the direct posting into the month files both move balances here.
//
// Moves wait in memory, summed per row and field, until write(), which the caller runs inside
// its transaction; the files opened are handed to `onOpen` so that the caller joins them to it.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "suite/month_files.h"
#include "xbase/table.h"

namespace posting {

enum class BalanceApp { Con, Pre, Ban };
// "CON", "PRE" and "BAN" (blanks around and letter case ignored); nothing for any other.
std::optional<BalanceApp> balanceApp(std::string_view g_apl);

class MonthBalances {
  public:
    MonthBalances(std::filesystem::path dataFolder, suite::Flavour flavour,
                  xbase::LockPolicy wait = {});
    ~MonthBalances();
    MonthBalances(const MonthBalances&) = delete;
    MonthBalances& operator=(const MonthBalances&) = delete;

    // `actsaldodaa` with the application named as the suite names it.
    void actsaldodaa(std::string_view g_apl, std::string_view mm, std::string_view account,
                     double amount);
    void move(BalanceApp app, std::string_view mm, std::string_view account, double amount);
    // Takes out what move(app, mm, account, amount) put in: the whole amount from the field the
    // rule chose for it.
    void takeOut(BalanceApp app, std::string_view mm, std::string_view account, double amount);

    // Called with each balance file as it is opened (the caller joins it to its transaction and
    // may lock it); a file that cannot be locked is for the caller to refuse by throwing.
    std::function<void(xbase::Table&)> onOpen;

    // Adds what waits to the files' rows; the caller's transaction makes it whole.
    void write();
    // Forgets what waits.
    void drop();
    bool pending() const;
    // Every balance file opened so far.
    void forEachTable(const std::function<void(xbase::Table&)>& fn);

  private:
    struct File;
    File* file(BalanceApp app, std::string_view mm);
    void add(BalanceApp app, std::string_view mm, std::string_view account, double amount,
             double sign);

    std::filesystem::path data_;
    suite::Flavour flavour_;
    xbase::LockPolicy wait_;
    std::map<std::pair<int, std::string>, std::unique_ptr<File>> files_;
};

}  // namespace posting
