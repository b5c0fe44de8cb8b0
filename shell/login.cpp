#include "shell/login.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/folders.h"
#include "shell/password.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace shell {

using platform::findInFolder;
using platform::resolveInFolder;

namespace fs = std::filesystem;

Workstation workstationOf(std::string_view identity) {
    Workstation ws;
    ws.identity = std::string(identity);
    ws.network = trimText(identity.substr(0, identity.find('#')));
    return ws;
}

Workstation currentWorkstation() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string user;
    if (const passwd* pw = ::getpwuid(::getuid())) user = pw->pw_name;
    if (user.empty())
        if (const char* u = std::getenv("USER")) user = u;
    return workstationOf(std::string(host) + " # " + user);
}

bool ensureAnodscto(const fs::path& dataFolder) {
    return addMissingField(dataFolder, "IPPARAME", xbase::makeField("ANODSCTO", 'N', 4));
}

namespace {

std::string hhmmss(int32_t msec) {
    int s = msec / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60);
    return buf;
}

std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

}  // namespace

std::string missingTableText(std::string_view table) {
    return "No se registró la estación de trabajo: falta la tabla " + std::string(table) +
           " en la carpeta de datos. Procesos > \"Reorganizar\" la crea.";
}

void recordWorkstation(Program& program, const Workstation& ws, const NoticeFn& notice) {
    if (notice) notice("Cargando Bitacora de Usuarios...");
    if (!program.clock) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xbase::expr::ClockReading now = program.now();
    fs::path data = program.dataFolder();
    // An older data folder may lack the workstation tables: the login goes on without them.
    for (const char* table : {"IPREGIST", "IPUSUARI"})
        if (!findInFolder(data, std::string(table) + ".DBF")) {
            program.ui().inform(missingTableText(table), kAtencion, Icon::Exclamation);
            return;
        }

    auto regist = xbase::Table::open(resolveInFolder(data, "IPREGIST.DBF"));
    namespace R = templates::IPREGIST;
    int fecha = regist->fieldIndex(R::fecha), hora = regist->fieldIndex(R::hora),
        numero = regist->fieldIndex(R::numero), descripcio = regist->fieldIndex(R::descripcio),
        estado = regist->fieldIndex(R::estado);
    uint32_t found = 0;
    for (uint32_t r = 1; r <= regist->recordCount() && !found; ++r)
        if (!regist->isDeleted(r) && rtrim(regist->get(r, numero).str()) == ws.identity) found = r;
    if (!found) {
        std::vector<xbase::Value> row(static_cast<size_t>(regist->fieldCount()));
        row[static_cast<size_t>(fecha)] = now.date;
        row[static_cast<size_t>(hora)] = hhmmss(now.msec);
        row[static_cast<size_t>(numero)] = ws.identity;
        row[static_cast<size_t>(descripcio)] = ws.network;
        row[static_cast<size_t>(estado)] = "OnLine";
        regist->append(row);
    } else {
        regist->put(found, fecha, now.date);
        regist->put(found, hora, hhmmss(now.msec));
        regist->put(found, estado, "OnLine");
    }

    auto usuari = xbase::Table::open(resolveInFolder(data, "IPUSUARI.DBF"));
    int id = usuari->fieldIndex(templates::IPUSUARI::id);
    std::string network = upperText(ws.network);
    for (uint32_t r = 1; r <= usuari->recordCount(); ++r)
        if (!usuari->isDeleted(r) && rtrim(usuari->get(r, id).str()) == network) return;
    if (notice) {
        notice("Usuario No registrado...");
        notice("Registrando Usuario...");
    }
    std::vector<xbase::Value> row(static_cast<size_t>(usuari->fieldCount()));
    row[static_cast<size_t>(id)] = network;
    usuari->append(row);
}

LoginSession::LoginSession(Program& program, Workstation ws, NoticeFn notice)
    : program_(program), ws_(std::move(ws)), notice_(std::move(notice)) {}

