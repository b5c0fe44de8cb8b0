// Payments posted by other processes over the same folders: two workstations at once (each
// voucher given once, the counter past both, each voucher's lines booked; one property: one
// posting, the other refused), and a workstation killed at random moments of "Aceptar", the
// transfer included: after the next posting session, rows, lines and counter are all there or
// none, no voucher is stored twice or ahead of the counter, and every line is booked once.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "payments_support.h"
#include "platform/folders.h"
#include "posting/posting_session.h"
#include "templates/table_access.h"

namespace payments::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The child's payment: two ledger rows, six accounting lines summing to zero.
constexpr uint32_t kRowsPerPayment = 2, kLinesPerPayment = 6;

class Workstations : public DebtFolder {
  protected:
    void SetUp() override {
        DebtFolder::SetUp();
        addProperty("A0002", "000100010002000");
        suite::openMonth(programDir, data(), "06", suite::Flavour::Win);
        setConsec("2015", "IP000001", "IP000001");
        close();
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        t->put(1, t->fieldIndex("numin"), Value("IP000057"));
        t.reset();
        fs::copy_file(fs::path(IP_PROGRAM_DIR) / "MELSAK.EXE", programDir / "MELSAK.EXE",
                      fs::copy_options::overwrite_existing);
    }

    // A workstation posting a payment of `account`, in a process group of its own.
    pid_t spawn(const std::string& account, const fs::path& ready, const std::string& go) {
        fs::remove(ready);
        const std::string child = std::string(IP_TEST_BINARY_DIR) + "/payment_child";
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
            if (!std::freopen((ready.string() + ".err").c_str(), "w", stderr)) ::_exit(126);
            ::execl(child.c_str(), child.c_str(), programDir.c_str(), "VIG15", account.c_str(),
                    ready.c_str(), go.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        return pid;
    }
    // Until the child has written `p`; false, with what it said, when it ended first or a
    // minute went by.
    static ::testing::AssertionResult waitFor(const fs::path& p, pid_t child = 0) {
        const auto end = Clock::now() + std::chrono::minutes(1);
        while (!fs::exists(p) && Clock::now() < end) {
            int status = 0;
            if (child && ::waitpid(child, &status, WNOHANG) == child) {
                std::ifstream err(p.string() + ".err");
                return ::testing::AssertionFailure()
                       << "the child ended with " << status << ": " << err.rdbuf();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (fs::exists(p)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no " << p << " after a minute";
    }
    static int reap(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string numin() {
        auto t = xbase::Table::open(data() / "IPCONSEC.DBF");
        return templates::trimmed(t->get(1, t->fieldIndex("numin")).str());
    }
    // Visible rows of a table by voucher (COMPROBA).
    std::map<std::string, uint32_t> byVoucher(const std::string& file) {
        std::map<std::string, uint32_t> n;
        if (!fs::exists(data() / file)) return n;
        auto t = xbase::Table::open(data() / file);
        int f = t->fieldIndex("comproba");
        for (uint32_t r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r)) ++n[templates::trimmed(t->get(r, f).str())];
        return n;
    }

    // Whatever a dead workstation left: the next posting session settles its hand-over and sends
    // what stayed staged.
    void recover() {
        posting::PostingSession s(program);
        if (visible("IPTRACON.DBF") + visible("IPTRAPRE.DBF") + visible("IPTRABAN.DBF") +
                visible("IPDIR.DBF") >
            0)
            s.handOver("06", posting::kPaymentEmpties,
                       {"Movimiento Integrado satisfactoriamente", desk::kTitle});
    }

    // Every voucher stored whole, once, below the counter, and booked once; nothing staged.
    // Returns the vouchers stored.
    std::set<std::string> expectWholeOnce() {
        std::set<std::string> stored;
        const std::string counter = numin();
        for (const auto& [voucher, rows] : byVoucher("IPTRAIDC.DBF")) {
            EXPECT_EQ(rows, kRowsPerPayment) << voucher;
            EXPECT_LT(voucher, counter);
            stored.insert(voucher);
        }
        std::set<std::string> booked;
        for (const auto& [voucher, lines] : byVoucher("TRACON06.DBF")) {
            EXPECT_EQ(lines, kLinesPerPayment) << voucher;
            booked.insert(voucher);
        }
        EXPECT_EQ(booked, stored);
        EXPECT_EQ(visible("IPTRACON.DBF") + visible("IPTRAPRE.DBF") + visible("IPTRABAN.DBF") +
                      visible("IPDIR.DBF"),
                  0u);
        return stored;
    }
};

TEST_F(Workstations, TwoPropertiesAtOnceTakeTwoVouchers) {
    const fs::path go = root / "go";
    const pid_t a = spawn("A0001", root / "a", go.string());
    const pid_t b = spawn("A0002", root / "b", go.string());
    ASSERT_TRUE(waitFor(root / "a") && waitFor(root / "b"));
    std::ofstream(go) << "go\n";
    EXPECT_EQ(reap(a), 0);
    EXPECT_EQ(reap(b), 0);
    EXPECT_EQ(expectWholeOnce(), (std::set<std::string>{"IP000057", "IP000058"}));
    EXPECT_EQ(numin(), "IP000059");
    // As the accounting reads its month file.
    auto booked = testsupport::dbfRows(data() / "TRACON06.DBF", {"COMPROBA", "MONTO"});
    EXPECT_EQ(booked.size(), 2 * kLinesPerPayment);
    EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
}

TEST_F(Workstations, OnePropertyAtOncePostsOnceAndRefusesTheOther) {
    const fs::path go = root / "go";
    const pid_t a = spawn("A0001", root / "a", go.string());
    const pid_t b = spawn("A0001", root / "b", go.string());
    ASSERT_TRUE(waitFor(root / "a") && waitFor(root / "b"));
    std::ofstream(go) << "go\n";
    std::multiset<int> exits = {reap(a), reap(b)};
    EXPECT_EQ(exits, (std::multiset<int>{0, 3}));  // posted; the ledger moved
    EXPECT_EQ(expectWholeOnce(), (std::set<std::string>{"IP000057"}));
    EXPECT_EQ(numin(), "IP000058");
    EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
}

// Kill -9 at random moments from "Aceptar" to the end of the transfer, 200 times.
TEST_F(Workstations, KilledAnywhereAllOrNothingAndEachLineBookedOnce) {
    const fs::path ready = root / "ready";
    // How long one whole "Aceptar" takes here, transfer included.
    auto start = Clock::now();
    pid_t pid = spawn("A0001", ready, "-");
    ASSERT_TRUE(waitFor(ready, pid));
    start = Clock::now();
    ASSERT_EQ(reap(pid), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    expectWholeOnce();

    std::mt19937 random(36);
    std::uniform_int_distribution<long> at(0, whole.count() * 6 / 5);
    int killed = 0, posted = 1, transferring = 0;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        pid = spawn("A0001", ready, "-");
        ASSERT_TRUE(waitFor(ready, pid));
        std::this_thread::sleep_for(std::chrono::microseconds(at(random)));
        ::kill(-pid, SIGKILL);
        const int status = reap(pid);
        if (status == -1) ++killed;
        if (platform::findInFolder(data(), "IPENTREG.PEN")) ++transferring;
        const size_t before = byVoucher("IPTRAIDC.DBF").size();
        recover();
        ASSERT_EQ(byVoucher("IPTRAIDC.DBF").size(), before);
        posted = int(expectWholeOnce().size());
        if (HasFailure()) break;
    }
    // The kills fell before the commit, after it, and during the transfer.
    EXPECT_GT(killed, 20);
    EXPECT_GT(posted, 20);
    EXPECT_LT(posted, 200);
    EXPECT_GT(transferring, 0);
    RecordProperty("killed", killed);
    RecordProperty("posted", posted);
    RecordProperty("transferring", transferring);
    // As the accounting reads its month file.
    EXPECT_EQ(testsupport::dbfRows(data() / "TRACON06.DBF", {"COMPROBA"}).size(),
              size_t(posted) * kLinesPerPayment);
    EXPECT_EQ(testsupport::unbalancedVouchers(data()), std::vector<std::string>{});
}

}  // namespace
}  // namespace payments::testing
