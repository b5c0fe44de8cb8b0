// The certificate with other processes on its data folder: two workstations taking numbers at
// once never share one, and a posting killed before its commit, after it, or once the transfer
// program has booked its lines leaves all of it or none of it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "certificate_support.h"

namespace receipts::testing {
namespace {

std::string child() {
    return std::string(IP_TEST_BINARY_DIR) + "/certificate_child";
}

int runChild(const fs::path& programDir, const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string c = child(), p = programDir.string(), d = "VIG15";
        argv.push_back(c.data());
        argv.push_back(p.data());
        argv.push_back(d.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(c.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

class CertificateProcesses : public CertificateFolder {};

TEST_F(CertificateProcesses, TwoWorkstationsNeverShareANumber) {
    seedPool({{"PZ000001", "E"}, {"PZ000004", "E"}, {"PZ000005", "I"}});
    const std::string command = child() + " '" + programDir.string() + "' VIG15 take 40";
    FILE* a = ::popen(command.c_str(), "r");
    FILE* b = ::popen(command.c_str(), "r");
    std::vector<std::string> taken;
    for (FILE* f : {a, b}) {
        char line[64];
        while (std::fgets(line, sizeof line, f)) taken.push_back(std::string(line, 8));
        EXPECT_EQ(::pclose(f), 0);
    }
    ASSERT_EQ(taken.size(), 80u);
    std::set<std::string> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), 80u);
    EXPECT_TRUE(distinct.count("PZ000001") && distinct.count("PZ000004"));
    EXPECT_EQ(*distinct.rbegin(), "PZ000083");  // the two free, then from the highest on
    expectMoneyHolds();
}

// Killed at each step, then the folder opened again as a restarted workstation does (a new
// posting settles what it finds): all of the certificate or none of it.
TEST_F(CertificateProcesses, AKilledPostingLeavesAllOrNothing) {
    const struct {
        const char* step;
        bool wrapper;     // the transfer program kills its caller after booking
        uint32_t rows;    // ledger rows after the restart
        size_t booked;    // lines in the month file
        const char* pz3;  // the number's state
    } cases[] = {
        {"rows", false, 0, 0, nullptr},
        {"commit", false, 3, 3, "I"},
        {"none", true, 3, 3, "I"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TearDown();
        SetUp();
        if (c.wrapper) {
            fs::create_directories(programDir / "real");
            fs::rename(programDir / "MELSAK.EXE", programDir / "real" / "MELSAK.EXE");
            std::ofstream(programDir / "MELSAK.EXE")
                << "#!/bin/sh\n\"$(dirname \"$0\")/real/MELSAK.EXE\" \"$@\"\n"
                   "status=$?\nkill -9 $PPID\nexit $status\n";
            fs::permissions(programDir / "MELSAK.EXE", fs::perms::owner_all);
        }
        const int killed = runChild(programDir, {c.step});
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
        if (c.wrapper) {
            fs::remove(programDir / "MELSAK.EXE");
            fs::rename(programDir / "real" / "MELSAK.EXE", programDir / "MELSAK.EXE");
        }
        // The restart: a posting session settles the hand-over record or sends what waits.
        {
            posting::PostingSession s(program);
            s.handOver("03", posting::kCertificateEmpties, {"ok", desk::kTitle});
        }
        for (const char* t : {"IPTRAIDC", "IPTRACON", "IPCONSEP", "TRACON03"})
            EXPECT_NO_THROW(xbase::Table::open(data() / (std::string(t) + ".DBF"))) << t;
        EXPECT_EQ(visibleRows(data() / "IPTRAIDC.DBF"), c.rows);
        EXPECT_EQ(visibleRows(data() / "IPTRACON.DBF"), 0u);
        EXPECT_EQ(dbfRows(data() / "TRACON03.DBF", {"CODIGO"}).size(), c.booked);
        std::vector<std::string> expected{"PZ000001=I", "PZ000002=I"};
        if (c.pz3) expected.push_back(std::string("PZ000003=") + c.pz3);
        EXPECT_EQ(pool(), expected);
        expectMoneyHolds();
    }
}

}  // namespace
}  // namespace receipts::testing