Reply<LoginSession::Result> LoginSession::refuse(const std::string& text, Box focus) {
    program_.ui().inform(text, kAtencion, Icon::Stop);
    return {Result::Stay, focus};
}

namespace {

// A hash of a password nobody knows, so that a name the table does not hold costs the same time
// as a wrong password and the answer's delay does not tell which names exist.
const std::string& unknownUserHash() {
    static const std::string hash = hashPassword("-");
    return hash;
}

}  // namespace

Reply<LoginSession::Result> LoginSession::accept(const LoginInput& in) {
    Ui& ui = program_.ui();
    ensureAnodscto(program_.dataFolder());
    ensureFailureCount(program_.dataFolder());

    auto nameFailure = [&](const std::string& text) -> Reply<Result> {
        ui.inform(text, kAtencion, Icon::Stop);
        if (++nameFailures_ >= 3) return {Result::EndSystem, Box::Name, true};
        return {Result::Stay, Box::Name, true};
    };
    std::string name = upperText(trimText(in.name));
    if (name.empty()) return nameFailure("Debe Ingresar un Nombre de Usuario...");

    std::optional<UserTable> users;
    std::optional<UserRow> user;
    try {
        users.emplace(program_.dataFolder(), xbase::OpenMode::Shared);
        user = users->find(name);
    } catch (const std::exception& e) {
        // Held by the users-and-rights screen of some workstation, or damaged: nothing is
        // counted.
        return refuse(userTableTrouble(program_, e), Box::Name);
    }
    if (!user) {
        passwordMatches(in.password, unknownUserHash());
        return nameFailure("El Usuario NO Existe en la Tabla de Usuarios del Sistema...");
    }
    nameFailures_ = 0;

    if (user->locked) {
        ui.inform(kLockedUser, kAtencion, Icon::Stop);
        return {Result::Stay, Box::Name, true};
    }
    if (changeRequested_) {
        if (upperText(in.newPassword) != upperText(in.repeat))
            return refuse("NO Coincide Nueva Contraseña con Repetir Contraseña ...",
                          Box::NewPassword);
        if (normalisePassword(in.newPassword) == normalisePassword(in.password))
            return refuse("Debe Especificar una Contraseña Diferente a la Anterior ...",
                          Box::NewPassword);
        // An empty new password would leave a user who can never log in again.
        if (trimText(in.newPassword).empty())
            return refuse("Debe Modificar la Contraseña...", Box::NewPassword);
    }
    // The window counts every wrong password it sees; the user's row counts that user's wrong
    // passwords in a row across windows and runs, until a login succeeds.
    auto passwordFailure = [&](const std::string& text) -> Reply<Result> {
        ui.inform(text, kAtencion, Icon::Stop);
        const int inRow = user->failures + 1;
        users->setFailures(user->recno, inRow);
        if (++passwordFailures_ >= 3 || (users->keepsFailures() && inRow >= 3)) {
            users->setLock(user->recno, true);
            // The user learns of the lock before the run ends.
            ui.inform(kLockedUser, kAtencion, Icon::Stop);
            return {Result::EndSystem, Box::Password};
        }
        return {Result::Stay, Box::Password};
    };
    if (trimText(in.password).empty()) return passwordFailure("Debe Ingresar una Contraseña...");
    if (!passwordMatches(in.password, user->pass)) return passwordFailure("Contraseña Erronea...");

    if (user->failures != 0) users->setFailures(user->recno, 0);
    if (changeRequested_) {
        users->setPassword(user->recno, in.newPassword, program_.now().date);
        ui.inform("La Contraseña ha sido Modificada...", kAtencion, Icon::Exclamation);
    }
    user_ = user->name;
    rights_ = user->rights;
    users.reset();
    recordWorkstation(program_, ws_, notice_);
    return {Result::LoggedIn};
}

}  // namespace shell
