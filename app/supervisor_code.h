#pragma once
// `impuesto_predial --clave-supervisor [CARPETA]`: sets the supervisor's override code of the
// payments screen in a data folder (the only one in the program folder when none is named). The
// code is asked twice on the terminal without echo: four upper-case letters and four digits. Only
// its hash is stored; the code itself is never written or shown.

#include <filesystem>
#include <string_view>

namespace app {

// The exit status: 0 when set.
int setSupervisorCode(const std::filesystem::path& programFolder, std::string_view folder);

}  // namespace app
