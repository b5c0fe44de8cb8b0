// A closing killed at random points, of a first and of a repeated closing, some of them between
// its rename record and its last rename: the closed year's ledger stays whole, the next year's
// folder is as it was or wholly closed, and a second run completes it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "closing_support.h"
#include "xbase/transaction.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using xbase::Date;
using xbase::Table;

class KilledClosing : public testing::ClosingFolder {
  protected:
    pid_t spawn(long k) {
        pid_t pid = ::fork();
        if (pid == 0) {
            std::string exe = std::string(IP_TEST_BINARY_DIR) + "/integration_child";
            std::string folder = programDir.string(), kill = std::to_string(k);
            int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 2);
            ::execl(exe.c_str(), exe.c_str(), "cierre", folder.c_str(), "VIG15", "2015",
                    kill.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    static int wait(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    // The next year's folder as a reader sees it after recovery: the temporaries of a closing
    // that died are not part of it.
    std::map<std::string, std::string> seen() {
        xbase::recoverJournals(next());
        auto files = folderBytes(next());
        for (auto it = files.begin(); it != files.end();)
            // An empty file beside a table is one a writer died before marking: recovery
            // leaves it a while for a writer that may still mark it, and nothing reads it.
            it = it->first.front() == '~' || (it->first.ends_with(".rebuild") && it->second.empty())
                     ? files.erase(it)
                     : std::next(it);
        // The record's time is the run's own.
        if (files.count(kClosingRecord)) files[kClosingRecord] = "present";
        return files;
    }
    static std::string differences(const std::map<std::string, std::string>& now,
                                   const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
        std::string out;
        for (const auto* other : {&a, &b}) {
            out += "\n against one:";
            for (const auto& [name, content] : now)
                if (!other->count(name) || other->at(name) != content) out += " " + name;
            for (const auto& [name, content] : *other)
                if (!now.count(name)) out += " -" + name;
        }
        return out;
    }
    void documents(int n) {
        for (int i = 0; i < n; ++i) {
            char apu[8], numero[12];
            std::snprintf(apu, sizeof apu, "A%04d", i);
            std::snprintf(numero, sizeof numero, "IP%06d", i);
            row15(apu, numero, "NC", "IMPRE", 1000 + i);
            if (i % 3 == 0) row15(apu, numero, "IN", "IMPRE", -(1000 + i));
            if (i % 3 == 1) row15(apu, numero, "IN", "IMPRE", -10);
        }
    }
    // Kills `trials` runs that start from `start`: half at a random time, half at a random step
    // of the renames; each leaves the folder as it was or as `done`, and the next run ends so.
    void killRuns(const std::map<std::string, std::string>& start,
                  const std::map<std::string, std::string>& done, const fs::path& pristine,
                  int trials, long renameSteps, long microseconds) {
        std::mt19937 random(45);
        std::uniform_int_distribution<long> at(0, microseconds), step(1, renameSteps);
        int before = 0, after = 0;
        for (int trial = 0; trial < trials; ++trial) {
            fs::remove_all(next());
            fs::copy(pristine, next(), fs::copy_options::recursive);
            const bool byTime = trial % 2 == 0;
            const long k = byTime ? 0 : step(random);
            const long us = byTime ? at(random) : 0;
            pid_t pid = spawn(k);
            if (byTime) {
                std::this_thread::sleep_for(std::chrono::microseconds(us));
                ::kill(pid, SIGKILL);
            }
            wait(pid);
            SCOPED_TRACE("trial " + std::to_string(trial) +
                         (byTime ? ", killed after " + std::to_string(us) + " us"
                                 : ", died at rename step " + std::to_string(k)));
            EXPECT_EQ(bytes(data() / "IPTRAIDC.DBF"), ledgerBefore);
            EXPECT_EQ(bytes(data() / "IPTRAIDC.CDX"), indexBefore);
            auto now = seen();
            EXPECT_TRUE(now == start || now == done) << differences(now, start, done);
            before += now == start;
            after += now == done;
            EXPECT_EQ(wait(spawn(0)), 0);
            EXPECT_EQ(seen(), done);
        }
        std::printf("kills: %d left the folder as it was, %d closed\n", before, after);
    }
};

TEST_F(KilledClosing, FirstAndRepeatedClosingsAreWholeOrNotAtAll) {
    documents(300);
    keepLedger();
    const fs::path pristine = root / "pristine";
    fs::copy(next(), pristine, fs::copy_options::recursive);
    const auto start = seen();

    // A first closing to its end: how long it takes, what it leaves.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(wait(spawn(0)), 0);
    const long span =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    const auto firstDone = seen();
    ASSERT_NE(firstDone, start);
    long files = 0;
    for (const auto& [name, content] : firstDone)
        files += start.count(name) == 0 || start.at(name) != content;
    killRuns(start, firstDone, pristine, 26, files + 4, span);

    // A repeated closing over a new year with rows of its own.
    fs::remove_all(next());
    fs::copy(pristine, next(), fs::copy_options::recursive);
    ASSERT_EQ(wait(spawn(0)), 0);
    row(next(), "A9999", "IP900000", 2016, "NC", "IMPRE", 900, Date::fromYmd(2016, 2, 1));
    row(data(), "A0001", "IP000001", 2015, "IN", "IMPRE", -5, Date::fromYmd(2015, 12, 30));
    keepLedger();
    const fs::path closedOnce = root / "closed_once";
    fs::remove_all(closedOnce);
    fs::copy(next(), closedOnce, fs::copy_options::recursive);
    const auto again = seen();
    ASSERT_EQ(wait(spawn(0)), 0);
    const auto repeated = seen();
    ASSERT_NE(repeated, again);
    killRuns(again, repeated, closedOnce, 24, 7, span);
}

}  // namespace
}  // namespace integration
