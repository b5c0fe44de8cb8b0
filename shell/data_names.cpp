#include "shell/data_names.h"

#include <algorithm>
#include <system_error>

#include "platform/folders.h"
#include "xbase/codepage.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUserTables[] = {"IPPASSWO", "IPREGIST", "IPUSUARI"};

std::string stemOf(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    stem.erase(stem.find_last_not_of(' ') + 1);
    return xbase::upperText(stem);
}

}  // namespace

bool isPlainName(std::string_view name) {
    if (name.empty() || name.find_first_not_of('.') == std::string_view::npos) return false;
    if (name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    });
}

bool isUserTable(const fs::path& dataFolder, std::string_view typed) {
    std::string_view name = typed;
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // A path ends in the name that counts: "./IPPASSWO", "..\VIG15\ipregist.dbf".
    if (size_t slash = name.find_last_of("/\\:"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const std::string stem = stemOf(name);
    if (std::find(std::begin(kUserTables), std::end(kUserTables), stem) != std::end(kUserTables))
        return true;
    // Another name for the same file: a link planted in the folder.
    std::optional<fs::path> file = platform::findInFolder(dataFolder, name);
    if (!file && name.find('.') == std::string_view::npos)
        file = platform::findInFolder(dataFolder, std::string(name) + ".DBF");
    if (!file) return false;
    std::error_code ec;
    for (std::string_view table : kUserTables)
        for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
            auto protectedFile = platform::findInFolder(dataFolder, std::string(table) + ext);
            if (protectedFile && fs::equivalent(*file, *protectedFile, ec)) return true;
        }
    return false;
}

std::string userTableRefusal(std::string_view typed) {
    return "La tabla " + std::string(typed) +
           " es de usuarios y permisos: solo la abren el ingreso al sistema y Generalidades > "
           "\"Claves de Acceso\"";
}

std::optional<std::string> refusedStoredTable(const fs::path& dataFolder, std::string_view list,
                                              std::string_view name) {
    if (!isPlainName(name) || std::count(name.begin(), name.end(), '.') > 1)
        return "La tabla \"" + std::string(name) + "\" de " + std::string(list) +
               " no es el nombre de una tabla de la carpeta de datos; no se abre";
    if (isUserTable(dataFolder, name)) return userTableRefusal(name);
    return std::nullopt;
}

}  // namespace shell
