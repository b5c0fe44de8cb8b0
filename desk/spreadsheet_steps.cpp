#include "desk/spreadsheet_steps.h"

#include <algorithm>
#include <cstdio>

#include "platform/folders.h"
#include "platform/spreadsheet_file.h"

namespace desk {

std::string spreadsheetFailureText(int number, int line, std::string_view message) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Error Nº: %10d Linea: %10d", number, line);
    return std::string(buf) + " Mensaje: " + std::string(message) + "\nNo se tiene instalado EXCEL";
}

void ABRE_EXCEL(Ui& ui, platform::SpreadsheetApp& app, const std::filesystem::path& dataFolder,
                std::string_view baseName, std::vector<HeaderText> headers,
                std::string_view headerRange, bool guarded) {
    ABRE_EXCEL(ui, app, dataFolder, baseName, std::move(headers), headerRange, guarded,
               {std::string(baseName)});
}

void ABRE_EXCEL(Ui& ui, platform::SpreadsheetApp& app, const std::filesystem::path& dataFolder,
                std::string_view baseName, std::vector<HeaderText> headers,
                std::string_view headerRange, bool guarded,
                const std::vector<std::string>& sheets) {
    const std::string fileName = std::string(baseName) + ".XLS";
    // Step 1.
    ui.message({"Se generó el archivo tipo Excel en " + (dataFolder / fileName).string(),
                std::nullopt, Icon::Information, Buttons::Ok, Answer::Ok, 0});

    std::stable_sort(headers.begin(), headers.end(), [](const HeaderText& a, const HeaderText& b) {
        return platform::columnIndex(a.column) < platform::columnIndex(b.column);
    });
    const std::string range(headerRange);
    int line = 0;  // the step under way, reported as the failing line
    auto steps = [&] {
        line = 2;
        app.start();
        line = 3;
        app.setVisible(true);
        line = 4;
        app.openWorkbook(platform::resolveInFolder(dataFolder, fileName));
        for (const auto& sheet : sheets) {
            line = 5;
            app.selectSheet(sheet);
            line = 6;
            for (const auto& h : headers) app.setCellValue(h.column + "1", h.text);
            line = 7;
            app.setInteriorColorIndex(range, 6);
            app.setBold(range, true);
            line = 8;
            app.autoFitColumns();
        }
        line = 9;
        app.leaveOpen();
    };
    if (!guarded) {
        steps();
        return;
    }
    try {
        steps();
    } catch (const platform::SpreadsheetError& e) {
        ui.message({spreadsheetFailureText(e.number(), line, e.what()), std::string("Error"),
                    Icon::Stop, Buttons::Ok, Answer::Ok, 30000});
    } catch (const std::exception& e) {
        ui.message({spreadsheetFailureText(0, line, e.what()), std::string("Error"), Icon::Stop,
                    Buttons::Ok, Answer::Ok, 30000});
    }
}

}  // namespace desk
