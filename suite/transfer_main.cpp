// The suite's accounting transfer program's stand-in, installed in the program folder as
// MELSAK.EXE and KL.EXE. A failure ends with a non-zero status and its reason on the standard
// error; ALTF3 shows the text in a window when there is a screen, on the standard output when not.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/raw_printer.h"
#include "suite/transfer_program.h"

namespace {

bool hasScreen() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) == "offscreen") return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

int showText(int argc, char** argv, const std::filesystem::path& programFolder,
             const std::filesystem::path& file, const std::string& text) {
    QApplication qt(argc, argv);
    QDialog window;
    window.setWindowTitle(QString::fromStdString(file.filename().string()));
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QPlainTextEdit(&window);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(QString::fromStdString(text));
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(&window);
    QPushButton* print = buttons->addButton("Imprimir", QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton("Cerrar", QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::reject);
    QObject::connect(print, &QPushButton::clicked, &window, [&] {
        try {
            platform::ProcessLauncher launcher;
            platform::printRaw(file, platform::PrinterConfig::load(programFolder), launcher);
        } catch (const std::exception& e) {
            QMessageBox::critical(&window, "Imprimir", QString::fromStdString(e.what()));
        }
    });
    window.resize(820, 640);
    window.exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string name = std::filesystem::path(argv[0]).filename().string();
    std::filesystem::path programFolder =
        std::filesystem::canonical("/proc/self/exe").parent_path();
    suite::TransferRun run = suite::runTransfer(name, programFolder, args);
    suite::logTransferCall(name, programFolder, args, run);
    if (run.exitCode != 0) {
        std::cerr << name << ": " << run.message << "\n";
        return run.exitCode;
    }
    if (args[0] == "ALTF3") {
        if (hasScreen()) return showText(argc, argv, programFolder, run.message, run.text);
        std::cout << run.text;
    }
    return 0;
}
