// The screen tests need a QApplication (offscreen in CI) before any widget exists. A warning
// from Qt while a test runs (an editor closed twice, a connection to nothing, a widget used
// after its window went) is a fault of the screen and fails that test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QString>

namespace {

// What the platform says about the machine, not about the screens.
bool isEnvironmentNote(const QString& text) {
    return text.startsWith("QStandardPaths:") || text.startsWith("This plugin does not support") ||
           text.startsWith("Fontconfig");
}

void failOnQtWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    const QByteArray local = text.toLocal8Bit();
    fprintf(stderr, "%s\n", local.constData());
    if (type == QtDebugMsg || type == QtInfoMsg || isEnvironmentNote(text)) return;
    ADD_FAILURE() << "Qt said: " << local.constData();
}

int argc = 1;
char name[] = "screen_tests";
char* argv[] = {name, nullptr};
struct App {
    App() {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(failOnQtWarnings);
        app = new QApplication(argc, argv);
    }
    QApplication* app;
} const theApp;
}  // namespace
