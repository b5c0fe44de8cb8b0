#pragma once
// The year-end closing and carry-over of balances, "Aceptar" of the screen frmejercicio
// (integration/ui/frmejercicio.h): the history copy IPHISTOR of the ledger, the document sums
// (ledger rows of concepts accounted at billing, per property account, tax year and bill
// number), INCONSISTENCIAS.XLS for documents below zero, and the rows of every open document
// carried, re-coded to the previous-year accounts and budget codes, into the next year's folder.
//
// The closed year's ledger is never touched. Every file is written beside its target and renamed
// in with the others of its folder at once: IPHISTOR (data and index) in the data folder; in the
// next year's folder, on a first closing every IP table and IP*.MEM settings file of the data
// folder with the carried rows as its ledger, on a repeated one the ledger with its own rows of
// the new year and the carried rows, each time with the closing's record CIERRE.MEM, which tells
// a repeated closing from a first one. A closing stopped before its renames runs again as the
// same path; after them it is complete.
//
// The closing takes for its exclusive use the data folder's ledger and every table it replaces;
// the other IP tables of the data folder are copied under a table lock. One held elsewhere stops
// it with a message naming table and folder. Messages other than the questions come at the end.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "integration/progress_windows.h"

namespace shell {
class Program;
}

namespace integration {

// The next year's folder of a data folder path (`g_camino`): blanks and a trailing separator
// dropped, its last two characters read as a number n and replaced by n + 1 (two digits below
// 10); the new fiscal year is 2000 + n + 1.
struct NextYear {
    std::filesystem::path folder;
    int year = 0;
};
NextYear nextYearOf(const std::string& camino);

// The closing's record in the next year's folder.
inline constexpr const char* kClosingRecord = "CIERRE.MEM";

class YearClosing {
  public:
    explicit YearClosing(shell::Program& program);

    enum class Outcome {
        NotConfirmed,    // No to the first question
        Refused,         // nothing written: a table in use, a new folder not closed by us...
        MissingFolder,   // the next year's folder is not there
        RepeatDeclined,  // No to the repeated-closing question
        RecodingFailed,  // the failure box shown; the new folder untouched
        Closed,          // first or repeated closing done
    };
    // The whole closing. The screen closes only on Closed.
    Outcome aceptar();

    std::chrono::milliseconds stepDelay = kProgressStep;
    // Test seam: called before each carried row is re-coded (its index among the carried rows).
    std::function<void(size_t)> beforeCarriedRow;

    // Seconds of the last closing by phase.
    struct Timings {
        double sums = 0, history = 0, ledger = 0, copies = 0, renames = 0, total = 0;
        size_t rows = 0, carried = 0, kept = 0;
    };
    Timings last;

  private:
    shell::Program& program_;
};

}  // namespace integration
