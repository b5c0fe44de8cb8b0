// A billing run killed at each step of its posting, then run again as after a restart: every
// property is billed whole or not at all, a number is never given twice, each voucher's lines
// sum to zero, each staged line reaches the accounting once, and the balance file holds each
// bill once.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "range_support.h"

namespace billing::testing {
namespace {

using xbase::Date;

// A second process over the same folders: the billing run of billing_kill_child.
int runChild(const fs::path& programDir, const std::string& step) {
    const std::string child = std::string(IP_TEST_BINARY_DIR) + "/billing_kill_child";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(child.c_str(), child.c_str(), programDir.c_str(), "VIG15", step.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class PostingKill : public RangeFolder {
  protected:
    void SetUp() override {
        RangeFolder::SetUp();
        for (const char* a : {"C0001", "C0002", "C0003"}) {
            addProperty(a, std::string("01") + a);
            addAvaluo(a, 2015, 5000000);
        }
        addBalanceRows("03", {"13050501", "41050501", "13050601", "41050601"});
    }

    // The transfer program killing its caller once it has booked the lines, before the caller
    // empties them.
    void killDuringTheTransfer() {
        fs::create_directories(programDir / "real");
        fs::rename(programDir / "MELSAK.EXE", programDir / "real" / "MELSAK.EXE");
        const fs::path script = programDir / "MELSAK.EXE";
        std::ofstream(script) << "#!/bin/sh\n\"$(dirname \"$0\")/real/MELSAK.EXE\" \"$@\"\n"
                                 "status=$?\nkill -9 $PPID\nexit $status\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    void restoreTheTransfer() {
        fs::remove(programDir / "MELSAK.EXE");
        fs::rename(programDir / "real" / "MELSAK.EXE", programDir / "MELSAK.EXE");
    }

    // Killed at `step` with `written` ledger rows left (whole properties only), then a run to
    // the end.
    void killThenRestart(const std::string& step, uint32_t written) {
        const int killed = runChild(programDir, step);
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
        EXPECT_EQ(visible("IPTRAIDC.DBF"), written);
        restart();
    }
    void restart() {
        const int again = runChild(programDir, "none");
        ASSERT_TRUE(WIFEXITED(again) && WEXITSTATUS(again) == 0) << again;
    }

    // What the folder holds once the restarted run has ended.
    void expectEachBillOnce() {
        auto ledger = dbfRows(data() / "IPTRAIDC.DBF", {"APU_DIR", "NUMERO", "COMPROBA", "MONTO"});
        ASSERT_EQ(ledger.size(), 6u);  // three properties, two concepts each
        std::map<std::string, std::set<std::string>> numbersOf;
        std::set<std::string> bills;
        for (const auto& r : ledger) {
            const std::string account = r.substr(8, 5), numero = r.substr(r.find("NUMERO=") + 7, 8);
            numbersOf[account].insert(numero);
            bills.insert(numero);
        }
        ASSERT_EQ(numbersOf.size(), 3u);
        for (const auto& [account, numbers] : numbersOf) EXPECT_EQ(numbers.size(), 1u) << account;
        EXPECT_EQ(bills.size(), 3u);  // no number twice

        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);  // handed over and emptied
        auto booked = dbfRows(data() / "TRACON03.DBF", {"COMPROBA", "MONTO"});
        EXPECT_EQ(booked.size(), 12u);  // each staged line once
        std::map<std::string, double> perVoucher;
        for (const auto& r : booked)
            perVoucher[r.substr(9, 8)] += std::stod(r.substr(r.find("MONTO=") + 6));
        for (const auto& [voucher, sum] : perVoucher) EXPECT_DOUBLE_EQ(sum, 0) << voucher;

        auto balances = dbfRows(data() / "DAACON03.DBF", {"CODIGO", "DEBITOS", "CREDITOS"});
        EXPECT_EQ(balances,
                  (std::vector<std::string>{"CODIGO=13050501|DEBITOS=300000.0|CREDITOS=0.0",
                                            "CODIGO=41050501|DEBITOS=0.0|CREDITOS=-300000.0",
                                            "CODIGO=13050601|DEBITOS=22500.0|CREDITOS=0.0",
                                            "CODIGO=41050601|DEBITOS=0.0|CREDITOS=-22500.0"}));
    }
};

// Before the commit (two properties' rows written), after it (the first property committed
// alone), and after the hand-over (the end message up).
TEST_F(PostingKill, KilledAtAnyStepARestartBillsEachPropertyOnce) {
    const struct {
        const char* step;
        uint32_t written;
    } cases[] = {{"rows", 0}, {"commit", 2}, {"done", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TearDown();
        SetUp();
        killThenRestart(c.step, c.written);
        expectEachBillOnce();
    }
}

// Killed by the transfer program once it has booked the lines, before they are emptied: the
// restart finds the hand-over recorded and the lines in the month file, and sends none again.
TEST_F(PostingKill, KilledDuringTheTransferARestartHandsEachLineOverOnce) {
    killDuringTheTransfer();
    const int killed = runChild(programDir, "none");
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
    restoreTheTransfer();
    restart();
    expectEachBillOnce();
}

}  // namespace
}  // namespace billing::testing
