#pragma once
// The general parameters of Generalidades > "Parametrizar" without their screens: the list of
// parameter screens (IPFPARAM.ORG of the program folder) and the screen each code opens, the
// rounding choices, the discount check, and the one way the screens store a value of the
// parameter record: the shared row of IPPARAME and, where the screen applies it at once, the
// run's typed parameters with the program-wide values filled from them.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/parameters.h"

namespace shell {
class Program;
}

namespace reg {

struct ParamEntry {
    std::string descripcio;  // without trailing blanks
    std::string codigo;      // without blanks
};

// The rows of IPFPARAM.ORG in `programFolder`, in table order, read in place each time (rows
// marked deleted left out). Throws xbase::Error when the file cannot be read.
std::vector<ParamEntry> readParamList(const std::filesystem::path& programFolder);

enum class ParamScreen {
    None,  // "PAREC" and any code not known: nothing opens
    Redondeo,
    FecVen,
    Conse,
    Ebade,
    Cinmo,
    Audes,
    Prescripcion,  // frmprescri with F4DE "PRESCRIPCION"
    Anulacion,     // frmprescri with F4DE "ANULACION"
    Sanex,
    Conceptos,
    Recibo,
    Auxiliares,
    Validar,
    Sobta,
    ConseSalvo,
    FacturaTexto,
    Preview,
};
ParamScreen paramScreen(std::string_view codigo);  // ignoring case and blanks

// Stores `change` in the shared row of IPPARAME in one locked step. With `apply`, the same
// change goes into the run's typed parameters, which fill the program-wide values; without it
// this workstation keeps its values until a later store applies them or the next start.
// Returns the row as written.
shell::ParameterRecord storeParameters(shell::Program& program,
                                       const std::function<void(shell::ParameterRecord&)>& change,
                                       bool apply);

// -- rounding (frmredondeo) ---------------------------------------------------------------------

// "A miles", "A cien", "A diez", "Al peso": -3, -2, -1 and 0 decimals.
const std::array<std::string, 4>& roundingChoices();
// The choice a stored value opens on ("Al peso" for 0 or blank); empty for a value outside -3..0.
std::string roundingChoiceOf(double stored);
// A box's text as decimals: a choice gives its number; an empty box or any other text gives 0
// for the general rounding and -3 for the liquidation's.
double generalRounding(std::string_view shown);
double liquidationRounding(std::string_view shown);

// -- discount authorisation (frmaudes) ----------------------------------------------------------

struct Discount {
    double autodesc = shell::kDiscountNotAuthorised;
    double porcenta = 0;
    double anodscto = 0;
    bool operator==(const Discount&) const = default;
};

inline constexpr std::string_view kDescuentoNoValido = "El Porcentaje y/o el Año NO es Válido";

// What the screen leaves in the row however it closes. With "No" the values shown (percentage
// and year 0). With "Si" the values shown when the percentage is above 0 and at most 100 and
// the year above 0 and not after `workingYear`; otherwise the values of the opening, `refused`.
struct DiscountCheck {
    Discount stored;
    bool refused = false;
};
DiscountCheck checkDiscount(const Discount& shown, const Discount& opened, int workingYear);

}  // namespace reg
