// What every form does alike: Enter moving on, boxes as wide as their field, Spanish dates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "desk/boxes.h"
#include "desk/forms.h"
#include "xbase/table.h"

namespace desk {
namespace {

void pressEnter(QWidget* w) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(w, &down);
}

TEST(FormsTest, EnterMovesToTheNextBoxSkipsWhatIsOffAndPressesTheFocusedButton) {
    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    auto* a = new QLineEdit(&form);
    auto* off = new QLineEdit(&form);
    auto* b = new QLineEdit(&form);
    auto* own = new QLineEdit(&form);
    auto* ok = new QPushButton("Aceptar", &form);
    for (QWidget* w :
         {static_cast<QWidget*>(a), static_cast<QWidget*>(off), static_cast<QWidget*>(b),
          static_cast<QWidget*>(own), static_cast<QWidget*>(ok)})
        layout->addWidget(w);
    off->setEnabled(false);
    own->setProperty(kOwnEnter, true);
    ok->setAutoDefault(false);  // only the filter presses it
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    enterMovesOn(&form);
    form.show();
    a->setFocus();
    pressEnter(a);
    EXPECT_EQ(form.focusWidget(), b);
    pressEnter(b);
    EXPECT_EQ(form.focusWidget(), own);
    pressEnter(own);  // keeps its Enter
    EXPECT_EQ(form.focusWidget(), own);
    ok->setFocus();
    pressEnter(ok);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(form.isVisible());  // Enter never closes the form by itself
}

TEST(FormsTest, ABoxBoundToAFieldTakesNoMoreThanTheFieldHolds) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("forms_test_" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(dir);
    {
        auto t = xbase::Table::create(dir / "T.DBF", {xbase::makeField("NOMBRE", 'C', 8),
                                                      xbase::makeField("VALOR", 'N', 6, 2),
                                                      xbase::makeField("HECHO", 'L', 1)});
        TextBox name;
        limitToField(&name, *t, "nombre");
        name.setText("ÑANDÚ DEL SUR");
        EXPECT_EQ(name.text(), "ÑANDÚ DE");
        QLineEdit value;
        limitToField(&value, *t, "VALOR");
        EXPECT_EQ(value.maxLength(), 6);
        QLineEdit other;
        const int unlimited = other.maxLength();
        limitToField(&other, *t, "NOHAY");
        EXPECT_EQ(other.maxLength(), unlimited);
    }
    std::filesystem::remove_all(dir);
}

TEST(FormsTest, CalendarAndDatesAreSpanishWhateverTheMachine) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    useSpanish();
    DatePicker picker;
    picker.setValue(xbase::Date::fromYmd(2015, 3, 9));
    QCalendarWidget* calendar = picker.calendarWidget();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->locale().language(), QLocale::Spanish);
    EXPECT_EQ(calendar->locale().standaloneMonthName(3), "marzo");
    // The month button of the pop-up shows the Spanish name.
    bool found = false;
    for (auto* b : calendar->findChildren<QToolButton*>())
        if (b->text().contains("marzo", Qt::CaseInsensitive)) found = true;
    EXPECT_TRUE(found);
    EXPECT_EQ(picker.text(), "09/03/2015");
}

TEST(FormsTest, WhatATimerOrASlotLetsOutReachesTheHandlerAndTheLoopGoesOn) {
    auto* app = dynamic_cast<GuardedApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    std::vector<std::pair<std::string, std::string>> seen;
    app->onUnexpected = [&](const std::string& where, const std::string& message) {
        seen.emplace_back(where, message);
    };
    QDialog form;
    form.setWindowTitle("Consulta");
    auto* button = new QPushButton("Aceptar", &form);
    QObject::connect(button, &QPushButton::clicked,
                     [] { throw std::runtime_error("table in use by another user: IPMAE.DBF"); });
    QTimer::singleShot(0, [] { throw std::runtime_error("no such table: IPREGIST.DBF"); });
    bool after = false;
    QTimer::singleShot(5, [&] { after = true; });
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(button, &space);
    QCoreApplication::sendEvent(button, &spaceUp);  // the click happens on release
    for (int i = 0; i < 50 && !after; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    app->onUnexpected = nullptr;
    EXPECT_TRUE(after);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{
                           "Consulta", "table in use by another user: IPMAE.DBF"}));
    EXPECT_EQ(seen[1].second, "no such table: IPREGIST.DBF");
}

TEST(FormsTest, NumbersKeepTheirPointOnASpanishMachine) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // What the toolkit does at start on a machine set to Spanish (Colombia).
    if (!std::setlocale(LC_ALL, "es_CO.UTF-8")) GTEST_SKIP() << "es_CO.UTF-8 not installed";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 1234.5);
    EXPECT_STREQ(buf, "1234,50");  // the fault being guarded against
    useCNumbers();
    std::snprintf(buf, sizeof buf, "%.2f", 1234.5);
    EXPECT_STREQ(buf, "1234.50");
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace desk
