#pragma once
// The recoding of the ledger's accounts and budget codes from the liquidation lines, as data: a
// table of steps, each naming the line's field that decides it (set or not set, its value
// trimmed; empty is not set), the rows of the line's concept it touches (by tax year against the
// working year Y and by `tipo_comp`), the ledger fields it writes and the line's field whose value
// they take; progress rows between the steps show TERMO with their text and the concept code.
// Rows of another `tipo_comp` than a step names are not touched by it.
//
// The lines of IPMLQPRV are taken in table order; every step of a line, in order, on the rows of
// its concept. A recoding runs over a live table as one transaction (`runOver`), or on each row of
// a table being written (`applyTo`, the year-end closing's carried rows).
//
// `kPreviousYearRecoding` is ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR, run by the year-end
// closing (year_closing.h) and from the special-process console.

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desk/ui.h"
#include "integration/progress_windows.h"
#include "xbase/table.h"

namespace shell {
class Program;
}

namespace integration {

enum class TaxYears { All, BeforeY, UpToY, EqualY };

struct RecodeStep {
    // A progress row when not empty: TERMO with this text followed by the concept code.
    std::string_view progress;
    std::string_view lineField;  // the line's field that decides the step
    bool whenSet = true;         // the step applies when that field is set (false: not set)
    TaxYears years = TaxYears::All;
    std::string_view tipoComp;  // empty: every row of the concept
    std::vector<std::string_view> written;
    std::string_view source;  // the line's field whose value is written
};

// The previous-year recoding: receivable account and budget codes of earlier years, the pairs
// prco/prdo crossed on payment rows ("IN") and straight on accounting notes ("NC"), and the
// interest codes.
extern const std::vector<RecodeStep> kPreviousYearRecoding;

// One liquidation line, its values trimmed.
struct RecodeLine {
    std::string renglon;  // as the line shows it, for the failure box
    std::string codcon;
    std::vector<std::pair<std::string, std::string>> values;  // field (lower case), value
    const std::string& value(std::string_view field) const;
};

// The lines of IPMLQPRV of `dataFolder`, visible rows in table order.
std::vector<RecodeLine> readRecodeLines(const std::filesystem::path& dataFolder);

class Recoder {
  public:
    // The rules compiled for `lines` against the fields of `layout` (the ledger written or read);
    // a written field the table lacks is left out; Y the working year.
    Recoder(std::span<const RecodeStep> steps, std::vector<RecodeLine> lines,
            const xbase::Table& layout, int Y);

    // Every line's steps on one raw record of a table laid out as `layout`; true when a byte
    // changed.
    bool applyTo(xbase::Table& layout, char* record) const;
    // Line `l`'s steps on one raw record.
    bool applyLine(size_t l, xbase::Table& layout, char* record) const;

    const std::vector<RecodeLine>& lines() const { return lines_; }
    // The progress texts of line `l`, in order (each followed by the concept code).
    std::vector<std::string> progressTexts(size_t l) const;
    // The fields line `l` may write, by position in the layout.
    const std::vector<int>& writtenFields() const { return writtenFields_; }
    // Whether a row of the layout belongs to line `l`'s concept.
    bool rowOfLine(size_t l, const xbase::Table& layout, const char* record) const;

  private:
    struct Compiled {
        TaxYears years;
        std::string tipoComp;
        std::vector<int> fields;
        std::string value;
    };
    struct Line {
        std::vector<Compiled> rules;
        std::vector<std::string> progress;
    };
    std::vector<RecodeLine> lines_;
    std::vector<Line> compiled_;
    std::vector<int> writtenFields_;
    int Y_;
    int codcon_, prdopago_, tipoComp_;
};

// A recoding over a table of the data folder, in one transaction, with its progress windows and
// its failure box.
class Recoding {
  public:
    Recoding(shell::Program& program, std::span<const RecodeStep> steps);

    // Over `table` (open shared or exclusive): every line in order, TERMO after each of its
    // progress rows. All or nothing: on a failure the table is as it was and the failure box has
    // been shown (naming the line being done); false then.
    bool runOver(xbase::Table& table);

    std::chrono::milliseconds stepDelay = kProgressStep;
    // The n of the progress windows: the tables the caller has open.
    int tablesOpen = 2;
    // Test seam: called before each row of a line is written (line index, record number).
    std::function<void(size_t line, uint32_t recno)> beforeRow;

  private:
    shell::Program& program_;
    std::span<const RecodeStep> steps_;
};

// ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR: the previous-year recoding over the data folder's
// ledger; it reports its own failure and tells its caller nothing.
void ACTUALIZAR_PRESUPUESTO_VIGENCIA_ANTERIOR(shell::Program& program,
                                              std::chrono::milliseconds stepDelay = kProgressStep);

}  // namespace integration
