// The screen tests need a QApplication (offscreen in CI) before any widget exists.
#include <QApplication>

namespace {
int argc = 1;
char name[] = "screen_tests";
char* argv[] = {name, nullptr};
struct App {
    App() {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
    }
    QApplication* app;
} const theApp;
}  // namespace
