#include "app/supervisor_code.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "payments/payment_session.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// A line from the terminal without echo.
std::string askHidden(const char* prompt) {
    std::fprintf(stderr, "%s", prompt);
    termios old{};
    const bool tty = ::isatty(0) && ::tcgetattr(0, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(0, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) ::tcsetattr(0, TCSAFLUSH, &old);
    std::fprintf(stderr, "\n");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

int setSupervisorCode(const fs::path& programFolder, std::string_view folder) {
    fs::path data;
    if (!folder.empty()) {
        data = fs::path(folder);
        if (data.is_relative()) data = programFolder / data;
    } else {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) &&
                (fs::exists(it->path() / "IPMAE.DBF") || fs::exists(it->path() / "ipmae.dbf")))
                found.push_back(it->path());
        if (found.size() != 1) {
            std::sort(found.begin(), found.end());
            std::string text = found.empty()
                                   ? "No hay carpetas de datos en " + programFolder.string()
                                   : "Indique la carpeta de datos:";
            for (const fs::path& f : found) text += " " + f.filename().string();
            std::fprintf(stderr, "%s\n", text.c_str());
            return 2;
        }
        data = found.front();
    }
    if (!fs::is_directory(data)) {
        std::fprintf(stderr, "No existe la carpeta de datos %s\n", data.string().c_str());
        return 1;
    }
    const std::string code =
        askHidden("Clave de supervisor (cuatro letras mayúsculas y cuatro dígitos): ");
    if (!payments::isOverrideCode(code)) {
        std::fprintf(stderr,
                     "La clave debe tener cuatro letras mayúsculas seguidas de cuatro dígitos.\n");
        return 1;
    }
    if (askHidden("Repita la clave: ") != code) {
        std::fprintf(stderr, "Las dos claves no coinciden; la clave no cambió.\n");
        return 1;
    }
    try {
        payments::setOverrideCode(data, code);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "No se pudo guardar la clave: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "Clave de supervisor guardada en %s\n", data.filename().string().c_str());
    return 0;
}

}  // namespace app
