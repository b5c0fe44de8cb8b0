#pragma once
// The client receipt layouts printed as text for dot-matrix printers, run by name from the
// registry of client programs (receipts/client_programs.h) by the general receipt (billing
// mode) and the payments screen's print (payment mode, `estaenpagos`). Each writes one file in
// the data folder with the toolkit of receipts/text_receipt.h from the rows of
// `Establecimiento`; the Tarmel layouts also read their rates (IPDIAAC, IPINTEAN) and, in
// payment mode, the ledger's "CA" rows. The client's slogans, officials and tax identification
// come from <layout>.mem (shell::LayoutTexts).

#include <string>
#include <string_view>

#include "receipts/client_programs.h"

namespace receipts {

// The rates the Tarmel layouts read before writing: D2 and D3 the discounts of February and
// March, Dc and Ic the discount and interest of the month of `today`, Ia the interest of earlier
// years; Y the year of `today`.
struct TarmelRates {
    double d2 = 0, d3 = 0, dc = 0, ic = 0, ia = 0;
    int y = 0;
};
TarmelRates readTarmelRates(const std::filesystem::path& dataFolder, xbase::Date today);

// Adds the text layouts to the registry under their names.
void registerTextLayouts(ClientPrograms& programs);

// The end-of-run texts of the billing runs.
namespace layout_text {
inline constexpr std::string_view Done = "Las Facturas Fueron Generadas con Exito";
inline constexpr std::string_view Next = "El Siguiente consecutivo es : ";
inline constexpr std::string_view Last = "El Ultimo consecutivo es : ";
inline constexpr std::string_view LastCodpre = "La Ultima Cuenta_pre Impresa es : ";
}  // namespace layout_text

}  // namespace receipts
