#include "desk/qt_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace desk;

namespace {

// Runs `inspect` on the message box once it is showing.
void whenBoxShows(std::function<void(QMessageBox*)> inspect) {
    QTimer::singleShot(0, [inspect] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        inspect(box);
    });
}

}  // namespace

TEST(QtUi, ABoxWithADelayClosesByItself) {
    QtUi ui;
    EXPECT_EQ(
        ui.message({"Error Nº: 1", std::string("Error"), Icon::Stop, Buttons::Ok, Answer::Ok, 50}),
        Answer::TimedOut);
}

TEST(QtUi, TitleIconAndDefaultButtonReachTheBox) {
    QtUi ui;
    struct Case {
        Answer def;
        Answer expected;
    };
    for (const Case& c : {Case{Answer::No, Answer::No}, {Answer::Yes, Answer::Yes}}) {
        whenBoxShows([](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "¡ATENCION!");
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            // Enter presses the default button, as the user would.
            box->defaultButton()->click();
        });
        EXPECT_EQ(ui.message({"¿Borra el registro?", std::string("¡ATENCION!"), Icon::Question,
                              Buttons::YesNo, c.def, 0}),
                  c.expected);
    }
    whenBoxShows([](QMessageBox* box) {
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->text(), "Proceso Finalizado");
        box->defaultButton()->click();
    });
    EXPECT_EQ(ui.message({"Proceso Finalizado", kTitle, Icon::None}), Answer::Ok);
}

// A box with a short text is still as wide as its title needs, with room for the title bar's
// buttons.
TEST(QtUi, ABoxIsWideEnoughForItsTitle) {
    QtUi ui;
    whenBoxShows([](QMessageBox* box) {
        const int title = QFontMetrics(QApplication::font()).horizontalAdvance(box->windowTitle());
        EXPECT_GE(box->width(), title + 100) << box->width() << " " << title;
        box->defaultButton()->click();
    });
    ui.message({"Ok", kTitle, Icon::None});
}

// A letter typed on does not answer a box; Alt + the button's letter, Enter and Esc do.
TEST(QtUi, ABareLetterAnswersNoBox) {
    QtUi ui;
    auto key = [](QWidget* w, int k, Qt::KeyboardModifiers mods, const QString& text) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        QKeyEvent down(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(to, &down);
        QKeyEvent up(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(to, &up);
    };
    struct Case {
        Buttons buttons;
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        Answer expected;
    };
    const Case cases[] = {{Buttons::Ok, Qt::Key_Return, Qt::NoModifier, "\r", Answer::Ok},
                          {Buttons::YesNo, Qt::Key_N, Qt::AltModifier, "n", Answer::No},
                          {Buttons::YesNo, Qt::Key_Escape, Qt::NoModifier, "", Answer::No},
                          {Buttons::YesNo, Qt::Key_Return, Qt::NoModifier, "\r", Answer::Yes}};
    for (const Case& c : cases) {
        bool stillUp = false;
        whenBoxShows([&](QMessageBox* box) {
            for (const char* letter : {"a", "n", "s", "A", "1"})
                key(box, QChar(letter[0]).toUpper().unicode(), Qt::NoModifier, letter);
            // A button pressed by its letter clicks after a short animation: wait it out.
            QEventLoop wait;
            QTimer::singleShot(250, &wait, &QEventLoop::quit);
            wait.exec();
            stillUp = box->isVisible();
            key(box, c.key, c.mods, c.text);
            QApplication::processEvents();
        });
        const Answer a = ui.message(
            {"Sólo se Aceptan Caracteres Válidos", kTitle, Icon::Stop, c.buttons, Answer::Yes, 0});
        EXPECT_TRUE(stillUp) << c.key;
        EXPECT_EQ(a, c.expected) << c.key;
    }
}
