// The deposit of a bank collection run: see deposit.h.
#include "bank/deposit.h"

#include "classlib/protocol.h"
#include "shell/program.h"
#include "templates/table_access.h"

namespace bank {

classlib::PickListSpec depositEntities() {
    return *classlib::txtf4Spec(classlib::purpose::Ebade, "mitextbox1");
}

std::optional<Deposit> askDeposit(shell::Program& program, const std::filesystem::path& bankFile,
                                  DepositPrompt& prompt) {
    auto& ui = program.ui();
    classlib::PickList list(program.dataFolder(), depositEntities());
    try {
        list.load();
    } catch (const classlib::LookupError& e) {
        ui.message({e.what(), desk::kTitle, desk::Icon::Stop});
        return std::nullopt;
    }
    if (list.size() == 0) {
        ui.message({kNoDepositEntityText, desk::kTitle, desk::Icon::Stop});
        return std::nullopt;
    }
    DepositAnswer proposed{0, bankFile.stem().string()};
    auto answer = prompt.ask(list, list.size() == 1, proposed);
    if (!answer || answer->entityRow >= list.size()) return std::nullopt;
    Deposit d;
    d.entity = templates::trimmed(list.value(answer->entityRow, "codigo"));
    d.number = templates::trimmed(answer->number);
    return d;
}

}  // namespace bank
