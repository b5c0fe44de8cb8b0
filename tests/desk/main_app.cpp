// The desk tests need a QApplication (offscreen in CI) before any widget exists.
#include <QApplication>

#include "desk/forms.h"

namespace {
int argc = 1;
char name[] = "desk_tests";
char* argv[] = {name, nullptr};
struct App {
    App() {
        if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new desk::GuardedApplication(argc, argv);
    }
    desk::GuardedApplication* app;
} const theApp;
}  // namespace
