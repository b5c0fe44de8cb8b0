#pragma once
// The login window's logic (`frmacceso`): the checks of "Aceptar" in their order, the two
// failure counts with their end rules, the password change, the lock after the third password
// failure, the rights of the user who logs in and the record of the workstation.

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/menu_def.h"
#include "shell/users.h"
#include "xbase/expr/environment.h"

namespace shell {

class Program;

inline const std::string kLockedUser = "El Usuario esta Bloqueado. Consulte a Sistemas...";

// The workstation as the operating system names it: network name, " # ", user name.
struct Workstation {
    std::string identity;
    std::string network;  // the part before the "#", without blanks around it
};
Workstation currentWorkstation();
Workstation workstationOf(std::string_view identity);

// Adds `anodscto` (N 4) to IPPARAME when it lacks the field. False when the table could not be
// taken for exclusive use (the field is added at a later press).
bool ensureAnodscto(const std::filesystem::path& dataFolder);

// Writes the workstation's rows of IPREGIST and IPUSUARI. When either table is missing nothing
// is written and the user is told which table is missing and that "Reorganizar" creates it.
std::string missingTableText(std::string_view table);
void recordWorkstation(Program& program, const Workstation& ws, const NoticeFn& notice);

struct LoginInput {
    std::string name;
    std::string password;
    std::string newPassword;
    std::string repeat;
};

class LoginSession {
  public:
    enum class Result { Stay, LoggedIn, EndSystem };
    LoginSession(Program& program, Workstation ws, NoticeFn notice);

    // "Cambiar": the new-password boxes open, and a change is requested until the window closes.
    void requestChange() { changeRequested_ = true; }
    bool changeRequested() const { return changeRequested_; }

    Reply<Result> accept(const LoginInput& in);

    int nameFailures() const { return nameFailures_; }
    int passwordFailures() const { return passwordFailures_; }
    // After a login: who logged in and the rights to apply.
    const std::string& user() const { return user_; }
    const Rights& rights() const { return rights_; }

  private:
    Reply<Result> refuse(const std::string& text, Box focus);
    Program& program_;
    Workstation ws_;
    NoticeFn notice_;
    bool changeRequested_ = false;
    int nameFailures_ = 0;
    int passwordFailures_ = 0;
    std::string user_;
    Rights rights_{};
};

}  // namespace shell
