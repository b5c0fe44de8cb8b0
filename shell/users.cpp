#include "shell/users.h"

#include <algorithm>

#include "platform/folders.h"
#include "shell/password.h"
#include "shell/program.h"
#include "shell/table_set.h"
#include "shell/unexpected.h"
#include "templates/tables.h"
#include "xbase/context.h"
#include "xbase/error.h"

namespace shell {

using platform::findInFolder;
using platform::resolveInFolder;

namespace {

std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

namespace IPPASSWO = templates::IPPASSWO;

int field(xbase::Table& t, std::string_view name) {
    int f = t.fieldIndex(name);
    if (f < 0)
        throw xbase::Error(xbase::ErrorCode::Invalid,
                           "IPPASSWO no tiene el campo " + std::string(name));
    return f;
}

// The screen starts with no table of the run open; answers the data folder.
std::filesystem::path closeSharedTables(Program& program) {
    if (program.context) program.context->closeAll();
    return program.dataFolder();
}

}  // namespace

UserTable::UserTable(const std::filesystem::path& dataFolder, xbase::OpenMode mode) {
    xbase::LockPolicy policy;
    table_ = xbase::Table::open(resolveInFolder(dataFolder, "IPPASSWO.DBF"), mode, policy);
}

UserRow UserTable::row(uint32_t recno) {
    UserRow r;
    r.recno = recno;
    xbase::Table& t = *table_;
    r.name = rtrim(t.get(recno, field(t, IPPASSWO::nombreuser)).str());
    r.pass = rtrim(t.get(recno, field(t, IPPASSWO::pass)).str());
    xbase::Value lock = t.get(recno, field(t, IPPASSWO::lockuser));
    r.locked = lock.isLogical() && lock.logical();
    if (keepsFailures()) {
        xbase::Value f = t.get(recno, t.fieldIndex(IPPASSWO::fallos));
        r.failures = f.isNumeric() ? static_cast<int>(f.num()) : 0;
    }
    const auto& defs = rightDefs();
    for (size_t i = 0; i < defs.size(); ++i) {
        xbase::Value v = t.get(recno, field(t, defs[i].field));
        r.rights[i] = v.isLogical() && v.logical();
    }
    return r;
}

std::vector<UserRow> UserTable::users() {
    std::vector<UserRow> out;
    uint32_t n = table_->recordCount();
    for (uint32_t recno = 1; recno <= n; ++recno)
        if (!table_->isDeleted(recno)) out.push_back(row(recno));
    std::stable_sort(out.begin(), out.end(),
                     [](const UserRow& a, const UserRow& b) { return a.name < b.name; });
    return out;
}

std::optional<UserRow> UserTable::find(std::string_view name) {
    std::string wanted = trimText(name);
    for (UserRow& r : users())
        if (r.name == wanted) return r;
    return std::nullopt;
}

std::optional<UserRow> UserTable::at(uint32_t recno) {
    if (recno == 0 || recno > table_->recordCount() || table_->isDeleted(recno))
        return std::nullopt;
    return row(recno);
}

int UserTable::count() {
    return static_cast<int>(users().size());
}

uint32_t UserTable::add(std::string_view name, std::string_view password, xbase::Date today) {
    xbase::Table& t = *table_;
    std::vector<xbase::Value> values(static_cast<size_t>(t.fieldCount()));
    for (int f = 0; f < t.fieldCount(); ++f)
        if (t.fields()[static_cast<size_t>(f)].type == 'L') values[static_cast<size_t>(f)] = false;
    values[static_cast<size_t>(field(t, IPPASSWO::nombreuser))] = upperText(trimText(name));
    values[static_cast<size_t>(field(t, IPPASSWO::pass))] = hashPassword(password);
    values[static_cast<size_t>(field(t, IPPASSWO::fechapass))] = today;
    uint32_t recno = t.append(values);
    t.flush();  // on the disk at once, also while the rights screen holds the table
    return recno;
}

void UserTable::setRight(uint32_t recno, std::string_view name, bool value) {
    if (rightIndex(name) < 0)
        throw xbase::Error(xbase::ErrorCode::Invalid, "no es un permiso: " + std::string(name));
    table_->put(recno, field(*table_, name), value);
    table_->flush();
}

void UserTable::setLock(uint32_t recno, bool locked) {
    table_->put(recno, field(*table_, IPPASSWO::lockuser), locked);
    if (!locked && keepsFailures()) table_->put(recno, table_->fieldIndex(IPPASSWO::fallos), 0);
    table_->flush();
}

bool UserTable::keepsFailures() const {
    return table_->hasField(IPPASSWO::fallos);
}

void UserTable::setFailures(uint32_t recno, int failures) {
    if (!keepsFailures()) return;
    table_->put(recno, table_->fieldIndex(IPPASSWO::fallos), std::min(failures, 9));
    table_->flush();
}

bool ensureFailureCount(const std::filesystem::path& dataFolder) {
    return addMissingField(dataFolder, "IPPASSWO", xbase::makeField("FALLOS", 'N', 1));
}

std::string usersDamaged(std::string_view why) {
    return "La Tabla de Usuarios IPPASSWO está dañada y no se puede leer (" + std::string(why) +
           "). Consulte a Sistemas...";
}

std::string userTableTrouble(Program& program, const std::exception& error) {
    if (const auto* e = dynamic_cast<const xbase::Error*>(&error))
        if (e->code() == xbase::ErrorCode::InUse || e->code() == xbase::ErrorCode::Locked)
            return kUsersBusy;
    logLine(program, {"Tabla de usuarios", "IPPASSWO"}, error.what());
    return usersDamaged(error.what());
}

void UserTable::setPassword(uint32_t recno, std::string_view password, xbase::Date today) {
    table_->put(recno, field(*table_, IPPASSWO::pass), hashPassword(password));
    table_->put(recno, field(*table_, IPPASSWO::fechapass), today);
    table_->flush();
}

void UserTable::remove(uint32_t recno) {
    table_->setDeleted(recno, true);
    table_->flush();
}

AddUserForm::AddUserForm(Program& program, UserTable& users, bool firstUser)
    : AddUserForm(
          program, [&users] { return &users; }, firstUser) {}

AddUserForm::AddUserForm(Program& program, std::function<UserTable*()> users, bool firstUser)
    : program_(program), users_(std::move(users)), firstUser_(firstUser) {}

Reply<AddUserForm::Result> AddUserForm::accept(std::string_view name, std::string_view password,
                                               std::string_view repeat) {
    Ui& ui = program_.ui();
    UserTable* users = users_();
    if (!users) {
        // Another workstation's users-and-rights screen holds the table: try again later.
        ui.inform(kUsersBusy, kAtencion, Icon::Stop);
        return {Result::Stay, Box::Name};
    }
    std::string trimmed = upperText(trimText(name));
    auto nameFailure = [&](const std::string& text, bool clear) -> Reply<Result> {
        ui.inform(text, kAtencion, Icon::Stop);
        ++failures_;
        if (failures_ >= 3) return {Result::GaveUp, Box::None, clear};
        return {Result::Stay, Box::Name, clear};
    };
    if (trimmed.empty())
        return nameFailure(firstUser_ ? "Debe Ingresar una Nombre de Usuario..."
                                      : "Debe Ingresar un Nombre de Usuario...",
                           true);
    if (users->find(trimmed))
        return nameFailure(firstUser_
                               ? "El Usuario YA Existe en la Tabla de Usuarios del Sistema..."
                               : "El Usuario ya Existe en la Tabla de Usuarios del Sistema...",
                           false);
    failures_ = 0;
    if (trimText(password).empty()) {
        ui.inform("Debe Modificar la Contraseña...", kAtencion, Icon::Stop);
        return {Result::Stay, Box::Password};
    }
    if (upperText(password) != upperText(repeat)) {  // the boxes turn letters upper-case
        ui.inform("NO Coincide Nueva Contraseña con Repetir Contraseña ...", kAtencion, Icon::Stop);
        return {Result::Stay, Box::Password};
    }
    users->add(trimmed, password, program_.now().date);
    program_.set("G_nuevousuario", trimmed);
    if (!firstUser_) ui.inform("El usuario ha sido agregado...", kAtencion, Icon::Exclamation);
    return {Result::Added};
}

UsersScreen::UsersScreen(Program& program)
    : program_(program), users_(closeSharedTables(program), xbase::OpenMode::Exclusive) {
    first();
}

std::vector<std::string> UsersScreen::names() {
    std::vector<std::string> out;
    for (const UserRow& r : users_.users()) out.push_back(r.name);
    return out;
}

void UsersScreen::first() {
    auto all = users_.users();
    current_ = all.empty() ? std::nullopt : std::optional<UserRow>(all.front());
}

void UsersScreen::select(std::string_view name) {
    if (auto r = users_.find(name)) current_ = r;
}

void UsersScreen::reload() {
    if (current_) current_ = users_.at(current_->recno);
    followSession();
}

void UsersScreen::followSession() {
    // The rights the dispatcher checks are the ones stored now, also for the user logged in.
    if (!program_.loggedIn()) return;
    auto row = users_.find(program_.user);
    program_.setRights(row && !row->locked ? row->rights : Rights{});
}

void UsersScreen::setRight(std::string_view field, bool value) {
    if (!current_) return;
    users_.setRight(current_->recno, field, value);
    reload();
}

void UsersScreen::selectAll(std::string_view page, bool value) {
    if (!current_) return;
    for (const RightDef& d : rightDefs())
        if (d.page == page) users_.setRight(current_->recno, d.field, value);
    reload();
}

void UsersScreen::setLock(bool locked) {
    if (!current_) return;
    users_.setLock(current_->recno, locked);
    reload();
}

bool UsersScreen::deleteCurrent() {
    if (!current_) return false;
    if (!program_.ui().ask("¿Desea eliminar el usuario " + current_->name + "?", "¡ATENCION!"))
        return false;
    users_.remove(current_->recno);
    first();
    followSession();
    return true;
}

void UsersScreen::showAdded() {
    select(program_.text("G_nuevousuario"));
}

bool UsersScreen::keepsAdministrator() {
    auto all = users_.users();
    if (all.empty()) return true;
    int right = rightIndex("clavesacce");
    return std::any_of(all.begin(), all.end(), [&](const UserRow& u) {
        return !u.locked && u.rights[static_cast<size_t>(right)];
    });
}

UnlockResult unlockUser(const std::filesystem::path& programFolder, std::string_view name,
                        std::string_view folder) {
    namespace fs = std::filesystem;
    std::string wanted = upperText(trimText(name));
    if (wanted.empty())
        return {2, "Indique el usuario: impuesto_predial --desbloquear USUARIO [CARPETA]"};
    fs::path data;
    if (!folder.empty()) {
        data = fs::path(folder);
        if (data.is_relative()) data = programFolder / data;
    } else {
        std::vector<fs::path> found;
        std::error_code ec;
        for (fs::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && findInFolder(it->path(), "IPPASSWO.DBF"))
                found.push_back(it->path());
        if (found.size() != 1) {
            std::string text =
                found.empty()
                    ? "No hay carpetas de datos con tabla de usuarios en " + programFolder.string()
                    : "Indique la carpeta de datos:";
            std::sort(found.begin(), found.end());
            for (const fs::path& f : found) text += " " + f.filename().string();
            return {2, text};
        }
        data = found.front();
    }
    std::string where = data.filename().string();
    if (!findInFolder(data, "IPPASSWO.DBF"))
        return {1, "No existe la tabla de usuarios IPPASSWO en " + data.string()};
    try {
        UserTable users(data, xbase::OpenMode::Shared);
        auto user = users.find(wanted);
        if (!user) return {1, "El usuario " + wanted + " no existe en " + where};
        if (!user->locked)
            return {0, "El usuario " + wanted + " no estaba bloqueado en " + where +
                           "; no se cambió nada"};
        users.setLock(user->recno, false);
        return {0, "El usuario " + wanted + " quedó desbloqueado en " + where};
    } catch (const xbase::Error& e) {
        if (e.code() == xbase::ErrorCode::InUse || e.code() == xbase::ErrorCode::Locked)
            return {1, kUsersBusy};
        return {1, std::string("No se pudo desbloquear: ") + e.what()};
    }
}

}  // namespace shell
