// VIRALA and CIERRE killed at random times and at each step of their commits: every transaction
// is whole or not there at all (CIERRE's recoding and its move of the accounts each on its own).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "maintenance_support.h"
#include "xbase/transaction.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using xbase::Table;
using xbase::Value;

class KilledProcedure : public testing::MaintenanceFolder {
  protected:
    pid_t spawn(const std::string& name, const char* step) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (step) ::setenv("IP_KILL_STEP", step, 1);
            std::string exe = std::string(IP_TEST_BINARY_DIR) + "/integration_child";
            std::string folder = programDir.string();
            int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 2);
            ::execl(exe.c_str(), exe.c_str(), "proceso", folder.c_str(), "VIG15", name.c_str(),
                    "2015", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    static int wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    std::vector<std::string> ledgerRows() {
        xbase::recoverJournals(data());
        return rawRows(data() / "IPTRAIDC.DBF");
    }
    void restore(const fs::path& pristine) {
        fs::remove_all(data());
        fs::copy(pristine, data(), fs::copy_options::recursive);
    }
    // The ledger after `run` over a copy of the folder as it stands; the folder is left as it was.
    std::vector<std::string> after(const std::function<void()>& run) {
        const fs::path keep = root / "keep";
        fs::copy(data(), keep, fs::copy_options::recursive);
        run();
        auto rows = ledgerRows();
        restore(keep);
        fs::remove_all(keep);
        return rows;
    }

    // 20 runs of `name`: even ones killed at a random time within a whole run's length, odd ones
    // at a step of a commit; each leaves the ledger in one of `states`.
    void killRuns(const std::string& name, const std::vector<std::vector<std::string>>& states) {
        const fs::path pristine = root / "pristine";
        fs::copy(data(), pristine, fs::copy_options::recursive);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(wait(spawn(name, nullptr)), 0);
        const long whole = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::steady_clock::now() - started)
                                                 .count());
        EXPECT_EQ(ledgerRows(), states.back());
        const char* steps[] = {"JournalPartlyWritten", "JournalWritten", "FileApplied:1", "Applied",
                               "JournalRemoved"};
        std::mt19937 random(48);
        std::uniform_int_distribution<long> at(0, whole);
        std::vector<int> seen(states.size());
        for (int trial = 0; trial < 20; ++trial) {
            restore(pristine);
            const bool byTime = trial % 2 == 0;
            const char* step = byTime ? nullptr : steps[(trial / 2) % std::size(steps)];
            const long us = byTime ? at(random) : 0;
            pid_t pid = spawn(name, step);
            if (byTime) {
                std::this_thread::sleep_for(std::chrono::microseconds(us));
                ::kill(pid, SIGKILL);
            }
            wait(pid);
            SCOPED_TRACE("trial " + std::to_string(trial) +
                         (byTime ? ", killed after " + std::to_string(us) + " us"
                                 : std::string(", killed at ") + step));
            const auto now = ledgerRows();
            auto it = std::find(states.begin(), states.end(), now);
            ASSERT_NE(it, states.end()) << "the ledger is in none of the states of the run";
            ++seen[static_cast<size_t>(it - states.begin())];
        }
        std::printf("%s killed: ", name.c_str());
        for (int n : seen) std::printf("%d ", n);
        std::printf("(runs per state, first to last)\n");
        fs::remove_all(pristine);
    }
};

TEST_F(KilledProcedure, ViralaIsWholeOrNotThere) {
    auto par = Table::open(table("IPPARAME"));
    par->put(1, par->fieldIndex("codprscrp"), Value("53050101"));
    par->put(1, par->fieldIndex("codanulac"), Value("53050202"));
    par.reset();
    {
        auto t = Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive);
        const int detall = t->fieldIndex("detall_ban"), apu = t->fieldIndex("apu_dir");
        const int ano = t->fieldIndex("prdopago");
        const char* kinds[] = {"PRESCRIPCION", "ANULACION", "EFECTIVO"};
        for (int i = 0; i < 3000; ++i) {
            const uint32_t r = t->appendBlank();
            t->put(r, detall, Value(kinds[i % 3]));
            t->put(r, apu, Value("A" + std::to_string(1000 + i % 9000)));
            t->put(r, ano, Value(2015.0));
        }
    }
    const auto start = ledgerRows();
    const auto done = after([&] { VIRALA(program); });
    ASSERT_NE(start, done);
    killRuns("VIRALA", {start, done});
}

TEST_F(KilledProcedure, CierresRecodingAndMoveAreEachWholeOrNotThere) {
    {
        auto lines = Table::open(table("IPMLQPRV"));
        const uint32_t r = lines->appendBlank();
        lines->put(r, lines->fieldIndex("renglon"), Value(1.0));
        lines->put(r, lines->fieldIndex("codcon"), Value("IMPRE"));
        for (const char* f : {"cxcvan", "an_prc", "an_prd", "an_prco", "an_prdo"})
            lines->put(r, lines->fieldIndex(f), Value(std::string("NUEVO_") + f));
    }
    {
        auto t = Table::open(data() / "IPTRAIDC.DBF", xbase::OpenMode::Exclusive);
        for (int i = 0; i < 3000; ++i) {
            const uint32_t r = t->appendBlank();
            t->put(r, t->fieldIndex("codcon"), Value(i % 2 ? "IMPRE" : "SOBTA"));
            t->put(r, t->fieldIndex("prdopago"), Value(2010.0 + i % 6));
            t->put(r, t->fieldIndex("tipo_comp"), Value(i % 3 ? "NC" : "IN"));
            t->put(r, t->fieldIndex("codigo"), Value("1.3.05.0" + std::to_string(i % 10)));
            t->put(r, t->fieldIndex("apu_dir"), Value("A0001"));
        }
    }
    const auto start = ledgerRows();
    const auto recoded = after(
        [&] { ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR(program, std::chrono::milliseconds(0)); });
    const auto done = after([&] { CIERRE(program, std::chrono::milliseconds(0)); });
    ASSERT_NE(start, recoded);
    ASSERT_NE(recoded, done);
    killRuns("CIERRE", {start, recoded, done});
}

}  // namespace
}  // namespace integration
