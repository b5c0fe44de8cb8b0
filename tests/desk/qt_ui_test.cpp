#include "desk/qt_ui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <regex>

#include "platform/report.h"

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

TEST(QtUi, APdfFileOfTheWholeListingIsWrittenWithTheStandardFaces) {
    const auto layout = platform::parseLayout(
        "pagina carta vertical\nbanda detalle 250\ncampo 0 0 80 5 \"nombre\"", "PRUEBA");
    platform::ReportInput in;
    in.rows = platform::ReportRows{{"NOMBRE"}, {{xbase::Value("PEÑA")}, {xbase::Value("ÁVILA")}}};
    auto doc = platform::makeReport(layout, std::move(in));
    ASSERT_EQ(doc->pageCount(), 2);
    auto pdfInfo = [](const std::string& file) {
        std::string out;
        FILE* p = popen(("pdffonts '" + file + "' 2>&1; pdfinfo '" + file + "' 2>&1").c_str(), "r");
        char buf[4096];
        for (size_t n; p && (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        if (p) pclose(p);
        return out;
    };
    struct Case {
        bool onePage;
        const char* fonts;  // as pdffonts lists the first
        const char* pages;
    };
    for (const Case& c : {Case{false, "Helvetica +Type 1 +WinAnsi +no", "Pages: +2"},
                          Case{true, "CID TrueType +Identity-H +yes", "Pages: +1"}}) {
        QTemporaryDir dir;
        const std::string file = dir.path().toStdString() + "/listado.pdf";
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file));
        printer.setPageLayout(doc->pageLayout());
        if (c.onePage) {
            // Pages chosen: only those, painted as the printer prints them.
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(2, 2);
        }
        printPages(*doc, printer);
        const std::string info = pdfInfo(file);
        EXPECT_TRUE(std::regex_search(info, std::regex(c.fonts))) << info;
        EXPECT_TRUE(std::regex_search(info, std::regex(c.pages))) << info;
    }
}
