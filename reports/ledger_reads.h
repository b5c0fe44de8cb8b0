#pragma once
// What the ledger reports share: the register by account, the concept codes in table order, the
// writing of a result to the data folder (continued on further sheets when it passes one, with
// a notice saying so) and the spreadsheet steps after it. Every read leaves rows marked deleted
// out, so a reversed bill or payment is in no report.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "desk/spreadsheet_steps.h"
#include "platform/report.h"
#include "platform/spreadsheet_app.h"
#include "platform/table_export.h"
#include "xbase/value.h"

namespace shell {
class Program;
}

namespace reports {

using platform::ReportRows;
using Row = std::vector<xbase::Value>;

// One property of IPMAE as the reports show it; texts without their padding.
struct Owner {
    std::string codpre, cuentapre, apellidos, nombres, direccion, nombrePre;
    xbase::Value numeroIde;
    bool activo = false;
    // The trimmed `apellidos`, a blank and the trimmed `nombres`.
    std::string nombreCompleto() const;
};

// The register by account; of two rows with one account the first in the table stands.
std::unordered_map<std::string, Owner> registerByAccount(const std::filesystem::path& dataFolder);
// Whether a property has exactly `codpre` (compared without the padding).
bool propertyExists(const std::filesystem::path& dataFolder, std::string_view codpre);

// The codes of IPCONCEP, trimmed and upper-cased, in table order, each once.
std::vector<std::string> conceptCodes(const std::filesystem::path& dataFolder);

// The column `name` of a result (ignoring case); -1 when missing.
int columnOf(const ReportRows& rows, std::string_view name);

// Where a report's spreadsheet program comes from: the desktop's, or a test's recorder.
using SpreadsheetFactory = std::function<std::unique_ptr<platform::SpreadsheetApp>()>;
SpreadsheetFactory desktopSpreadsheet();

// EXPORTA_XLS of a result under `baseName`; past one sheet the notice "El informe tiene N
// filas; se escribió en M hojas de Excel 5.0" (information icon) follows.
platform::Exported exportResult(shell::Program& program, const ReportRows& rows,
                                std::string_view baseName, platform::XlsFormat format);
// The same under a name the user typed (a path only, never a command).
platform::Exported exportResultTo(shell::Program& program, const ReportRows& rows,
                                  std::string_view typedName, platform::XlsFormat format);
// ABRE_EXCEL over what exportResult wrote: the steps on each of its sheets.
void openResult(shell::Program& program, platform::SpreadsheetApp& app,
                const platform::Exported& written, std::string_view baseName,
                std::vector<desk::HeaderText> headers, std::string_view headerRange, bool guarded);

// A text without the blanks around it, and upper-cased.
std::string stripped(std::string_view s);
std::string upper(std::string s);

// Amounts as the ledger keeps them: two decimals, rounded half away from zero.
double cents(double v);

}  // namespace reports
