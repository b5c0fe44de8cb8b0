#include "desk/qt_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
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
