#pragma once
// The numbering and money-channel parameters without their screens: the working year's first
// document numbers (IPCONSEC) with the seed of the income-voucher pool (IPCONSE), the typed
// account test of the cash-box grid (IPEBADE), and the numbering and printing of the
// certificate of no debt (the pool IPCONSEP, the price from IPPAZSA and four fields of the
// parameter record).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace desk {
class Ui;
}

namespace shell {
class Program;
}

namespace reg {

// -- first numbers (frmconse) -------------------------------------------------------------------

struct FirstNumbers {
    std::string numfc;  // "Primer Número de Factura"
    std::string numnc;  // "Primer Número Nota de Contabilidad"
    std::string numin;  // "Primer Número de Comprobante de Ingreso"
};

inline constexpr int kFirstNumberWidth = 8;
inline constexpr std::string_view kSinConsecutivos = "No definió los números para consecutivos";
inline constexpr std::string_view kYaParametrizado =
    "Ya fue parametrizado el Número de comprobante de ingreso";

// The working year's row of IPCONSEC (trailing blanks removed); nothing when the year has none.
std::optional<FirstNumbers> readFirstNumbers(const std::filesystem::path& dataFolder,
                                             std::string_view periodo);

// "Guardar": the three numbers trimmed; all three empty say so and store nothing (false, the
// screen stays open). Otherwise the year's row is written under the year's numbering lock
// (inserted when missing, else its three numbers overwritten, an empty box storing an empty
// number), then the pool is seeded: with IPCONSE already holding a row the message says so
// and nothing is added; otherwise the income-voucher number goes in, "E" when it is exactly
// "IP000001", else "I" (an empty income-voucher number adds nothing). True: the screen closes.
bool saveFirstNumbers(const std::filesystem::path& dataFolder, std::string_view periodo,
                      FirstNumbers typed, desk::Ui& ui);

// -- cash boxes and banks (frmebade) ------------------------------------------------------------

inline constexpr std::string_view kCodigoNoExiste = "El Código no Existe";

// A code typed into the grid's "Código" cell, tested when the cell is left: empty passes; a
// code ending in "." is a summary account; any other must be the exact `codigo` of an account
// of KVMAE with an empty `aplica`. False after the message: the cursor stays in the cell.
bool acceptCashBoxCode(const std::filesystem::path& dataFolder, std::string_view code,
                       desk::Ui& ui);

// -- certificate numbering (frmconsesalvo) ------------------------------------------------------

inline constexpr std::string_view kPrimerPazSalvo = "PZ000001";
inline constexpr std::string_view kSinPrecioPazSalvo =
    "Debe Crear o Llenar El Concepto de Paz y Salvo (PAZSA) Con Su Respectivo Valor";
inline constexpr std::string_view kEditarPrecio = "Para Editar Este Valor Ir a Devodu/Conceptos";

struct CertificateNumbering {
    std::string presentacion;     // the current certificate number, "PZ" and six digits
    std::optional<double> price;  // the first `valor` of IPPAZSA; nothing: no price
    double intepaz = 1;
    std::string estapaz;
};

// Opening the screen: the pool gets "PZ000001" free when it is empty; the number shown is the
// highest one issued ("PZ000001" when none is). With a price it is written to `pazval` (row and
// the run's parameters); without one the caller says so and closes.
CertificateNumbering openCertificateNumbering(shell::Program& program);

// "Aceptar": `intepaz`, `pazsalvo` from characters 3 to 8 of `presentacion`, `estapaz` as
// typed. The number must be "PZ" and six digits: anything else is refused with a message naming
// "Presentación " and nothing is written (false).
bool saveCertificateNumbering(shell::Program& program, double intepaz,
                              std::string_view presentacion, std::string_view estapaz);

}  // namespace reg
