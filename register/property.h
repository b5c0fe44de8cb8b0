#pragma once
// The property record `IPMAE` and its assessed values `IPAVALUO`, without windows: the
// next-account rule, the nine save checks, the valuation grid of a property, its co-owner list,
// and the store of a property with its values in one transaction. The property register window
// (register/ui/frmfichas.h) is a view over this.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/context.h"

namespace desk {
class Ui;
}

namespace xbase {
class Transaction;
}

namespace classlib {
class RecordBar;
}

namespace shell {
class Program;
}

namespace reg {

// The check digit of an identification number of the NIT kind, by the shared procedure; none
// when it gives no number.
std::optional<int> checkDigit(shell::Program& program, double numeroIde);
// Whether a character typed may stand in an owner's names: a letter A to Z in either case, Ñ,
// ñ or the blank.
bool isNameCharacter(char32_t c);

// The account after `greatest` (one letter and four digits): the letter kept, the number plus
// one with leading zeros; "A0001" when there is none. Nothing past the letter's last account.
std::optional<std::string> accountAfter(std::optional<std::string_view> greatest);

// A new account that cannot be given: the letter's accounts are used up.
class AccountError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Valuation {
    int periodo = 0;
    double avaluo = 0;
    friend bool operator==(const Valuation&, const Valuation&) = default;
};

struct CoOwner {
    std::string apellidos, nombres;
    int tipoIde = 0;
    double identifica = 0;
    std::string telefono;
};

// One of the nine save checks: the field it looks at and the first line of its message.
struct SaveCheck {
    std::string_view field;
    std::string_view line;
    bool ownerPage;  // the field is on the owner's page
};
inline constexpr std::string_view kNoVacio = "no puede ir vacio";
const std::vector<SaveCheck>& saveChecks();

// The texts of the window's refusals.
namespace fichas_text {
inline constexpr std::string_view DigiteNumero = "Digite un Número de Predio";
inline constexpr std::string_view YaExiste = "Número de Predio ya Existe";
inline constexpr std::string_view CaracteresValidos = "Sólo se Aceptan Caracteres Válidos";
inline constexpr std::string_view SinCuentas = "No quedan cuentas disponibles para la letra ";
}  // namespace fichas_text

// The register as one window works on it: `IPMAE` (the record bar's buffered table), `IPAVALUO`
// and `IPOTRPRO` in the window's own context, and a second set of handles, deleted rows visible,
// for the next-account rule.
class PropertyRegister {
  public:
    PropertyRegister(xbase::TableContext& context, double periodo);
    ~PropertyRegister();

    xbase::WorkArea& ipmae();
    double periodo() const { return periodo_; }

    // The next account no row of IPMAE (deleted ones included), IPAVALUO or the ledger IPTRAIDC
    // holds. Throws AccountError past the last account of a letter.
    std::string nextAccount();
    bool accountHeld(std::string_view account);
    // Whether a visible property other than row `except` has this cadastral code.
    bool codeExists(std::string_view codpre, int64_t except = 0);
    // The first visible property with this cadastral code; 0 when none has it.
    int64_t rowOfCode(std::string_view codpre);

    // The valuation grid of a stored property: distinct (year, value) of its account up to the
    // working year, newest first.
    std::vector<Valuation> valuations(std::string_view account);
    std::vector<CoOwner> coOwners(std::string_view codpre);
    // IPOTRPRO as the window keeps it open (the co-owner window works on it); null when the
    // data folder lacks it.
    xbase::WorkArea* coOwnerArea();

    // The first save check the current (buffered) row of IPMAE fails, or none.
    std::optional<SaveCheck> failedCheck();

    // Writes the grid rows of `account` into IPAVALUO inside `txn`: a year it holds is updated,
    // another inserted; years not in the grid are left alone.
    void storeValuations(std::string_view account, const std::vector<Valuation>& grid,
                         xbase::Transaction& txn);
    // Deletes every IPAVALUO row of `account` inside `txn`.
    void deleteValuations(std::string_view account, xbase::Transaction& txn);

    enum class SaveResult { Stored, Refused, Failed };
    // "Grabar" after the checks passed: under the register's lock the cadastral code is checked
    // again (adding), the account taken anew (adding), then the valuation rows and the property
    // row are stored in one transaction through the record bar. Refused leaves the window in its
    // mode with the edits in place; Stored and Failed return it to browsing.
    SaveResult save(classlib::RecordBar& bar, const std::vector<Valuation>& grid, desk::Ui& ui);

  private:
    SaveResult saveLocked(classlib::RecordBar& bar, const std::vector<Valuation>& grid,
                          desk::Ui& ui);
    std::optional<std::string> greatestIn(xbase::WorkArea* area, std::string_view field);
    bool held(xbase::WorkArea* area, std::string_view field, std::string_view account);

    xbase::TableContext& context_;
    double periodo_;
    xbase::TableContext accounts_;  // deleted rows visible
    xbase::WorkArea* maeAccounts_ = nullptr;
    xbase::WorkArea* avaAccounts_ = nullptr;
    xbase::WorkArea* ledger_ = nullptr;
};

// How long "Grabar" waits for another workstation's store of a property.
inline constexpr int kRegisterLockRetries = 250;

}  // namespace reg
