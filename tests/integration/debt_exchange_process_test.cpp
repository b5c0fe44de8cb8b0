// The debt exchange against other workstations, as real processes on one data folder: a second
// exchange is refused while one runs, a bill saved meanwhile waits for the hold and takes a voucher
// after the exchange's; and a workstation killed at any point of the exchange leaves the ledger,
// the counter and the accounting lines all as they were or all exchanged, each line booked once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "debt_exchange_support.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using Outcome = DebtExchange::Outcome;
using xbase::Date;
using xbase::Table;
using xbase::Value;

class ExchangeWorkstations : public testing::DebtExchangeFolder {
  protected:
    pid_t spawn(const std::vector<std::string>& args, const char* killStep = nullptr) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (killStep) ::setenv("IP_KILL_STEP", killStep, 1);
            std::string exe = std::string(IP_TEST_BINARY_DIR) + "/integration_child";
            std::vector<char*> argv{exe.data()};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }
    pid_t exchange(const char* killStep = nullptr) {
        return spawn({"devolucion", programDir.string(), "VIG15", "05/03/2015", "2015"}, killStep);
    }
    // The exit status, or -1 when the process has not ended within the bound (it is killed).
    static int finish(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(60)) {
        auto until = std::chrono::steady_clock::now() + bound;
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Waits for every child, the console and transfer programs a killed workstation left running
    // included (this process adopts them).
    static void reapAll() {
        int status = 0;
        while (::waitpid(-1, &status, 0) > 0) {
        }
    }
    // What individual billing needs to bill property 010100010001000 (A0001) for 2015.
    void billableProperty() {
        for (const char* t : {"IPMLQPRV", "IPAVALUO", "IPCONCEP", "IPIMPRE"})
            if (!fs::exists(data() / (std::string(t) + ".DBF")))
                Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                 data() / (std::string(t) + ".DBF"));
        {
            auto t = Table::open(data() / "IPIMPRE.DBF");
            uint32_t r = t->appendBlank();
            t->put(r, t->fieldIndex("vigenciad"), Value("2010"));
            t->put(r, t->fieldIndex("vigenciah"), Value("2020"));
            t->put(r, t->fieldIndex("valor"), Value(100000.0));
        }
        {
            auto t = Table::open(data() / "IPMLQPRV.DBF");
            uint32_t r = t->appendBlank();
            t->put(r, t->fieldIndex("renglon"), Value(1.0));
            t->put(r, t->fieldIndex("actividad"), Value("Impuesto Predial"));
            t->put(r, t->fieldIndex("codcon"), Value("IMPRE"));
            t->put(r, t->fieldIndex("genfac"), Value(true));
            t->put(r, t->fieldIndex("cxcvac"), Value("13050501"));
            t->put(r, t->fieldIndex("cxcvan"), Value("13050502"));
            t->put(r, t->fieldIndex("ingvac"), Value("41050501"));
        }
        {
            auto t = Table::open(data() / "IPMAE.DBF");
            uint32_t r = t->appendBlank();
            t->put(r, t->fieldIndex("cuentapre"), Value("A0001"));
            t->put(r, t->fieldIndex("codpre"), Value("010100010001000"));
            t->put(r, t->fieldIndex("cod_estrat"), Value("01"));
            t->put(r, t->fieldIndex("cuotas"), Value(1.0));
            t->put(r, t->fieldIndex("activo"), Value(true));
            t->put(r, t->fieldIndex("nombre_pre"), Value("LOTE A0001"));
        }
        {
            auto t = Table::open(data() / "IPAVALUO.DBF");
            uint32_t r = t->appendBlank();
            t->put(r, t->fieldIndex("cuentapre"), Value("A0001"));
            t->put(r, t->fieldIndex("periodo"), Value(2015.0));
            t->put(r, t->fieldIndex("avaluo"), Value(5000000.0));
        }
    }
    // The ledger's (TIPO, COMPROBA) in record order.
    std::vector<std::string> ledgerVouchers() {
        std::vector<std::string> out;
        for (const auto& r : testsupport::dbfRows(data() / "IPTRAIDC.DBF", {"TIPO", "COMPROBA"}))
            out.push_back(r);
        return out;
    }
};

