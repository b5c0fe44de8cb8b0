// A workstation killed at random points of "Guardar asientos": the line files, the header file
// and the three balance files of the month hold together what they held before, or the whole
// run; never part of it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "month_entries.h"

namespace integration {
namespace {

namespace fs = std::filesystem;

using suite::MonthFile;
using testing::bill;
using testing::payment;

class KilledPosting : public testing::MonthEntries {
  protected:
    pid_t spawn(const char* killStep = nullptr) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (killStep) ::setenv("IP_KILL_STEP", killStep, 1);
            std::string exe = std::string(IP_TEST_BINARY_DIR) + "/integration_child";
            std::string folder = programDir.string();
            ::execl(exe.c_str(), exe.c_str(), "guardar", folder.c_str(), "VIG15", "01/03/2015",
                    "31/03/2015", "IN", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    // What the month holds: rows of each line and header file, and each balance file's moves.
    std::string state() {
        std::string s;
        for (MonthFile f : {MonthFile::AccountingLines, MonthFile::BudgetLines,
                            MonthFile::BankLines, MonthFile::VoucherHeaders})
            s += std::to_string(visible(month(f).filename().string())) + " ";
        for (MonthFile f :
             {MonthFile::AccountingBalances, MonthFile::BudgetBalances, MonthFile::BankBalances})
            for (const auto& [a, dc] : balances(f)) s += a + "=" + dc + " ";
        return s;
    }
};

TEST_F(KilledPosting, AKillLeavesTheMonthAsItWasOrWholyPosted) {
    std::vector<posting::LedgerRow> rows;
    for (int i = 0; i < 600; ++i) {
        char voucher[16];
        std::snprintf(voucher, sizeof voucher, "IP%06d", 200 + i);
        rows.push_back(payment(voucher));
    }
    addLedger(rows);
    const std::string before = state();
    const fs::path pristine = root / "pristine";
    fs::copy(data(), pristine, fs::copy_options::recursive);
    auto restore = [&] {
        fs::remove_all(data());
        fs::copy(pristine, data(), fs::copy_options::recursive);
    };

    auto start = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(spawn(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    const std::string after = state();
    ASSERT_NE(after, before);
    expectMoneyInvariants();

    std::mt19937 random(44);
    std::uniform_int_distribution<long> at(span / 4, span + span / 10);
    int kept = 0, posted = 0;
    for (int trial = 0; trial < 20; ++trial) {
        restore();
        const long us = at(random);
        pid_t pid = spawn();
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(us) +
                     " us of " + std::to_string(span));
        const std::string now = state();  // opening the files undoes a commit cut short
        EXPECT_TRUE(now == before || now == after) << now;
        kept += now == before;
        posted += now == after;
        expectMoneyInvariants();
    }
    std::printf("kills: %d left the month as it was, %d found it posted\n", kept, posted);

    // Killed at each step of its commit: undone up to the journal's removal, whole after it.
    const std::pair<const char*, bool> steps[] = {
        {"JournalPartlyWritten", false}, {"JournalWritten", false}, {"FileApplied:1", false},
        {"FileApplied:5", false},        {"FileApplied:10", false}, {"Applied", false},
        {"JournalRemoved", true}};
    for (const auto& [step, whole] : steps) {
        SCOPED_TRACE(step);
        restore();
        ::waitpid(spawn(step), &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(state(), whole ? after : before);
        expectMoneyInvariants();
    }
}

}  // namespace
}  // namespace integration
