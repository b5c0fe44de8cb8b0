#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "desk/boxes.h"
#include "desk/runtime_dialog.h"
#include "desk/screen_registry.h"
#include "desk/scripted_ui.h"

using namespace desk;

namespace {

// Types text as key presses, the way a user does, so masks and edit handlers run.
void type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

}  // namespace

TEST(ScriptedUi, RecordsEveryOptionOfEachMessageAndAnswersQuestionsInOrder) {
    ScriptedUi ui;
    ui.answer(Answer::No);
    ui.answer(Answer::Yes);
    EXPECT_FALSE(ui.ask("¿Desea cerrar el año?", kTitle, Answer::No));
    ui.inform("Proceso Finalizado", kTitle, Icon::None);
    EXPECT_TRUE(ui.ask("¿Reorganiza?"));
    ui.message({"Error Nº: x", std::string("Error"), Icon::Stop, Buttons::Ok, Answer::Ok, 30000});
    ui.message({"sin título", std::nullopt, Icon::Information});

    const auto m = ui.messages();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0].text, "¿Desea cerrar el año?");
    EXPECT_EQ(m[0].icon, Icon::Question);
    EXPECT_EQ(m[0].buttons, Buttons::YesNo);
    EXPECT_EQ(m[0].defaultButton, Answer::No);
    EXPECT_EQ(m[1].icon, Icon::None);
    EXPECT_EQ(m[1].title, kTitle);
    EXPECT_EQ(m[2].defaultButton, Answer::Yes);
    EXPECT_EQ(m[3].timeoutMs, 30000);
    EXPECT_EQ(m[3].title, "Error");
    EXPECT_FALSE(m[4].title.has_value());
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST(ScriptedUi, AnUnscriptedQuestionOrFileDialogFailsNamingIt) {
    ScriptedUi ui;
    try {
        ui.ask("¿Traer Saldos?");
        FAIL() << "no exception";
    } catch (const UnansweredQuestion& e) {
        EXPECT_NE(std::string(e.what()).find("¿Traer Saldos?"), std::string::npos);
    }
    EXPECT_THROW(ui.openFile({"Pick report:"}), UnansweredQuestion);
    ui.answerFile({FileButton::New, {}});
    EXPECT_EQ(ui.openFile({"Pick report:", "*.frx", "Open", "New", "Cancel"}).button,
              FileButton::New);
}

TEST(ScriptedUi, NoticesAndProgressStepsAreRecordedInOrder) {
    ScriptedUi ui;
    ui.notice("Liquidando 1 / 2");
    {
        auto p = ui.progress("Cierre", 2);
        p->step(1, "Copiando tablas");
    }
    ui.notice("Integrando a contabilidad ...");
    ASSERT_EQ(ui.calls().size(), 4u);
    EXPECT_EQ(ui.calls()[1].kind, CallKind::Progress);
    EXPECT_EQ(ui.calls()[1].count, 2);
    EXPECT_EQ(ui.calls()[2].message.text, "Copiando tablas");
    EXPECT_EQ(ui.notices(),
              (std::vector<std::string>{"Liquidando 1 / 2", "Integrando a contabilidad ..."}));
}

TEST(Boxes, DatesAreDayMonthYearAndAmountsCarryThousandsSeparators) {
    EXPECT_EQ(formatDate(xbase::Date::fromYmd(2026, 3, 9)), "09/03/2026");
    EXPECT_EQ(formatDate({}), "");
    EXPECT_EQ(parseDate("31/12/2026"), xbase::Date::fromYmd(2026, 12, 31));
    EXPECT_EQ(parseDate("  /  /    "), xbase::Date{});
    EXPECT_FALSE(parseDate("31/02/2026").has_value());
    EXPECT_FALSE(parseDate("12/13/2026").has_value());
    EXPECT_FALSE(parseDate("1/1/26").has_value());

    struct Case {
        double v;
        int d;
        const char* text;
    };
    for (const Case& c : {Case{0, 0, "0"},
                          {999, 0, "999"},
                          {1000, 0, "1,000"},
                          {1234567.5, 2, "1,234,567.50"},
                          {-1234.4, 0, "-1,234"},
                          {-0.001, 2, "0.00"},
                          {100000000, 0, "100,000,000"}}) {
        EXPECT_EQ(formatAmount(c.v, c.d), c.text) << c.v;
        EXPECT_NEAR(*parseAmount(c.text), std::round(c.v * std::pow(10, c.d)) / std::pow(10, c.d),
                    1e-9);
    }
    EXPECT_FALSE(parseAmount("12a").has_value());
}

