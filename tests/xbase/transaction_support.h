#pragma once
// Fixtures shared by the transaction tests: a scratch folder, whole-file reads and writes, and a
// child process stopped at one step of a commit or recovery, as a crash there would leave it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <map>

#include "xbase/table.h"
#include "xbase/transaction.h"

namespace txntest {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "iptxn-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spit(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes that differ from position to position and from seed to seed, so a misplaced range shows.
inline std::string pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

inline void putLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// A journal or rename record body closed as the engine's first journal version closes it: the
// FNV-1a hash of every byte, then the end mark.
inline std::string closedFirstVersion(std::string body) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : body) h = (h ^ c) * 1099511628211ull;
    putLe(body, h, 8);
    return body + "COMPLETE";
}

// The journals, complete or not, left in a folder.
inline std::vector<std::string> journals(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.starts_with("~IPTX")) names.push_back(name);
    }
    return names;
}

// A point of a commit where a crash test stops the child, and whether the commit then stands.
struct KillPoint {
    xbase::Transaction::Step step;
    size_t index;
    bool committed;
};

// Runs `body` in a forked process that stops for good when it reaches `step` (with `index`); the
// test then kills it with SIGKILL. When the step never comes, the child runs to its end.
class StoppedChild {
  public:
    StoppedChild(const std::function<void()>& body, xbase::Transaction::Step step,
                 size_t index = 0) {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            int out = fds[1];
            xbase::Transaction::setStepHook([=](xbase::Transaction::Step s, size_t i) {
                if (s != step || i != index) return;
                char c = 's';
                if (::write(out, &c, 1) != 1) ::_exit(4);
                for (;;) ::pause();
            });
            try {
                body();
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        char c;
        stopped_ = ::read(fds[0], &c, 1) == 1;
        ::close(fds[0]);
        if (!stopped_) reap();
    }
    ~StoppedChild() { kill(); }

    bool stopped() const { return stopped_; }
    int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    bool killedBySignal() const { return WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL; }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        reap();
    }

  private:
    void reap() {
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    bool stopped_ = false;
    int status_ = 0;
};

// A ledger with a memo file (twenty rows) and a register of properties (ten rows) in a scratch
// folder, as the tests over real tables change them.
struct LedgerAndRegister {
    TempDir dir;
    fs::path ledger = dir.path / "IPTRAIDC.DBF";
    fs::path property = dir.path / "IPMAE.DBF";

    LedgerAndRegister() {
        using xbase::makeField;
        auto l = xbase::Table::create(
            ledger,
            {makeField("CODIGO", 'C', 10), makeField("VALOR", 'N', 17, 2), makeField("NOTA", 'M')});
        for (int i = 1; i <= 20; ++i)
            l->append({"L" + std::to_string(i), i * 1.5, "nota " + std::to_string(i)});
        auto p = xbase::Table::create(property,
                                      {makeField("CODIGO", 'C', 10), makeField("AVALUO", 'N', 15)});
        for (int i = 1; i <= 10; ++i) p->append({"P" + std::to_string(i), i * 100});
    }

    // Every file of the folder but the journals, by name.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path)) {
            std::string name = e.path().filename().string();
            if (!name.starts_with("~IPTX")) out[name] = slurp(e.path());
        }
        return out;
    }
};

}  // namespace txntest
