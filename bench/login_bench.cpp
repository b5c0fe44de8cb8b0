// What a refused login costs: the answer to a name the user table does not hold against the
// answer to a wrong password for a name it holds, so that the delay does not tell which names
// exist. Each is timed over a few presses of "Aceptar" in one login window.
//
//   build/bench/login_bench [presses]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desk/scripted_ui.h"
#include "shell/login.h"
#include "shell/program.h"
#include "shell/users.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace {

class SilentUi : public desk::ScriptedUi {
  public:
    desk::Answer message(const desk::Message&) override { return desk::Answer::Ok; }
};

}  // namespace

int main(int argc, char** argv) {
    const int presses = argc > 1 ? std::atoi(argv[1]) : 2;
    const fs::path root = fs::temp_directory_path() / "login_bench";
    fs::remove_all(root);
    fs::create_directories(root / "VIG15");
    const fs::path prog(IP_PROGRAM_DIR);
    for (const char* t : {"IPPASSWO", "IPREGIST", "IPUSUARI"})
        xbase::Table::copyFiles(prog / (std::string(t) + ".ORG"),
                                root / "VIG15" / (std::string(t) + ".DBF"));
    SilentUi ui;
    shell::Program program(ui);
    program.setFolders(root, "VIG15");
    {
        shell::UserTable users(root / "VIG15", xbase::OpenMode::Shared);
        users.add("ANA", "CLAVE", xbase::Date::fromYmd(2015, 1, 1));
    }
    auto timed = [&](const char* name) {
        // A fresh window each time, so neither count ends the run; the row's count is reset.
        double total = 0;
        for (int i = 0; i < presses; ++i) {
            shell::LoginSession session(program, shell::workstationOf("PC # bench"), nullptr);
            auto start = std::chrono::steady_clock::now();
            session.accept({name, "MALA", "", ""});
            total +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            shell::UserTable users(root / "VIG15", xbase::OpenMode::Shared);
            users.setLock(users.find("ANA")->recno, false);
        }
        return total / presses;
    };
    timed("NADIE");  // the first call prepares the hash of the unknown name
    const double unknown = timed("NADIE");
    const double wrong = timed("ANA");
    std::printf("unknown name %.1f ms, wrong password %.1f ms (mean of %d)\n", unknown, wrong,
                presses);
    fs::remove_all(root);
    return 0;
}