TEST(Boxes, TypedTextTurnsUpperCaseUnderTheMaskAndDateBoxReadsItsMask) {
    TextBox box;
    type(&box, "peña ñ1");
    EXPECT_EQ(box.text().toStdString(), "PEÑA Ñ1");
    TextBox masked;
    masked.setInputMask(">AAAA");
    type(&masked, "ab12");
    EXPECT_EQ(masked.text().toStdString(), "AB");

    DateBox date;
    date.setFocus();
    date.setCursorPosition(0);
    type(&date, "05032026");
    EXPECT_EQ(date.text().toStdString(), "05/03/2026");
    EXPECT_EQ(date.date(), xbase::Date::fromYmd(2026, 3, 5));
    date.setDate({});
    EXPECT_TRUE(date.isValidDate());
    EXPECT_TRUE(date.date().empty());

    AmountBox amount(nullptr, 2);
    amount.setText("1234567.891");
    emit amount.editingFinished();
    EXPECT_EQ(amount.text().toStdString(), "1,234,567.89");
    EXPECT_DOUBLE_EQ(amount.value(), 1234567.89);
}

TEST(Boxes, DatePickerReadsAndSignalsDatesAndKeepsTheEmptyDate) {
    DatePicker picker;
    std::vector<xbase::Date> seen;
    QObject::connect(&picker, &DatePicker::changed, [&](xbase::Date d) { seen.push_back(d); });
    picker.setValue(xbase::Date::fromYmd(2026, 2, 28));
    EXPECT_EQ(picker.text().toStdString(), "28/02/2026");
    EXPECT_EQ(picker.year(), 2026);
    picker.setValue({});
    EXPECT_TRUE(picker.value().empty());
    EXPECT_EQ(seen, (std::vector<xbase::Date>{xbase::Date::fromYmd(2026, 2, 28), xbase::Date{}}));
}

TEST(RuntimeDialog, ControlsAddedByNameAreReachedByName) {
    RuntimeDialog dlg("Forma de pago");
    dlg.addLabel("Label1", "Valor:");
    dlg.addTextBox("Text1", "100");
    int clicks = 0;
    dlg.addButton("Command1", "Aceptar", [&] { ++clicks; });
    EXPECT_EQ(dlg.text("label1"), "Valor:");
    dlg.setText("TEXT1", "250");
    EXPECT_EQ(qobject_cast<QLineEdit*>(dlg.control("Text1"))->text(), "250");
    EXPECT_EQ(dlg.control("Nothing"), nullptr);
    // Controls do not overlap when stacked without a geometry.
    EXPECT_LT(dlg.control("Label1")->geometry().bottom(), dlg.control("Text1")->geometry().top());
    qobject_cast<QPushButton*>(dlg.control("Command1"))->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dlg.pressedButton(), "Command1");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(ScreenRegistry, FindsOpenScreensAndTheirControlsByNameAndForgetsClosedOnes) {
    ScreenRegistry reg;
    auto* screen = new QWidget;
    auto* page = new QWidget(screen);
    auto* text = new QLineEdit(page);
    text->setObjectName("Text1");
    reg.add("frmfichas", screen);
    EXPECT_EQ(reg.find("FRMFICHAS"), screen);
    EXPECT_EQ(reg.control("frmFichas", "TEXT1"), text);
    delete screen;
    EXPECT_EQ(reg.find("frmfichas"), nullptr);
    EXPECT_EQ(reg.control("frmfichas", "Text1"), nullptr);
}
