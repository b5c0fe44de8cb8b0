// Fonts and PDF output need a QGuiApplication (offscreen without a display) before any test.
#include <QGuiApplication>

namespace {
int argc = 1;
char name[] = "platform_tests";
char* argv[] = {name, nullptr};
struct App {
    App() {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QGuiApplication(argc, argv);
    }
    QGuiApplication* app;
} const theApp;
}  // namespace
