// A second user of a table, run as its own process by the two-process table tests.
//   table_child lock <table> <recno>      lock one row (no wait); hold it until a line on stdin
//   table_child flock <table>             lock the whole table; hold it likewise
//   table_child open <table> shared|exclusive   open; hold the table open likewise
//   table_child append <table> <n> <tag>  append n rows "<tag><i>" in shared use
//   table_child pack <table>              pack in exclusive use (the test kills it midway)
//   table_child read <table> <recno> <field>  lock the row (waiting), print the field's value
//   table_child put <table> <recno> <number>  write the number into the row's second field (no
//                                             wait): "written", or "busy" when it is locked
// Each prints one word when ready ("locked", "busy", "open", "inuse", "done").

#include <cstdio>
#include <iostream>
#include <string>

#include "xbase/error.h"
#include "xbase/table.h"

using namespace xbase;

namespace {

void say(const char* word) {
    std::cout << word << std::endl;
}

void holdUntilTold() {
    std::string line;
    std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string cmd = argv[1];
    std::string path = argv[2];
    try {
        if (cmd == "open") {
            bool exclusive = argc > 3 && std::string(argv[3]) == "exclusive";
            std::unique_ptr<Table> t;
            try {
                t = Table::open(path, exclusive ? OpenMode::Exclusive : OpenMode::Shared);
            } catch (const Error& e) {
                if (e.code() != ErrorCode::InUse) throw;
                say("inuse");
                return 0;
            }
            say("open");
            holdUntilTold();
            return 0;
        }
        if (cmd == "pack") {
            auto t = Table::open(path, OpenMode::Exclusive);
            say("packing");
            t->pack();
            say("done");
            return 0;
        }
        LockPolicy failFast;
        failFast.retries = 0;
        auto t = Table::open(path, OpenMode::Shared, cmd == "append" ? LockPolicy{} : failFast);
        if (cmd == "lock" || cmd == "flock") {
            bool ok = cmd == "lock" ? t->lockRecord(static_cast<uint32_t>(std::stoul(argv[3])))
                                    : t->lockTable();
            say(ok ? "locked" : "busy");
            holdUntilTold();
            return 0;
        }
        if (cmd == "read") {
            auto shared = Table::open(path);
            auto recno = static_cast<uint32_t>(std::stoul(argv[3]));
            while (!shared->lockRecord(recno)) {
            }
            std::cout << shared->get(recno, std::stoi(argv[4])).num() << std::endl;
            return 0;
        }
        if (cmd == "put") {
            try {
                t->put(static_cast<uint32_t>(std::stoul(argv[3])), 1, Value(std::stoi(argv[4])));
            } catch (const Error& e) {
                if (e.code() != ErrorCode::Locked) throw;
                say("busy");
                return 0;
            }
            say("written");
            return 0;
        }
        if (cmd == "append") {
            int n = std::stoi(argv[3]);
            for (int i = 0; i < n; ++i)
                t->append({Value(std::string(argv[4]) + std::to_string(i)), Value(i)});
            say("done");
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "table_child: " << e.what() << std::endl;
        return 1;
    }
    return 2;
}
