#pragma once
// The bar-code receipt sheet of a payment bill (`merlatcodigobarras`): the receipt rows of one
// property, with their assessed values and the owner and property data, written as the tables
// TmpFactura and IPFACTURA of the data folder, then handed to the console program's template
// "merlatbanco_ip" (shell/console_bridge.h), which draws the sheet as <account>.pdf; the run does
// not wait for it. The marker IPFACTURA.USO keeps one sheet at a time on the two tables: it is
// created before they are replaced and removed by the template once it has read them.

#include <chrono>
#include <string>
#include <string_view>

#include "receipts/receipt_data.h"

namespace shell {
class Program;
}

namespace receipts {

namespace barcode_text {
inline constexpr std::string_view Needs =
    "El recibo con código de barras necesita la cuenta y las fechas de emisión y vencimiento";
inline constexpr std::string_view Busy =
    "Otra estación está generando un recibo con código de barras; intente de nuevo";
}  // namespace barcode_text

// The marker and how long one may stand before it counts as left by a dead template.
inline constexpr std::string_view kSheetMarker = "IPFACTURA.USO";
inline constexpr std::chrono::seconds kStaleMarker{30};

enum class SheetRun {
    Started,     // the tables written and the console program started
    Refused,     // an input missing: the message shown, nothing written
    Busy,        // another sheet holds the tables: the message shown, nothing written
    NotStarted,  // the tables written, the console program could not start (reported)
};

// `crFacturaip` holds the receipt rows of the property (at least interes, ano, cas, impre,
// cuenta, descuen, neto, recib, incon2); the owner data are taken for the accounts between the
// program-wide `cuenta` and `cuenta2` (the account itself where they are empty); the receipt
// numbers start after the program-wide `g_consecutivo`. `emision` and `vence` are the dates as
// text of eight digits (yyyymmdd), leading blanks ignored. Throws xbase::Error when a table
// cannot be read or written (the marker is removed).
SheetRun merlatcodigobarras(shell::Program& program, const DataTable& crFacturaip,
                            std::string_view account, std::string_view emision,
                            std::string_view vence);

}  // namespace receipts
