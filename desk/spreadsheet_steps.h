#pragma once
// The two shared operations by which report screens hand a result table to the user as a
// spreadsheet in the data folder: EXPORTA_XLS writes it (platform/table_export.h) and ABRE_EXCEL
// opens it in the spreadsheet program with the report's header texts, the header range
// coloured (colour index 6) and bold, and the columns fitted, leaving it open and unsaved.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "desk/ui.h"
#include "platform/spreadsheet_app.h"

namespace desk {

struct HeaderText {
    std::string column;  // "A", "B", … of row 1
    std::string text;
};

// Unguarded, any error of the steps goes up to the caller. Guarded, an error of steps 2 to 8
// ends them and shows the "Error Nº: … No se tiene instalado EXCEL" box (stop icon, title
// "Error", closing by itself after 30 seconds); the file stays in the data folder.
void ABRE_EXCEL(Ui& ui, platform::SpreadsheetApp& app, const std::filesystem::path& dataFolder,
                std::string_view baseName, std::vector<HeaderText> headers,
                std::string_view headerRange, bool guarded);

// The same over a workbook whose result continues on further sheets: steps 5 to 8 on each of
// `sheets`, in order.
void ABRE_EXCEL(Ui& ui, platform::SpreadsheetApp& app, const std::filesystem::path& dataFolder,
                std::string_view baseName, std::vector<HeaderText> headers,
                std::string_view headerRange, bool guarded, const std::vector<std::string>& sheets);

// The guarded failure text: both numbers right-aligned in ten characters.
std::string spreadsheetFailureText(int number, int line, std::string_view message);

}  // namespace desk
