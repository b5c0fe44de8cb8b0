// A workstation that bills `count` times for the two-process numbering test:
//   numbering_child <program folder> <data name> <tag> <count>
// each time: the numbers proposed without the lock, a pause as for the dialog, then the lock,
// the numbers confirmed, one ledger row written, the lock released.

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "app/text_ui.h"
#include "posting/numbering.h"
#include "shell/program.h"
#include "xbase/table.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[1], argv[2]);
    program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
    program.set("g_periodo", std::string("2015"));
    std::string tag = argv[3];
    int count = std::stoi(argv[4]);
    auto spec = posting::scanOf(program);
    for (int i = 0; i < count; ++i) {
        auto proposal = posting::proposeNumbers(program, spec);
        if (!proposal) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        posting::NumberingLock lock(program.dataFolder());
        if (!lock.held()) return 4;
        auto ledger = xbase::Table::open(program.dataFolder() / "IPTRAIDC.DBF");
        auto pair = posting::confirmNumbers(lock, *ledger, *proposal);
        uint32_t r = ledger->appendBlank();
        ledger->put(r, ledger->fieldIndex("apu_dir"), xbase::Value(tag));
        ledger->put(r, ledger->fieldIndex("tipo"), xbase::Value("FC"));
        ledger->put(r, ledger->fieldIndex("numero"), xbase::Value(pair.bill));
        ledger->put(r, ledger->fieldIndex("comproba"), xbase::Value(pair.voucher));
        ledger->put(r, ledger->fieldIndex("emision"),
                    xbase::Value(xbase::Date::fromYmd(2015, 3, 10)));
        ledger->settleAppend();
        ledger->flush();
    }
    return 0;
}
