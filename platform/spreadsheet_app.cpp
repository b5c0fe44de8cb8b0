#include "platform/spreadsheet_app.h"

#include <QDir>
#include <QTemporaryDir>

#include "platform/folders.h"
#include "xbase/codepage.h"

namespace platform {

namespace {

// Error numbers of the steps, shown to the user in the guarded message.
enum : int {
    kNoProgram = 1426,
    kNotStarted = 1427,
    kOpenFailed = 1429,
    kNoSheet = 1430,
    kBadCell = 1431,
    kShowFailed = 1432,
};

}  // namespace

DesktopSpreadsheet::DesktopSpreadsheet(Launcher& launcher, std::filesystem::path program)
    : launcher_(launcher), program_(std::move(program)) {}

void DesktopSpreadsheet::start() {
    if (program_.empty()) program_ = findExecutable({"libreoffice", "soffice", "xdg-open"});
    if (program_.empty())
        throw SpreadsheetError(kNoProgram, "No se encontró un programa de hojas de cálculo");
    started_ = true;
}

void DesktopSpreadsheet::needWorkbook() const {
    if (!started_) throw SpreadsheetError(kNotStarted, "El programa de hojas de cálculo no inició");
    if (file_.empty()) throw SpreadsheetError(kOpenFailed, "No hay un libro abierto");
}

void DesktopSpreadsheet::openWorkbook(const std::filesystem::path& file) {
    if (!started_) throw SpreadsheetError(kNotStarted, "El programa de hojas de cálculo no inició");
    try {
        book_ = readXlsBook(file);
        current_ = 0;
    } catch (const std::exception& e) {
        throw SpreadsheetError(kOpenFailed, "No se pudo abrir " + file.string() + ": " + e.what());
    }
    file_ = file;
}

void DesktopSpreadsheet::selectSheet(const std::string& name) {
    needWorkbook();
    for (size_t i = 0; i < book_.size(); ++i) {
        if (!xbase::sameName(book_[i].name, name)) continue;
        current_ = i;
        sheetSelected_ = true;
        return;
    }
    throw SpreadsheetError(kNoSheet, "El libro no tiene la hoja " + name);
}

void DesktopSpreadsheet::setCellValue(const std::string& cell, const std::string& text) {
    needWorkbook();
    size_t i = 0;
    while (i < cell.size() && std::isalpha(static_cast<unsigned char>(cell[i]))) ++i;
    int col = -1;
    long row = 0;
    try {
        col = columnIndex(cell.substr(0, i));
        row = std::stol(cell.substr(i)) - 1;
    } catch (const std::exception&) {
        row = -1;
    }
    if (col < 0 || row < 0 || row >= kXlsMaxRows || i == cell.size())
        throw SpreadsheetError(kBadCell, "Celda no válida: " + cell);
    Sheet& sheet = book_[current_];
    if (sheet.rows.size() <= size_t(row)) sheet.rows.resize(row + 1);
    auto& r = sheet.rows[row];
    if (r.size() <= size_t(col)) r.resize(col + 1);
    r[col] = xbase::Value(text);
}

void DesktopSpreadsheet::setHeaderRange(const std::string& range) {
    try {
        const auto [a, b] = columnsOfRange(range);
        look_.headerFirstColumn = a;
        look_.headerLastColumn = b;
    } catch (const std::invalid_argument& e) {
        throw SpreadsheetError(kBadCell, e.what());
    }
}

void DesktopSpreadsheet::setInteriorColorIndex(const std::string& range, int colorIndex) {
    needWorkbook();
    setHeaderRange(range);
    look_.fillColorIndex = colorIndex;
}

void DesktopSpreadsheet::setBold(const std::string& range, bool bold) {
    needWorkbook();
    setHeaderRange(range);
    look_.bold = bold;
}

void DesktopSpreadsheet::leaveOpen() {
    needWorkbook();
    // The copy outlives this process: the program reads it after we return.
    QTemporaryDir dir(QDir::tempPath() + "/impuesto-predial-XXXXXX");
    dir.setAutoRemove(false);
    if (!dir.isValid()) throw SpreadsheetError(kShowFailed, "No se pudo crear la copia temporal");
    shown_ = std::filesystem::path(dir.path().toStdString()) / file_.filename();
    try {
        replaceFile(shown_, compoundDocument("Book", biff5Book(book_, look_)));
    } catch (const std::exception& e) {
        throw SpreadsheetError(kShowFailed, e.what());
    }
    LaunchRequest r;
    r.program = program_;
    if (program_.filename() != "xdg-open") r.arguments.push_back("--calc");
    r.arguments.push_back(shown_.string());
    r.wait = false;
    const LaunchResult res = launcher_.start(r);
    if (!res.started) throw SpreadsheetError(kShowFailed, res.error);
}

void RecordingSpreadsheet::step(const std::string& name, const std::string& detail) {
    steps.push_back(detail.empty() ? name : name + " " + detail);
    if (name == failAt) throw SpreadsheetError(failNumber, failMessage);
}

}  // namespace platform
