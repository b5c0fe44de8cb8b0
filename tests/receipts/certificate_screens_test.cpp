// The screens of the certificate and of the official liquidation: what they show at opening,
// the look-up on F4 into their boxes, the layout name kept at the close, the refusal that
// leaves the screen as it was, "Grabar", and a run that closes the official liquidation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "certificate_support.h"
#include "classlib/ui/frmf4predios.h"
#include "desk/screen_registry.h"
#include "receipts/ui/frmliqofic.h"
#include "receipts/ui/frmpazsalvo.h"
#include "shell/parameters.h"

namespace receipts::testing {
namespace {

class CertificateScreens : public CertificateFolder {
  protected:
    void SetUp() override {
        CertificateFolder::SetUp();
        program.set("g_prefusua", Value("LQ"));
        for (const char* t : {"IPPRRIDA", "IPINTEAN", "IPDESCAN", "IPDIAAC"})
            xbase::Table::copyFiles(programDir / (std::string(t) + ".ORG"),
                                    data() / (std::string(t) + ".DBF"));
        addProperty("A0002");
        // F4 takes the second property of the look-up.
        services.runModal = [](QDialog& d) {
            auto* f4 = dynamic_cast<classlib::ui::FrmF4Predios*>(&d);
            if (!f4) return;
            f4->grid()->selectRow(1);
            f4->aceptar();
        };
    }
    template <typename T = QLineEdit>
    T* box(QWidget& w, const char* name) {
        T* b = w.findChild<T*>(name);
        EXPECT_TRUE(b) << name;
        return b;
    }
    void key(QWidget* w, int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    desk::ScreenRegistry screens;
    classlib::ui::Services services{program, ui, screens, {}};
};

TEST_F(CertificateScreens, PazYSalvo) {
    shell::NomReport saved;
    saved.REPORTE = "MODELO ";
    saved.save(data());
    auto* w = new ui::FrmPazSalvo(services);
    w->setAttribute(Qt::WA_DeleteOnClose);
    screens.add("frmpazsalvo", w);
    w->show();
    EXPECT_EQ(w->windowTitle(), "Paz y Salvo");
    EXPECT_FALSE(w->isModal());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(box(*w, "Text2")->text(), "MODELO");  // trimmed
    EXPECT_FALSE(box<QPushButton>(*w, "Command2")->isEnabled());
    EXPECT_FALSE(box<QPushButton>(*w, "Command3")->isEnabled());
    EXPECT_FALSE(box(*w, "text3")->isVisible());

    // Enter on the empty account opens the look-up, which fills the account and the code.
    key(box(*w, "TEXT1"), Qt::Key_Return);
    EXPECT_EQ(program.text("F4DE"), "PAZ");
    EXPECT_EQ(box(*w, "TEXT1")->text(), "A0002");
    EXPECT_EQ(box(*w, "text3")->text(), "010100000020000");
    EXPECT_EQ(w->input().codigo, "010100000020000");

    // A run with another layout name; the name is kept at the close.
    fs::create_directories(data() / "Informes");
    fs::copy_file(programDir / "informes" / "frmpazsalvo" / "MODELO.informe",
                  data() / "Informes" / "OTRO.informe");
    box(*w, "Text2")->setText("OTRO");
    ui.answer(desk::Answer::No);
    box<QPushButton>(*w, "Command1")->click();
    EXPECT_EQ(w->certificate().last().number.value_or(""), "PZ000003");
    EXPECT_TRUE(w->isVisible());  // the screen stays open after a printing run
    QPointer<QWidget> alive(w);
    key(w, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(shell::NomReport::load(data()).REPORTE, "OTRO");
    EXPECT_EQ(screens.find("frmpazsalvo"), nullptr);

    // Printing not allowed: Aceptar closes the screen without a word.
    setParameter("intepaz", 2);
    auto* again = new ui::FrmPazSalvo(services);
    again->setAttribute(Qt::WA_DeleteOnClose);
    again->show();
    EXPECT_EQ(box(*again, "Text2")->text(), "OTRO");
    box(*again, "TEXT1")->setText("A0001");
    ui.clear();
    QPointer<QWidget> second(again);
    box<QPushButton>(*again, "Command1")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(CertificateScreens, LiquidacionOficial) {
    shell::IcConfig c;
    c.g_Municipio = "MUNICIPIO";
    c.g_ConseRpt = 12;
    c.save(data());
    ui::FrmLiqOfic w(services);
    screens.add("frmliqofic", &w);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Liquidación Oficial");
    EXPECT_TRUE(w.isModal());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    auto* frame = box<QTabWidget>(w, "Recibo");
    EXPECT_EQ(frame->tabText(0), "Reporte");
    EXPECT_EQ(frame->tabText(1), "Configuración");
    EXPECT_EQ(box(w, "Text4")->text(), "MODELO");
    EXPECT_EQ(box(w, "Text6")->text(), "10/03/2015");  // no date saved: today
    EXPECT_EQ(box(w, "Text7")->text(), "12");
    EXPECT_EQ(box(w, "Text11")->text(), "MUNICIPIO");
    EXPECT_EQ(box(w, "Text11")->maxLength(), 100);

    // F4 in each bound: the code, and the account in the disabled box beside it.
    key(box(w, "text1"), Qt::Key_F4);
    EXPECT_EQ(program.number("cual"), 1);
    key(box(w, "Text2"), Qt::Key_F4);
    EXPECT_EQ(program.number("cual"), 2);
    EXPECT_EQ(box(w, "text1")->text(), "010100000020000");
    EXPECT_EQ(box(w, "text3")->text(), "A0002");
    EXPECT_EQ(box(w, "Text2")->text(), "010100000020000");
    EXPECT_EQ(box(w, "text5")->text(), "A0002");
    EXPECT_FALSE(box(w, "text3")->isEnabled());

    // An empty report name: said, and the screen as it was.
    box(w, "Text4")->setText("");
    box<QPushButton>(w, "Command1")->click();
    EXPECT_EQ(ui.lastMessage().text, "Debe indicar un nombre de reporte");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Information);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(box(w, "text1")->text(), "010100000020000");

    // A refusal while the screen runs modally: it stays up, as it was.
    {
        box(w, "Text4")->setText("MODELO");
        const QString hasta = box(w, "Text2")->text();
        box(w, "Text2")->setText("");
        bool stillUp = false;
        QTimer::singleShot(0, &w, [&] {
            box<QPushButton>(w, "Command1")->click();
            QTimer::singleShot(0, &w, [&] {
                stillUp = w.isVisible();
                w.reject();
            });
        });
        w.exec();
        EXPECT_TRUE(stillUp);
        EXPECT_EQ(ui.lastMessage().text, "Debe indicar el predio desde y el predio hasta");
        box(w, "Text2")->setText(hasta);
        w.show();
    }

    // "Grabar" keeps the texts and the name, with the receipt number as opened.
    box(w, "Text4")->setText("MODELO");
    box(w, "Text7")->setText("99");
    box(w, "Text12")->setText("DECRETO 5");
    box<QPushButton>(w, "Command3")->click();
    EXPECT_EQ(shell::IcConfig::load(data()).g_Decreto, "DECRETO 5");
    EXPECT_EQ(shell::IcConfig::load(data()).g_ConseRpt, 12);
    EXPECT_EQ(shell::IcNomRep::load(data()).PNOMREPORTE, "MODELO");

    // "Aceptar": the run, then the screen closes.
    box<QPushButton>(w, "Command1")->click();
    EXPECT_EQ(ui.previewed.size(), 1u) << ui.lastMessage().text;
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(program.number("g_ConseRpt"), 99);
}

}  // namespace
}  // namespace receipts::testing
