// A bank file applied by workstations that die mid-run or run at once: every line is posted
// exactly once, and the ledger, the staged lines and the collection log name the same vouchers.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "bank/collection_run.h"
#include "bank_support.h"

namespace bank::testing {
namespace {

namespace fs = std::filesystem;

pid_t startChild(const fs::path& programDir, const fs::path& file) {
    const std::string child = std::string(IP_TEST_BINARY_DIR) + "/collection_child";
    pid_t pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::execl(child.c_str(), child.c_str(), programDir.c_str(), "VIG15", file.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}
int wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

constexpr int kLines = 50;

class CollectionMany : public BankFolder {
  protected:
    void SetUp() override {
        BankFolder::SetUp();
        intean("2014", 2, "IMPRE");
        diaac(6, 0, 0, "IMPRE");
        std::vector<std::pair<std::string, std::string>> details;
        for (int i = 1; i <= kLines; ++i) {
            char account[8], code[16];
            std::snprintf(account, sizeof account, "B%04d", i);
            std::snprintf(code, sizeof code, "0002000%08d", i);
            close();
            addProperty(account, code);
            bill2014(account, "IMPRE", 1000);
            details.push_back({code, "50000"});
        }
        close();
        file = data() / "RECAUDO50.TXT";
        std::ofstream(file, std::ios::binary) << bankFile(details);
    }

    // Every line once: one log row per line, one voucher per property in the ledger, and the
    // vouchers of the ledger, the staged lines and the log the same.
    void expectEveryLineOnce() {
        close();
        std::map<std::string, std::set<std::string>> byAccount;
        std::set<std::string> ledger, staged, logged;
        for (const auto& r : rowsOf("IPTRAIDC", {"TIPO", "APU_DIR", "COMPROBA"}))
            if (r.rfind("TIPO=CA|", 0) == 0) {
                auto a = r.substr(r.find("APU_DIR=") + 8, 5);
                auto v = r.substr(r.find("COMPROBA=") + 9);
                byAccount[a].insert(v);
                ledger.insert(v);
            }
        EXPECT_EQ(byAccount.size(), size_t(kLines));
        for (const auto& [a, v] : byAccount) EXPECT_EQ(v.size(), 1u) << a;
        for (const auto& r : rowsOf("IPTRACON", {"COMPROBA"})) staged.insert(r.substr(9));
        std::set<std::string> lines;
        for (const auto& r : rowsOf("IPRECBAN", {"LINEA", "COMPROBA"})) {
            lines.insert(r.substr(0, r.find('|')));
            logged.insert(r.substr(r.find("COMPROBA=") + 9));
        }
        EXPECT_EQ(visible("IPRECBAN.DBF"), size_t(kLines));
        EXPECT_EQ(lines.size(), size_t(kLines));
        EXPECT_EQ(ledger, logged);
        EXPECT_EQ(staged, logged);
    }
    fs::path file;
};

TEST_F(CollectionMany, KilledAtRandomPointsThenRunAgainEveryLineIsPostedOnce) {
    std::mt19937 random(20150615);
    std::uniform_int_distribution<int> delay(20, 2500);
    for (int trial = 0; trial < 20; ++trial) {
        pid_t pid = startChild(programDir, file);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(pid, SIGKILL);
        wait(pid);
    }
    int status = wait(startChild(programDir, file));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    expectEveryLineOnce();
}

TEST_F(CollectionMany, TwoWorkstationsApplyingOneFilePostEveryLineOnce) {
    pid_t a = startChild(programDir, file), b = startChild(programDir, file);
    int sa = wait(a), sb = wait(b);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0) << sa;
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0) << sb;
    expectEveryLineOnce();
}

}  // namespace
}  // namespace bank::testing
