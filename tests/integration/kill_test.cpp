// A workstation killed at random points of a whole-month re-send: the month file holds its old
// lines, or the new ones exactly once (at once, or after the next hand-over books or empties what
// was left staged); never the old lines marked without the new ones, never a line booked twice.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "integration_support.h"
#include "templates/table_access.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using testing::bill;
using testing::payment;
using xbase::Table;

class KilledResend : public testing::IntegrationFolder {
  protected:
    pid_t spawn() {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string exe = std::string(IP_TEST_BINARY_DIR) + "/integration_child";
            std::string folder = programDir.string();
            ::execl(exe.c_str(), exe.c_str(), "reintegrar", folder.c_str(), "VIG15", "03", "2015",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    // Waits for every child, the transfer program a killed workstation left running included
    // (this process adopts it).
    static void reapAll() {
        int status = 0;
        while (::waitpid(-1, &status, 0) > 0) {
        }
    }
    // This system's visible lines of the month file, sorted.
    std::vector<std::string> ownLines() {
        auto t = Table::open(tracon(), xbase::OpenMode::ReadOnly);
        int codigo = t->fieldIndex("CODIGO"), monto = t->fieldIndex("MONTO"),
            comproba = t->fieldIndex("COMPROBA"), origen = t->fieldIndex("ORIGEN");
        std::vector<std::string> out;
        t->scan([&](const xbase::RecordRef& r) {
            std::string o = templates::trimmed(r.text(origen));
            if (!r.deleted() && (o == "Predial" || o == "\x06"))
                out.push_back(templates::trimmedAt(r, codigo) + "|" +
                              std::to_string(r.number(monto)) + "|" +
                              templates::trimmedAt(r, comproba));
            return true;
        });
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A workstation killed while the transfer program runs leaves its lines staged and its hand-over
// recorded: the next hand-over finds them booked and empties them instead of booking them again.
TEST_F(KilledResend, AKillAtAnyPointLeavesTheOldLinesOrTheNewOnesOnce) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::vector<posting::LedgerRow> rows;
    for (int i = 0; i < 400; ++i) {
        char voucher[16];
        std::snprintf(voucher, sizeof voucher, "IP%06d", 100 + i);
        rows.push_back(i % 3 ? bill(voucher, 1000 + i) : payment(voucher));
    }
    addLedger(rows);
    addMonthLine(tracon(), "13050501", 1, "Predial", "IP000001");
    addMonthLine(tracon(), "13050501", 2, "\x06", "IP000002");
    addMonthLine(tracon(), "99990000", 77, "Nomina", "NM000001");
    const std::vector<std::string> old = ownLines();
    const fs::path pristine = root / "pristine";
    fs::copy(data(), pristine, fs::copy_options::recursive);
    auto restore = [&] {
        fs::remove_all(data());
        fs::copy(pristine, data(), fs::copy_options::recursive);
    };

    // A run to its end: how long it takes and what it leaves.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawn();
    reapAll();
    auto whole = std::chrono::steady_clock::now() - start;
    const std::vector<std::string> fresh = ownLines();
    ASSERT_EQ(fresh.size(), 134u * 4 + 266u * 2);  // payments give four lines, bills two
    (void)pid;

    std::mt19937 random(43);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    std::uniform_int_distribution<long> at(0, span + span / 10);
    int keptOld = 0, sentNew = 0;
    for (int trial = 0; trial < 20; ++trial) {
        restore();
        const long us = at(random);
        pid = spawn();
        std::this_thread::sleep_for(std::chrono::microseconds(us));
        ::kill(pid, SIGKILL);
        reapAll();
        // The next posting of any workstation hands over what was left staged.
        {
            posting::PostingSession next(program);
            next.deferMessages();
            next.handOver("03", posting::kResendEmpties, {"Movimiento Integrado", std::nullopt});
        }
        const auto now = ownLines();
        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(us) +
                     " us of " + std::to_string(span));
        EXPECT_TRUE(now == old || now == fresh) << now.size() << " lines of this system";
        keptOld += now == old;
        sentNew += now == fresh;
        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
        EXPECT_EQ(visible("TRACON03.DBF"), now.size() + 1);  // and the other module's line
    }
    std::printf("kills: %d left the old lines, %d the new ones\n", keptOld, sentNew);
}

}  // namespace
}  // namespace integration
