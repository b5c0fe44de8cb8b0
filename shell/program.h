#pragma once
// The program-wide state of one run: the values every module shares, under the names the system
// gives them, in one case-insensitive map that stored expressions and layouts read by name;
// the bridge object; the run's working-table list; the procedure registries; the clock.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge.h"
#include "shell/menu_def.h"
#include "shell/parameters.h"
#include "shell/ui.h"
#include "xbase/expr/environment.h"
#include "xbase/value.h"

namespace xbase {
class TableContext;
}
namespace platform {
class Launcher;
}

namespace shell {

class Program {
  public:
    explicit Program(Ui& ui);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Ui& ui() { return *ui_; }
    void setUi(Ui& ui) { ui_ = &ui; }

    // Values by name, ignoring case.
    xbase::expr::Variables& vars() { return vars_; }
    void set(std::string_view name, xbase::Value v) { vars_.set(name, std::move(v)); }
    const xbase::Value* get(std::string_view name) const { return vars_.get(name); }
    // Typed reads; an undefined or differently typed value reads as empty text, 0 or false.
    std::string text(std::string_view name) const;
    double number(std::string_view name) const;
    bool logical(std::string_view name) const;
    xbase::Date date(std::string_view name) const;

    // The working year `g_periodo`, which the system keeps as text: the text trimmed, its value
    // (a number kept there is taken as it is; anything else reads as 0), and whether it is the
    // year `year` or the calendar year of the clock.
    std::string workingYearText() const;
    int workingYear() const;
    bool workingYearIs(int year) const;
    bool workingYearIsCalendarYear() const;

    // The installation's parameters as start-up read them and the parameter screens changed
    // them since: what business code reads. Setting them fills their program-wide values too.
    const ParameterRecord& parameters() const { return parameters_; }
    void setParameters(ParameterRecord parameters);

    // Declares every program-wide value of a run: those start-up sets and, false until a
    // screen sets them, those other modules own.
    void declare();

    // The folders as start-up fixes them: the program folder with its trailing separator, the
    // data folder without one, the data-folder name as on the command line.
    std::string nuvcamino() const { return text("nuvcamino"); }
    std::string g_camino() const { return text("g_camino"); }
    std::string g__camino() const { return text("g__camino"); }
    std::filesystem::path programFolder() const { return std::filesystem::path(nuvcamino()); }
    std::filesystem::path dataFolder() const { return std::filesystem::path(g_camino()); }
    // Sets the three from the program folder and the first argument.
    void setFolders(const std::filesystem::path& programFolder, const std::string& argument);

    // Shared procedures without side effects on files or programs, for stored expressions and
    // layouts; and the whole library, for modules and the command language.
    xbase::expr::ProcedureRegistry& procedures() { return procedures_; }
    xbase::expr::ProcedureRegistry& library() { return library_; }

    // The bridge object `g_oapp_com`.
    std::unique_ptr<Bridge> g_oapp_com;

    // The run's working-table names in the order handed out (`yz`; its size is `yzi`).
    std::vector<std::string> yz;

    // Starts outside programs (the console program).
    platform::Launcher* launcher = nullptr;
    // The console-bridge call a module's open screen prefers to the shared FORMATO_PY
    // (shell/console_bridge.h), returning whether the console program started; empty: the
    // shared one.
    std::function<bool(Program&, std::string_view script, std::string_view arguments, bool debug)>
        consoleBridge;
    // The open tables of the main window, for the procedures that close one.
    xbase::TableContext* context = nullptr;

    // Who works in this run, for the run log: the user logged in and the workstation identity.
    std::string user;
    std::string workstation;

    // The session: the user logged in and the rights every module start checks. Nobody is
    // logged in from the start and again from the moment a login window opens.
    bool loggedIn() const { return loggedIn_; }
    const Rights& rights() const { return rights_; }
    void logIn(std::string name, const Rights& rights);
    void logOut();
    // The users-and-rights screen changed the row of the user logged in.
    void setRights(const Rights& rights) { rights_ = rights; }

    xbase::expr::Clock clock;  // empty: the system clock
    xbase::expr::ClockReading now() const;

  private:
    bool loggedIn_ = false;
    Rights rights_{};
    Ui* ui_;
    ParameterRecord parameters_;
    xbase::expr::Variables vars_;
    xbase::expr::ProcedureRegistry procedures_;
    xbase::expr::ProcedureRegistry library_;
};

}  // namespace shell
