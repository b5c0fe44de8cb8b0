#pragma once
// The user table IPPASSWO and the logic of the screens that change it: the add-user dialog
// `frmagregar`, the first-user form `frmagregar2` and the users-and-rights screen
// `frmaccesomod`. Widgets call these and show what they answer.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/menu_def.h"
#include "shell/ui.h"
#include "xbase/table.h"
#include "xbase/value.h"

namespace shell {

class Program;

// A transient notice that does not wait.
using NoticeFn = std::function<void(std::string_view)>;

inline const std::string kAtencion = "Atención...";

struct UserRow {
    uint32_t recno = 0;
    std::string name;  // trailing blanks removed
    std::string pass;  // trailing blanks removed
    bool locked = false;
    int failures = 0;  // wrong passwords in a row since the last login
    Rights rights{};
};

class UserTable {
  public:
    // Opens IPPASSWO of the data folder. Exclusive use fails (xbase::Error InUse) while any
    // other handle has it open, and shared use fails while someone holds it exclusively.
    UserTable(const std::filesystem::path& dataFolder, xbase::OpenMode mode);

    std::vector<UserRow> users();                        // the visible rows in name order
    std::optional<UserRow> find(std::string_view name);  // exactly the trimmed name
    std::optional<UserRow> at(uint32_t recno);
    int count();

    uint32_t add(std::string_view name, std::string_view password, xbase::Date today);
    void setRight(uint32_t recno, std::string_view field, bool value);
    // Unlocking also clears the count of wrong passwords.
    void setLock(uint32_t recno, bool locked);
    // The count of wrong passwords kept in the row; false when the table lacks the field.
    bool keepsFailures() const;
    void setFailures(uint32_t recno, int failures);
    void setPassword(uint32_t recno, std::string_view password, xbase::Date today);
    void remove(uint32_t recno);

    xbase::Table& table() { return *table_; }

  private:
    UserRow row(uint32_t recno);
    std::unique_ptr<xbase::Table> table_;
};

// The box a refusal sends the focus to.
enum class Box { None, Name, Password, NewPassword, Repeat };

// What pressing "Aceptar" answered. `clearName`: the name box is emptied.
template <class Result>
struct Reply {
    Result result;
    Box focus = Box::None;
    bool clearName = false;
};

// The add-user dialog and, with `firstUser`, the first-user form: the same checks in the same
// order, two wordings apart; the first-user form adds silently and its third name failure ends
// the system, the dialog's closes the dialog only.
class AddUserForm {
  public:
    enum class Result { Stay, Added, GaveUp };
    AddUserForm(Program& program, UserTable& users, bool firstUser);
    // The first-user form: the table is asked for at each press, null while another
    // workstation holds it (the form says so and stays open).
    AddUserForm(Program& program, std::function<UserTable*()> users, bool firstUser);

    Reply<Result> accept(std::string_view name, std::string_view password, std::string_view repeat);
    int failures() const { return failures_; }

  private:
    Program& program_;
    std::function<UserTable*()> users_;
    bool firstUser_;
    int failures_ = 0;
};

// The users-and-rights screen, holding IPPASSWO exclusively while it lives. Construction closes
// every table of the shared context and throws xbase::Error when the table cannot be taken.
class UsersScreen {
  public:
    explicit UsersScreen(Program& program);

    UserTable& table() { return users_; }
    std::vector<std::string> names();
    const std::optional<UserRow>& current() const { return current_; }
    void select(std::string_view name);
    void first();
    void setRight(std::string_view field, bool value);
    // "Seleccionar todos" of a page ("Devodu", "Movimientos", "Procesos").
    void selectAll(std::string_view page, bool value);
    void setLock(bool locked);
    // "Eliminar Usuario": asks, and on Yes marks the row deleted and shows the first user left.
    bool deleteCurrent();
    // After the add-user dialog added someone: show that user.
    void showAdded();
    // Whether some unlocked user keeps "Claves de acceso" (or no user is left, so the next
    // start asks for a first user): the screen closes only then.
    bool keepsAdministrator();

  private:
    void reload();
    void followSession();
    Program& program_;
    UserTable users_;
    std::optional<UserRow> current_;
};

// `impuesto_predial --desbloquear USUARIO [CARPETA]`: clears the lock of one user in a data
// folder of the program folder (the only one holding a user table when none is named) and says
// what it did; nothing else of the account changes. Status 0 when the user is unlocked now.
struct UnlockResult {
    int status = 0;
    std::string text;
};
UnlockResult unlockUser(const std::filesystem::path& programFolder, std::string_view name,
                        std::string_view folder = {});

// Adds the count of wrong passwords (`fallos`) to a user table that lacks it. False when the
// table could not be taken for exclusive use now (a later login adds it).
bool ensureFailureCount(const std::filesystem::path& dataFolder);

// What to tell the user when the user table could not be opened: held by another workstation,
// or damaged (then a line goes to the run log too).
std::string userTableTrouble(Program& program, const std::exception& error);

// The refusal to close the users-and-rights screen while nobody could reopen it.
inline const std::string kNoAdministrator =
    "Ningún usuario desbloqueado tiene el permiso \"Claves de acceso\". Márquelo al menos a "
    "un usuario antes de salir...";

// The message when the user table cannot be read.
std::string usersDamaged(std::string_view why);

// The message when the user table is held elsewhere.
inline const std::string kUsersBusy =
    "La Tabla de Usuarios esta en uso en otra estación, intente mas tarde...";

}  // namespace shell
