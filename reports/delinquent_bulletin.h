#pragma once
// The state's bulletin of delinquent debtors ("Boletín de Deudores Morosos del Estado"), its
// property-tax share: every owing property re-liquidated by the debt engine with the bulletin's
// own settings as of the working date, the debt per bill and tax year (`deudasPredial`), the
// debtors grouped by identification number (`BoletinMorososPredial`) and the table of the chosen
// kind of person (`boletinP` or `boletijP`). The screen is `deudoresmorosos`
// (reports/ui/deudoresmorosos.h).
//
// A run shows its progress over the owing properties. One run at a time per data folder
// (BOLETIN.LCK). The tables are written under temporary names and put in place only when the run
// ends well, so a failed run leaves the earlier bulletin whole.

#include <string>
#include <string_view>
#include <vector>

#include "payments/debt.h"

namespace shell {
class Program;
}

namespace reports {

// The interest reduction as the bulletin takes it when its screen opens: the parameter row's
// values when `autodesc` is 1, else 2, 0 and 0 (also when IPPARAME has no row).
struct BulletinReduction {
    int autodesc = 2;
    double porcenta = 0;
    int anodscto = 0;
};

// The engine's settings of the bulletin, as of `asOf`.
payments::DebtSettings bulletinSettings(xbase::Date asOf, const BulletinReduction& reduction);

// "JUAN CARLOS ANDRES" → "JUAN" / "CARLOS ANDRES"; each part cut to 25 characters.
struct NameParts {
    std::string first, second;
};
NameParts splitName(std::string_view text);

// The concept fields of `deudasPredial` that receive the year's amounts; every other stays zero.
bool filledBulletinConcept(std::string_view code);

// The report types of the option group, 1 to 6.
enum class BulletinType {
    PersonasNaturales = 1,
    PersonasJuridicas = 2,
    RetirosNatural = 3,
    RetirosJuridicas = 4,
    IncumplimientosNatural = 5,
    IncumplimientosJuridica = 6,
};

class DelinquentBulletin {
  public:
    // Opening: reads the reduction settings and publishes them (`g_autodesc`, `g_porcenta`,
    // `G_AñoDescuento`).
    explicit DelinquentBulletin(shell::Program& program);

    const BulletinReduction& reduction() const { return reduction_; }

    enum class Outcome { Done, Busy, Failed };
    // "Aceptar": the run and its closing message.
    Outcome run(BulletinType type);

    // What the last run did: properties liquidated, debt rows and debtors written.
    size_t owingProperties() const { return owing_; }
    size_t debtRows() const { return debtRows_; }
    size_t debtors() const { return debtors_; }

    static constexpr std::string_view kLockFile = "BOLETIN.LCK";

  private:
    void write(BulletinType type);

    shell::Program& program_;
    BulletinReduction reduction_;
    size_t owing_ = 0, debtRows_ = 0, debtors_ = 0;
};

}  // namespace reports
