#pragma once
// The desktop's spreadsheet program as the report steps drive it: start it, make it visible,
// open a workbook, select a sheet, write header cells, colour and bold a range, fit the columns,
// and leave the workbook open and unsaved for the user. Every step throws SpreadsheetError on
// failure. DesktopSpreadsheet is the Linux implementation; RecordingSpreadsheet serves tests.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/spreadsheet_file.h"

namespace platform {

class SpreadsheetError : public std::runtime_error {
  public:
    SpreadsheetError(int number, const std::string& message)
        : std::runtime_error(message), number_(number) {}
    int number() const { return number_; }

  private:
    int number_;
};

class SpreadsheetApp {
  public:
    virtual ~SpreadsheetApp() = default;
    virtual void start() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void openWorkbook(const std::filesystem::path& file) = 0;
    virtual void selectSheet(const std::string& name) = 0;
    virtual void setCellValue(const std::string& cell, const std::string& text) = 0;   // "B1"
    virtual void setInteriorColorIndex(const std::string& range, int colorIndex) = 0;  // "A1:H1"
    virtual void setBold(const std::string& range, bool bold) = 0;
    virtual void autoFitColumns() = 0;
    // Hands the open workbook to the user: nothing is saved or closed.
    virtual void leaveOpen() = 0;
};

// Shows what the user would see after the steps: the program is started on a formatted copy
// (an Excel 5.0 workbook in a temporary folder, named like the original, header texts written,
// range coloured and bold, columns fitted). The original file is never written.
class DesktopSpreadsheet : public SpreadsheetApp {
  public:
    // `program` empty: the first of libreoffice, soffice, xdg-open found in PATH.
    explicit DesktopSpreadsheet(Launcher& launcher, std::filesystem::path program = {});

    void start() override;
    void setVisible(bool visible) override { visible_ = visible; }
    void openWorkbook(const std::filesystem::path& file) override;
    void selectSheet(const std::string& name) override;
    void setCellValue(const std::string& cell, const std::string& text) override;
    void setInteriorColorIndex(const std::string& range, int colorIndex) override;
    void setBold(const std::string& range, bool bold) override;
    void autoFitColumns() override { look_.fitColumns = true; }
    void leaveOpen() override;

    // The copy handed to the program, once leaveOpen() ran.
    const std::filesystem::path& shownCopy() const { return shown_; }

  private:
    void needWorkbook() const;
    void setHeaderRange(const std::string& range);
    Launcher& launcher_;
    std::filesystem::path program_;
    bool started_ = false, visible_ = false, sheetSelected_ = false;
    std::filesystem::path file_, shown_;
    std::vector<Sheet> book_;
    size_t current_ = 0;
    SheetLook look_;
};

// Records each step as a line ("open /data/X.XLS", "value A1 Código Predio") and fails at the
// step named in failAt with the given error.
class RecordingSpreadsheet : public SpreadsheetApp {
  public:
    std::vector<std::string> steps;
    std::string failAt;  // a step's first word: start, visible, open, sheet, value, color, bold,
                         // autofit, leave
    int failNumber = 1429;
    std::string failMessage = "Excel no disponible";

    void start() override { step("start"); }
    void setVisible(bool v) override { step("visible", v ? "true" : "false"); }
    void openWorkbook(const std::filesystem::path& f) override { step("open", f.string()); }
    void selectSheet(const std::string& n) override { step("sheet", n); }
    void setCellValue(const std::string& c, const std::string& t) override {
        step("value", c + " " + t);
    }
    void setInteriorColorIndex(const std::string& r, int i) override {
        step("color", r + " " + std::to_string(i));
    }
    void setBold(const std::string& r, bool b) override {
        step("bold", r + (b ? " true" : " false"));
    }
    void autoFitColumns() override { step("autofit"); }
    void leaveOpen() override { step("leave"); }

  private:
    void step(const std::string& name, const std::string& detail = {});
};

}  // namespace platform
