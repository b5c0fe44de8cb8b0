#include "desk/spreadsheet_steps.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>

#include "desk/scripted_ui.h"
#include "platform/folders.h"
#include "platform/spreadsheet_file.h"

namespace fs = std::filesystem;
using namespace desk;
using xbase::Value;

namespace {

const std::vector<HeaderText> kHeaders = {
    {"B", "Propietario"}, {"A", "Código Predio"}, {"J", "TOTAL"}};

class SpreadsheetSteps : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    fs::path data() const { return dir.path().toStdString(); }
    fs::path writeExport() {
        platform::Sheet s;
        s.rows = {{Value("CODPRE"), Value("NOMBRE"), Value("SALDO")},
                  {Value("0101"), Value("PEÑA"), Value(1500.0)}};
        const fs::path f = data() / "SALDOSRENTAS.XLS";
        platform::writeXls(f, s, platform::XlsFormat::Excel2);
        return f;
    }
    std::string run(const std::string& command) {
        std::string out;
        FILE* p = popen(command.c_str(), "r");
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
        return out;
    }
};

}  // namespace

TEST_F(SpreadsheetSteps, RunInOrderWithHeaderTextsInColumnOrderAndNothingSaved) {
    writeExport();
    ScriptedUi ui;
    platform::RecordingSpreadsheet app;
    ABRE_EXCEL(ui, app, data(), "SALDOSRENTAS", kHeaders, "A1:J1", true);

    const auto& m = ui.lastMessage();
    EXPECT_EQ(m.text,
              "Se generó el archivo tipo Excel en " + (data() / "SALDOSRENTAS.XLS").string());
    EXPECT_EQ(m.icon, Icon::Information);
    EXPECT_FALSE(m.title.has_value());
    EXPECT_EQ(m.buttons, Buttons::Ok);
    EXPECT_EQ(app.steps,
              (std::vector<std::string>{
                  "start", "visible true", "open " + (data() / "SALDOSRENTAS.XLS").string(),
                  "sheet SALDOSRENTAS", "value A1 Código Predio", "value B1 Propietario",
                  "value J1 TOTAL", "color A1:J1 6", "bold A1:J1 true", "autofit", "leave"}));
}

TEST_F(SpreadsheetSteps, GuardedFailureShowsTheTimedStopBoxAndKeepsTheFile) {
    const fs::path file = writeExport();
    const std::string before = platform::readFile(file);
    struct Case {
        const char* failAt;
        int line;
    };
    for (const Case& c : {Case{"start", 2}, {"open", 4}, {"sheet", 5}, {"bold", 7}}) {
        ScriptedUi ui;
        platform::RecordingSpreadsheet app;
        app.failAt = c.failAt;
        app.failNumber = 1429;
        app.failMessage = "No se encontró el libro";
        ABRE_EXCEL(ui, app, data(), "SALDOSRENTAS", kHeaders, "A1:J1", true);
        const auto msgs = ui.messages();
        ASSERT_EQ(msgs.size(), 2u) << c.failAt;
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      "Error Nº: %10d Linea: %10d Mensaje: No se encontró el libro\n"
                      "No se tiene instalado EXCEL",
                      1429, c.line);
        EXPECT_EQ(msgs[1].text, expected);
        EXPECT_EQ(msgs[1].icon, Icon::Stop);
        EXPECT_EQ(msgs[1].title, "Error");
        EXPECT_EQ(msgs[1].timeoutMs, 30000);
        EXPECT_EQ(app.steps.back().substr(0, std::string(c.failAt).size()), c.failAt);
        EXPECT_EQ(platform::readFile(file), before);
    }
    EXPECT_EQ(spreadsheetFailureText(7, 12, "x"),
              "Error Nº:          7 Linea:         12 Mensaje: x\nNo se tiene instalado EXCEL");
}

TEST_F(SpreadsheetSteps, UnguardedFailureGoesToTheCaller) {
    writeExport();
    ScriptedUi ui;
    platform::RecordingSpreadsheet app;
    app.failAt = "start";
    EXPECT_THROW(ABRE_EXCEL(ui, app, data(), "SALDOSRENTAS", kHeaders, "A1:J1", false),
                 platform::SpreadsheetError);
    EXPECT_EQ(ui.messages().size(), 1u);
}

TEST_F(SpreadsheetSteps, DesktopProgramGetsAFormattedCopyAndTheFileKeepsItsColumnNames) {
    const fs::path file = writeExport();
    const std::string before = platform::readFile(file);
    ScriptedUi ui;
    platform::RecordingLauncher launcher;
    platform::DesktopSpreadsheet app(launcher, "/usr/bin/libreoffice");
    ABRE_EXCEL(ui, app, data(), "saldosrentas", kHeaders, "A1:J1", true);
    ASSERT_EQ(ui.messages().size(), 1u) << ui.lastMessage().text;

    ASSERT_EQ(launcher.requests.size(), 1u);
    const auto& r = launcher.requests[0];
    EXPECT_FALSE(r.wait);
    EXPECT_EQ(r.arguments.front(), "--calc");
    const fs::path copy = r.arguments.back();
    EXPECT_EQ(copy, app.shownCopy());
    EXPECT_EQ(copy.filename(), "SALDOSRENTAS.XLS");
    EXPECT_NE(copy.parent_path(), data());
    EXPECT_EQ(platform::readFile(file), before);

    const fs::path py = data() / "look.py";
    FILE* f = fopen(py.c_str(), "w");
    fputs(
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "s = b.sheet_by_index(0)\n"
        "print(b.sheet_names()[0], s.nrows, s.ncols)\n"
        "print('|'.join(str(s.cell_value(0, c)) for c in range(s.ncols)))\n"
        "xf = b.xf_list[s.cell_xf_index(0, 9)]\n"
        "print(b.colour_map[xf.background.pattern_colour_index], b.font_list[xf.font_index].bold)\n"
        "print(s.cell_value(1, 1), s.cell_value(1, 2))\n",
        f);
    fclose(f);
    EXPECT_EQ(
        run(std::string(IP_DEBIAN_PYTHON) + " " + py.string() + " " + copy.string() + " 2>&1"),
        "SALDOSRENTAS 2 10\n"
        "Código Predio|Propietario|SALDO|||||||TOTAL\n"
        "(255, 255, 0) 1\n"
        "PEÑA 1500.0\n");
    fs::remove_all(copy.parent_path());
}

TEST_F(SpreadsheetSteps, DesktopProgramMissingWorkbookIsAGuardedError) {
    ScriptedUi ui;
    platform::RecordingLauncher launcher;
    platform::DesktopSpreadsheet app(launcher, "/usr/bin/libreoffice");
    ABRE_EXCEL(ui, app, data(), "NOEXISTE", {}, "A1:B1", true);
    EXPECT_NE(ui.lastMessage().text.find("Linea:          4 Mensaje: No se pudo abrir"),
              std::string::npos)
        << ui.lastMessage().text;
    EXPECT_TRUE(launcher.requests.empty());
}
