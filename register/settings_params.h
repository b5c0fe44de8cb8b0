#pragma once
// The parameters kept in settings files and marker files of the data folder rather than in the
// parameter record: which of the system's own client receipt layouts the receipt-program name
// of ipnomfact.mem selects, and the print-preview marker ipreview.mem. The name only ever
// chooses among the layouts below; nothing the file names is started or run.

#include <filesystem>
#include <string>
#include <string_view>

namespace reg {

// The client receipt layout the payments screen prints with for the receipt-program name
// `g_nomfact` (compared trimmed and in upper case): a name beginning "RECIBOVIRALA" gives
// "recibovirala", "RECIBOCORVENA" "recibocorvena1", "RECIBOBRISAL" "recibobrisal1",
// "RECIBOQUEMBA" "reciboquemba1", "RECIBOTENDUY" "recibotenduy1", "RECIBOFISCAR"
// "recibofiscar"; "RECIBOTARMEL" and "RECIBOTARMEL1" name their own layouts. Empty for a blank
// name (the print options and a report layout print instead), for "RECIBOMERLAT" and for any
// other name.
std::string paymentReceiptLayout(std::string_view g_nomfact);

// The marker whose presence sends the payment receipt straight to the printer instead of the
// viewer.
inline constexpr std::string_view kPreviewMarker = "ipreview.mem";
bool printsWithoutPreview(const std::filesystem::path& dataFolder);
// Creates or removes the marker. Throws std::filesystem::filesystem_error when it cannot.
void setPrintsWithoutPreview(const std::filesystem::path& dataFolder, bool direct);

}  // namespace reg
