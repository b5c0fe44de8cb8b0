/*
 * Maps a receipt-program name to a fixed layout name, and keeps a yes/no preview setting as the
 * presence of a marker file, whose content is neither read nor written.
 */
#include "register/settings_params.h"

#include <fstream>

#include "classlib/targets.h"
#include "platform/folders.h"
#include "xbase/codepage.h"

namespace reg {

std::string paymentReceiptLayout(std::string_view g_nomfact) {
    const std::string name = xbase::upperText(classlib::trimmed(g_nomfact));
    // These two need the whole name, unlike the table: "RECIBOTARMEL2" gets no layout, while
    // "recibofiscar9" matches by its beginning and gives "recibofiscar".
    if (name == "RECIBOTARMEL") return "recibotarmel";
    if (name == "RECIBOTARMEL1") return "recibotarmel1";
    static const std::pair<std::string_view, std::string_view> byBeginning[] = {
        {"RECIBOVIRALA", "recibovirala"},  {"RECIBOCORVENA", "recibocorvena1"},
        {"RECIBOBRISAL", "recibobrisal1"}, {"RECIBOQUEMBA", "reciboquemba1"},
        {"RECIBOTENDUY", "recibotenduy1"}, {"RECIBOFISCAR", "recibofiscar"},
    };
    for (const auto& [beginning, layout] : byBeginning)
        if (name.starts_with(beginning)) return std::string(layout);
    return {};
}

bool printsWithoutPreview(const std::filesystem::path& dataFolder) {
    return platform::findInFolder(dataFolder, std::string(kPreviewMarker)).has_value();
}

void setPrintsWithoutPreview(const std::filesystem::path& dataFolder, bool direct) {
    const auto found = platform::findInFolder(dataFolder, std::string(kPreviewMarker));
    // Past this test a change is needed, so with direct false, found holds a path and the
    // dereference at the end is valid.
    if (direct == found.has_value()) return;
    if (direct) {
        std::ofstream marker(dataFolder / kPreviewMarker);
        if (!marker)
            throw std::filesystem::filesystem_error("no se pudo crear", dataFolder / kPreviewMarker,
                                                    std::make_error_code(std::errc::io_error));
        return;
    }
    std::filesystem::remove(*found);
}

}  // namespace reg
