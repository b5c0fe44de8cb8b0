// A workstation whose instalment dialog stays open, for the two-process billing test:
//   billing_child <program folder> <data name> <property code> <open flag> <closed flag> <ms>
// picks the property for 2015 and saves it; while the dialog is up it writes <open flag>,
// waits <ms> milliseconds, writes <closed flag> and accepts.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "app/text_ui.h"
#include "billing/individual.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    app::TextUi ui;
    shell::Program program(ui);
    program.declare();
    program.setFolders(argv[1], argv[2]);
    program.set("g_fecha", xbase::Date::fromYmd(2015, 3, 10));
    program.set("g_periodo", std::string("2014"));
    program.set("g_versionnuv", std::string("WIN"));
    program.set("g_integrar", std::string("S"));
    const std::string open = argv[4], closed = argv[5];
    const int ms = std::stoi(argv[6]);
    try {
        billing::IndividualBilling b(program);
        if (b.pick(argv[3], "2015") != billing::IndividualBilling::Pick::Liquidated) return 3;
        auto dialog = [&](const billing::DueDateRequest& r) {
            std::ofstream(open) << "open\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            std::ofstream(closed) << "closed\n";
            return std::optional<std::vector<std::string>>(
                std::vector<std::string>(static_cast<size_t>(r.cuotas), "30/04/2015"));
        };
        auto saved = b.guardar("2015", xbase::Date::fromYmd(2015, 3, 10), dialog);
        return saved == billing::IndividualBilling::Save::Saved ? 0 : 4;
    } catch (const std::exception&) {
        return 1;
    }
}
