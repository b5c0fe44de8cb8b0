#pragma once
// The certificate of no debt ("Paz y Salvo"): the account's ledger balance checked, the
// certificate printed through a stored layout and, when the clerk asks for it, the
// certificate's own concepts (those generated "T", with the certificate) charged as a cash
// payment under a "PZ" number of the pool (receipts/certificate_pool.h) and handed over to the
// accounting. Its screen is "Paz y Salvo" (receipts/ui/frmpazsalvo.h).
//
// Money moves through the posting service alone: on Yes the hold is taken, the pool joins the
// same transaction under its lock, and the number's mark, the ledger rows and the staged lines
// are written in one commit, then handed over, before the preview opens, so no lock is held
// while it is up and a run that dies leaves all of it or none (the number free again).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "liquidation/line_accounts.h"
#include "posting/ledger_row.h"
#include "xbase/value.h"

namespace shell {
class Program;
}

namespace receipts {

namespace certificate_text {
inline constexpr std::string_view NoAccount = "Debe indicar la cuenta";
inline constexpr std::string_view NotPaid =
    "La cuenta no se encuentra a paz y salvo con el municipio";
inline constexpr std::string_view Question = "Desea Integrar el Paz y Salvo a Contabilidad??";
inline constexpr std::string_view NoCashBox =
    "No se ha definido un código contable para el pago en efectivo\n"
    "en la opción Parametrizar >> Entidades Bancarias para Depósito\n"
    "del menú Devodu";
inline constexpr std::string_view Done = "Movimiento Integrado satisfactoriamente";
inline constexpr std::string_view Marker = "pazysalvo.no";
inline constexpr std::string_view Screen = "frmpazsalvo";
}  // namespace certificate_text

// "La cuenta " + account + " no existe en el registro de predios".
std::string unknownAccountText(std::string_view account);

// The balance of the certificate: `monto` summed over the ledger rows whose `apu_dir` is the
// account (exactly, trailing blanks aside), every bill counted, due or not, without the rows
// of "RECIB" and "PAZSA"; in whole cents, so a sum of cents is exact.
double certificateBalance(const std::filesystem::path& dataFolder, std::string_view account);

// A certificate concept: a liquidation line whose concept is generated "T", valued for the
// working year from the first row of its rate table whose years hold it (compared as numbers):
// by percentage of the price (a percentage, truncated to whole pesos) or by its `valor`. A
// concept without a rate table or a row of the year is worth 0 and is not charged.
struct CertificateConcept {
    liquidation::ConceptLine line;
    double value = 0;
    bool byPercentage = false;
    double porcentaje = 0;
};
std::vector<CertificateConcept> certificateConcepts(const std::filesystem::path& dataFolder,
                                                    int workingYear, double price);

// The cash box: `tipo` and `codigo` of the first "FE" row of IPEBADE.
struct CashBox {
    std::string tipo, codigo;
};
std::optional<CashBox> firstCashBox(const std::filesystem::path& dataFolder);

// What the screen holds at "Aceptar".
struct CertificateInput {
    std::string cuenta;   // "Cuenta"
    std::string codigo;   // the hidden code box the look-up fills
    std::string reporte;  // "Nombre del informe"
};

// What one run printed and posted.
struct CertificateRun {
    std::optional<std::string> number;  // the number on the certificate; nothing: the number 0
    std::vector<std::string> issued;    // the numbers this run marked issued, in order
    bool posted = false;
    std::vector<posting::LedgerRow> rows;  // the ledger rows written
    double price = 0;
    int copies = 0;  // the layout's runs
};

class Certificate {
  public:
    explicit Certificate(shell::Program& program);

    enum class Result {
        Refused,  // a check failed; the screen stays open
        Closed,   // printing not allowed: the screen closes without a word
        Printed,  // the certificate ran; the screen stays open
    };
    // "Aceptar". Every message goes through the program's Ui.
    Result aceptar(const CertificateInput& input);

    const CertificateRun& last() const { return run_; }

    // Where a workstation may die in the posting, for the tests that kill it there: with every
    // row and line written and nothing committed, and with all of it committed and not yet
    // handed over.
    std::function<void()> beforeCommit, afterCommit;

  private:
    Result run(const CertificateInput& input, const std::string& account,
               const std::string& reporte, bool marker);
    bool post(const std::string& account, const std::vector<CertificateConcept>& concepts,
              const CashBox& cash, const std::string& hora, int year);
    void print(const CertificateInput& input, const std::string& reporte, bool twice,
               const std::vector<CertificateConcept>& concepts);

    shell::Program& program_;
    CertificateRun run_;
};

}  // namespace receipts
