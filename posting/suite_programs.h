#pragma once
// The suite's accounting programs MELSAK.EXE and KL.EXE, started from the program folder (the
// child's working folder) with a verb and its arguments as a list: no shell sees them, so the
// data-folder path and every argument reach the program unchanged. The month-open test of a
// posting.
//
// Which program: MELSAK.EXE when it is in the program folder, else KL.EXE, else none (names
// matched ignoring case). The debt exchange asks for KL.EXE alone.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/value.h"

namespace shell {
class Program;
}

namespace posting {

enum class ProgramChoice { MelsakThenKl, KlOnly };

// The transfer program of the program folder, or nothing.
std::optional<std::filesystem::path> findSuiteProgram(const std::filesystem::path& programFolder,
                                                      ProgramChoice choice);

struct SuiteRun {
    enum class Kind {
        NoProgram,  // neither program is in the program folder: nothing was started
        Started,    // started without waiting
        Done,       // waited for, ended with status 0
        Failed,     // could not start, crashed, or ended with a status other than 0
    };
    Kind kind = Kind::NoProgram;
    std::filesystem::path program;
    int exitCode = -1;
    std::string error;  // why it failed: the launcher's reason, or the program's standard error
    bool ranWell() const { return kind == Kind::Done || kind == Kind::Started; }
};

// Starts the program with `verb` and `arguments`; waits for its end when `wait`.
SuiteRun runSuiteProgram(shell::Program& program, const std::string& verb,
                         const std::vector<std::string>& arguments, bool wait,
                         ProgramChoice choice = ProgramChoice::MelsakThenKl);

// "IPINTRACON", the data folder (full path), mm; waited for.
SuiteRun IPINTRACON(shell::Program& program, std::string_view mm,
                    ProgramChoice choice = ProgramChoice::MelsakThenKl);
// "IPREVER", the data folder, mm, the voucher type and number as one word, the voucher date as
// dd/mm/yyyy; waited for, so that a reversal the program could not make is told to the user.
SuiteRun IPREVER(shell::Program& program, std::string_view mm, std::string_view tipoComp,
                 std::string_view comproba, xbase::Date fecha);
// The month whose accounting-lines file holds a line of the voucher (type and number), looked
// for through the file's voucher index, month `first` before the others; nothing when no month
// file of the data folder holds it (never handed over, or still staged).
std::optional<std::string> postedMonth(shell::Program& program, std::string_view tipoComp,
                                       std::string_view comproba, std::string_view first);
// "ALTF3", the data folder, the text file (full, or relative to the program folder); not
// waited for.
SuiteRun ALTF3(shell::Program& program, const std::filesystem::path& textFile);

// Month mm is open for posting when the suite's accounting-lines file of the month, by the
// flavour `g_versionnuv`, is in the data folder. `mm` is used as given (a one-digit month names
// no file).
bool monthOpen(shell::Program& program, std::string_view mm);
// The test with its refusal: "Mes " + mm + " inexistente o no está en línea." (stop icon, title
// "Impuesto Predial"). True when open.
bool checkMonthOpen(shell::Program& program, std::string_view mm);

// The date as dd/mm/yyyy, whatever the locale.
std::string dateText(xbase::Date d);

}  // namespace posting