TEST_F(ExchangeWorkstations, ASecondExchangeIsRefusedAndABillWaitsAndTakesTheNextVoucher) {
    billableProperty();
    placeExchange(1);
    pauseStandIn(2000);
    const pid_t first = exchange();
    // The console program has started: the first workstation holds every lock.
    for (int i = 0; i < 3000 && !fs::exists(programDir / "KVCONSE.LOG"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(programDir / "KVCONSE.LOG"));
    ui.staging.clear();  // the other workstation holds them while this one is told
    EXPECT_EQ(DebtExchange(program).IMP37(), Outcome::Busy);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_NE(ui.messages()[0].text.find("Otra estación"), std::string::npos);

    const pid_t bill = spawn({"facturar", programDir.string(), "VIG15", "010100010001000", "2015"});
    EXPECT_EQ(finish(first), 0);
    EXPECT_EQ(finish(bill), 0);  // never kept waiting for ever
    EXPECT_EQ(numnc(), "IP000125");
    // The exchange's rows first, then the bill's, with the voucher after the exchange's second.
    EXPECT_EQ(ledgerVouchers(),
              (std::vector<std::string>{"TIPO=CA|COMPROBA=IP000124", "TIPO=ND|COMPROBA=IP000125",
                                        "TIPO=FC|COMPROBA=IP000126"}));
    // The exchange's lines booked; the bill's staged (its working year is not the calendar
    // year).
    EXPECT_EQ(visible("TRACON03.DBF"), 4u);
}

TEST_F(ExchangeWorkstations, AKillAtAnyPointLeavesAllOrNothingAndEachLineBookedOnce) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const int n = 150;
    placeExchange(n);
    const fs::path pristine = root / "pristine";
    fs::copy(data(), pristine, fs::copy_options::recursive);
    auto restore = [&] {
        fs::remove_all(data());
        fs::copy(pristine, data(), fs::copy_options::recursive);
    };
    // What the next workstation finds: the journal of a torn commit undone, a hand-over left
    // recorded settled.
    auto settle = [&] {
        posting::PostingSession next(program);
        next.deferMessages();
        next.handOver("03", static_cast<posting::StagedSet>(posting::Staged::Tracon),
                      {"Movimiento Integrado", std::nullopt}, posting::ProgramChoice::KlOnly);
    };

    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(finish(exchange()), 0);
    reapAll();
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    ASSERT_EQ(visible("IPTRAIDC.DBF"), 2u * n);
    ASSERT_EQ(visible("TRACON03.DBF"), 4u * n);

    // Half the trials stop at the steps of the commit, half at random moments of the run.
    const char* const steps[] = {"JournalPartlyWritten", "JournalWritten", "FileApplied:0",
                                 "FileApplied:1",        "FileApplied:2",  "FileApplied:3",
                                 "FileApplied:4",        "Applied",        "JournalRemoved",
                                 "FileApplied:5"};
    std::mt19937 random(47);
    std::uniform_int_distribution<long> at(0, whole + whole / 10);
    int none = 0, all = 0;
    for (int trial = 0; trial < 20; ++trial) {
        restore();
        long us = 0;
        if (trial < 10) {
            finish(exchange(steps[trial]));
        } else {
            us = at(random);
            const pid_t pid = exchange();
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            ::kill(pid, SIGKILL);
        }
        reapAll();
        settle();
        SCOPED_TRACE("trial " + std::to_string(trial) +
                     (trial < 10 ? std::string(" at ") + steps[trial]
                                 : ", killed after " + std::to_string(us) + " us of " +
                                       std::to_string(whole)));
        const uint32_t rows = visible("IPTRAIDC.DBF"), lines = visible("TRACON03.DBF");
        EXPECT_EQ(visible("IPTRACON.DBF"), 0u);
        if (rows == 0) {
            ++none;
            EXPECT_EQ(numnc(), "IP000123");
            EXPECT_EQ(lines, 0u);
        } else {
            ++all;
            EXPECT_EQ(rows, 2u * n);
            EXPECT_EQ(numnc(), "IP000125");
            EXPECT_EQ(lines, 4u * n);
        }
    }
    std::printf("kills: %d left nothing exchanged, %d the whole exchange\n", none, all);
}

}  // namespace
}  // namespace integration
