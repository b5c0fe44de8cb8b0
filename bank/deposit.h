#pragma once
// The deposit a bank collection run records its payments as, asked once a run, after the file's
// checks and before its first line, with no hold taken: the IPEBADE entity of type "DP" from
// the look-up "Entidades Bancarias para Depósito" (taken without asking when there is only one)
// and the deposit number, proposed as the bank file's name without its extension. The run gives
// the answer to every property (bank/collected_payment.h).
//
//   auto d = bank::askDeposit(program, bankFile, prompt);
//   if (!d) return;   // no deposit entity (after its message), or Cancel: nothing is run

#include <filesystem>
#include <optional>
#include <string>

#include "bank/collected_payment.h"
#include "classlib/pick_list.h"

namespace shell {
class Program;
}

namespace bank {

// The dialog that asks: the entities to choose from (loaded; at least one row), whether the
// entity is already chosen (a single one), and the proposal. It answers the row of the list
// chosen and the number typed, or nothing for Cancel.
struct DepositAnswer {
    size_t entityRow = 0;
    std::string number;
};
class DepositPrompt {
  public:
    virtual ~DepositPrompt() = default;
    virtual std::optional<DepositAnswer> ask(const classlib::PickList& entities, bool entityChosen,
                                             const DepositAnswer& proposed) = 0;
};

inline const std::string kNoDepositEntityText =
    "No se ha definido una entidad bancaria para depósito (tipo DP)\n"
    "en la opción Parametrizar >> Entidades Bancarias para Depósito\n"
    "del menú Devodu";

// The look-up's configuration: the "DP" rows of IPEBADE.
classlib::PickListSpec depositEntities();

std::optional<Deposit> askDeposit(shell::Program& program, const std::filesystem::path& bankFile,
                                  DepositPrompt& prompt);

}  // namespace bank
