#include "shell/unexpected.h"

#include <cstdio>
#include <exception>
#include <fstream>

#include "shell/program.h"
#include "xbase/error.h"

namespace shell {

std::string unexpectedText(const Operation& op, std::string_view message, std::string_view remedy) {
    std::string text = "Se produjo un error inesperado.\nOperación: " + op.name;
    if (!op.object.empty()) text += "\nTabla o archivo: " + op.object;
    text += "\nMensaje: " + std::string(message);
    if (!remedy.empty()) text += "\n\n" + std::string(remedy);
    text += "\n\nLa operación se interrumpió; puede continuar trabajando.";
    return text;
}

std::string remedyFor(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const xbase::Error& e) {
        switch (e.code()) {
            case xbase::ErrorCode::DamagedIndex:
                return "El archivo de índices de la tabla está dañado; los datos están completos. "
                       "Ejecute Procesos > \"Reindexar\" para construirlo de nuevo.";
            case xbase::ErrorCode::BadFormat:
                return "La tabla está dañada o no es una tabla que el sistema pueda leer. Haga "
                       "una copia de la carpeta de datos y consulte a Sistemas antes de seguir "
                       "trabajando con ella.";
            default:
                return {};
        }
    } catch (...) {
        return {};
    }
}

namespace {

void appendToLog(Program& program, const Operation& op, std::string_view message) {
    if (program.g_camino().empty()) return;
    xbase::expr::ClockReading now = program.now();
    char stamp[32];
    int s = now.msec / 1000;
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d", now.date.day(),
                  now.date.month(), now.date.year(), s / 3600 % 24, s / 60 % 60, s % 60);
    std::string what = op.name;
    if (!op.object.empty()) what += " (" + op.object + ")";
    std::string line = std::string(stamp) + " | " + program.user + " | " + program.workstation +
                       " | " + what + " | " + std::string(message);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::ofstream log(program.dataFolder() / kRunLog, std::ios::app | std::ios::binary);
    log << line << "\r\n";
}

}  // namespace

void logLine(Program& program, const Operation& op, std::string_view message) {
    try {
        appendToLog(program, op, message);
    } catch (...) {
    }
}

void reportUnexpected(Program& program, const Operation& op, std::string_view message,
                      std::exception_ptr error) {
    try {
        appendToLog(program, op, message);
    } catch (...) {
        // A log that cannot be written never hides the error from the user.
    }
    try {
        program.ui().inform(unexpectedText(op, message, remedyFor(error)), "Error", Icon::Stop);
    } catch (...) {
    }
}

bool guarded(Program& program, const Operation& op, const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        reportUnexpected(program, op, e.what(), std::current_exception());
    } catch (...) {
        reportUnexpected(program, op, "error desconocido");
    }
    return false;
}

}  // namespace shell
