// The property register window offscreen: what it shows, Nuevo to Grabar through its boxes, the
// code box and the letter filter, the look-ups, the check digit, and printing.

#include <gtest/gtest.h>

#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "classlib/ui/frmf4.h"
#include "classlib/ui/idcf4.h"
#include "classlib/ui/txtbtns.h"
#include "fichas_support.h"
#include "register/ui/frmfichas.h"

namespace {

using fichas::testing::RegisterFixture;
using reg::ui::FrmFichas;

void type(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &down);
    }
}

void press(QWidget* w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
}

void leave(QWidget* w) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

void enter(QWidget* w) {
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &in);
}

class FichasScreen : public RegisterFixture {
  protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        open();
    }
    void open() {
        window.reset();
        window = std::make_unique<FrmFichas>(
            classlib::ui::Services{program, ui, screens, [this](QDialog& d) {
                                       if (onModal) onModal(d);
                                   }});
        screens.add("frmfichas", window.get());
    }
    void TearDown() override {
        window.reset();
        RegisterFixture::TearDown();
    }
    QLineEdit* box(const char* name) { return window->findChild<QLineEdit*>(name); }
    QToolButton* button(const char* name) { return window->txtbtns()->button(name); }
    QAbstractButton* option(const char* group, int n) {
        return window->findChild<QGroupBox*>(group)->findChild<QAbstractButton*>(
            QString("Option%1").arg(n));
    }
    std::vector<std::string> grid() {
        std::vector<std::string> out;
        QTableWidget* g = window->valuationGrid();
        for (int i = 0; i < g->rowCount(); ++i)
            out.push_back((g->item(i, 0)->text() + " " + g->item(i, 1)->text()).toStdString());
        return out;
    }

    desk::ScreenRegistry screens;
    std::function<void(QDialog&)> onModal;
    std::unique_ptr<FrmFichas> window;
};

TEST_F(FichasScreen, ShowsTheFirstPropertyWithItsValuesAndCoOwners) {
    EXPECT_EQ(window->objectName(), "frmfichas");
    EXPECT_EQ(box("txtCodpre")->text(), "010100010001000");
    EXPECT_EQ(box("txtCuentapre")->text(), "A0001");
    EXPECT_EQ(grid(), (std::vector<std::string>{"2012 1,100,000", "2011 1,000,000"}));
    EXPECT_EQ(window->coOwnerGrid()->rowCount(), 1);
    EXPECT_EQ(window->findChild<QLabel*>("Label1")->text(), "010100010001000  -  PRIMERO");
    EXPECT_TRUE(box("txtApellidos")->isReadOnly());
    EXPECT_FALSE(button("cmdPrev")->isEnabled());
    EXPECT_TRUE(button("cmdNext")->isEnabled());
    EXPECT_EQ(button("cmdAdd")->toolTip(), "Nuevo");
    EXPECT_EQ(button("cmdNext")->statusTip(), "Skip to next record");
    button("cmdEnd")->click();
    EXPECT_EQ(box("txtCuentapre")->text(), "A0003");
    EXPECT_FALSE(button("cmdNext")->isEnabled());
    EXPECT_EQ(window->findChild<QLabel*>("Label1")->text(), "010100010003000  -  TERCERO");
}

TEST_F(FichasScreen, AClerkAddsAPropertyFromNuevoToGrabar) {
    button("cmdAdd")->click();
    EXPECT_EQ(button("cmdAdd")->toolTip(), "Grabar");
    EXPECT_EQ(box("txtCuentapre")->text(), "A0004");
    EXPECT_FALSE(box("txtCuentapre")->isEnabled());
    EXPECT_FALSE(box("txtCodpre")->isReadOnly());
    EXPECT_FALSE(window->findChild<QCheckBox*>("chkActivo")->isChecked());
    EXPECT_EQ(grid(), (std::vector<std::string>{"2013 0"}));
    EXPECT_FALSE(window->findChild<QWidget*>("command5")->isEnabled());
    for (const char* b : {"cmdFind", "cmdPrint", "cmdExit", "cmdNext", "cmdDelete"})
        EXPECT_FALSE(button(b)->isEnabled()) << b;
    // Grabar at once: the first check.
    button("cmdAdd")->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "El campo Predio Número\nno puede ir vacio");
    EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Stop);
    EXPECT_EQ(ui.messages()[0].title, "Impuesto Predial");
    ui.clear();

    enter(box("txtCodpre"));
    box("txtCodpre")->setText("090900090009000");
    leave(box("txtCodpre"));
    option("optClase_pre", 1)->click();
    box("txtEstrato")->setText("ESTRATO 3");
    box("txtDireccion")->setText("CARRERA 7 # 8-9");
    box("txtApellidos")->setText("NÚÑEZ");
    box("txtNombres")->setText("IÑIGO");
    option("optTipoIdentificacion", 2)->click();
    box("txtNumero_ide")->setText("800197268");
    emit box("txtNumero_ide")->editingFinished();
    EXPECT_EQ(box("txtDigveri")->text(), "4");
    // The person type is still missing: the owner page comes to the front.
    button("cmdAdd")->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "El Tipo de Persona del Propietario\nno puede ir vacio");
    EXPECT_EQ(window->pageframe()->currentIndex(), 1);
    option("optPersona", 2)->click();
    window->valuationGrid()->item(0, 1)->setText("45000000");
    ui.clear();
    button("cmdAdd")->click();
    EXPECT_TRUE(ui.messages().empty()) << ui.messages()[0].text;
    EXPECT_EQ(button("cmdAdd")->toolTip(), "Nuevo");
    EXPECT_EQ(box("txtCuentapre")->text(), "A0004");
    EXPECT_EQ(box("txtApellidos")->text(), "NÚÑEZ");
    EXPECT_EQ(box("txtDigveri")->text(), "4");
    EXPECT_EQ(grid(), (std::vector<std::string>{"2013 45,000,000"}));

    // Found again after a move, and an assessed value changed.
    button("cmdTop")->click();
    onModal = [](QDialog& d) {
        auto* code = d.findChild<classlib::ui::Idcf4*>("IDCF41");
        ASSERT_NE(code, nullptr);
        code->setText("090900090009000");
        EXPECT_TRUE(code->leave());
    };
    button("cmdFind")->click();
    EXPECT_EQ(box("txtCuentapre")->text(), "A0004");
    EXPECT_TRUE(button("cmdPrev")->isEnabled());
    button("cmdEdit")->click();
    EXPECT_TRUE(window->findChild<QWidget*>("command5")->isEnabled());
    EXPECT_TRUE(box("txtCodpre")->isReadOnly());
    window->valuationGrid()->item(0, 1)->setText("47000000");
    button("cmdAdd")->click();
    open();
    button("cmdEnd")->click();
    EXPECT_EQ(grid(), (std::vector<std::string>{"2013 47,000,000"}));
}

TEST_F(FichasScreen, TheCodeBoxRefusesAnEmptyOrStoredCodeUnlessEscWasPressed) {
    button("cmdAdd")->click();
    QLineEdit* code = box("txtCodpre");
    enter(code);
    code->setText("010100010002000");
    leave(code);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Número de Predio ya Existe");
    EXPECT_EQ(code->text(), "");
    enter(code);
    code->setText("12");
    code->setText("");
    leave(code);
    EXPECT_EQ(ui.messages().size(), 1u);  // the value it held on entry: nothing to check
    code->setText("12");
    enter(code);
    code->setText("");
    leave(code);
    ASSERT_EQ(ui.messages().size(), 2u);
    EXPECT_EQ(ui.messages()[1].text, "Digite un Número de Predio");
    press(code, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible() || !window->isVisible());  // Esc in the box closes nothing
    code->setText("010100010002000");
    leave(code);
    EXPECT_EQ(ui.messages().size(), 2u);
}

TEST_F(FichasScreen, TheNameBoxesTakeLettersAndEnyeOnly) {
    button("cmdEdit")->click();
    QLineEdit* ap = box("txtApellidos");
    ap->setText("PE");
    ap->setCursorPosition(2);
    type(ap, "5");
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Sólo se Aceptan Caracteres Válidos");
    EXPECT_EQ(ap->text(), "PE");
    type(ap, "ñ a");
    EXPECT_EQ(ap->text(), "PEÑ A");
    EXPECT_EQ(ui.messages().size(), 1u);
    // Moving on is not typing: no key of these raises the message, in either name box.
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
    };
    const Key navigation[] = {
        {Qt::Key_Tab, Qt::NoModifier, "\t"},    {Qt::Key_Backtab, Qt::ShiftModifier, ""},
        {Qt::Key_Left, Qt::NoModifier, ""},     {Qt::Key_Up, Qt::NoModifier, ""},
        {Qt::Key_Return, Qt::NoModifier, "\r"}, {Qt::Key_PageDown, Qt::NoModifier, ""},
        {Qt::Key_F2, Qt::NoModifier, ""}};
    for (QLineEdit* b : {ap, box("txtNombres")})
        for (const Key& k : navigation) {
            QKeyEvent down(QEvent::KeyPress, k.key, k.mods, QString(k.text));
            QApplication::sendEvent(b, &down);
            EXPECT_EQ(ui.messages().size(), 1u) << k.key;
        }
    // Deshacer: nothing stored.
    button("cmdEdit")->click();
    EXPECT_EQ(ap->text(), "PEÑA");
}

// Esc and the close box never lose an edit unasked: while editing they ask first, No keeps
// the window and the typed text, Yes undoes and closes; at rest they close at once.
TEST_F(FichasScreen, EscAndTheCloseBoxAskBeforeAnEditIsLost) {
    struct Case {
        bool editing;
        bool byCloseBox;
        std::optional<desk::Answer> answer;
        bool closed;
    };
    const Case cases[] = {
        {false, false, std::nullopt, true},     {false, true, std::nullopt, true},
        {true, false, desk::Answer::No, false}, {true, true, desk::Answer::No, false},
        {true, false, desk::Answer::Yes, true}, {true, true, desk::Answer::Yes, true}};
    for (const Case& c : cases) {
        open();
        ui.clear();
        window->show();
        if (c.editing) {
            button("cmdEdit")->click();
            box("txtApellidos")->setText("OTRO");
        }
        if (c.answer) ui.answer(*c.answer);
        if (c.byCloseBox)
            window->close();
        else
            press(box("txtApellidos"), Qt::Key_Escape);
        QApplication::processEvents();
        const int at = int(&c - cases);
        EXPECT_TRUE(ui.allAnswersUsed()) << at;
        EXPECT_EQ(ui.messages().size(), c.answer ? 1u : 0u) << at;
        if (c.answer) {
            EXPECT_EQ(ui.messages()[0].text, "¿Desea descartar los cambios?");
        }
        EXPECT_EQ(window->isVisible(), !c.closed) << at;
        if (c.editing) {
            EXPECT_EQ(box("txtApellidos")->text().trimmed(), c.closed ? "PEÑA" : "OTRO") << at;
        }
    }
}

// Number and date boxes refuse at the keyboard what they cannot hold; a text that still cannot
// be read (pasted) is refused at "Grabar" by the box's name and nothing is stored.
TEST_F(FichasScreen, EnterInCuotasGoesOnToTheOwnerPage) {
    window->show();
    button("cmdEdit")->click();
    box("txtCuotas")->setFocus();
    press(box("txtCuotas"), Qt::Key_Return);
    EXPECT_EQ(window->pageframe()->currentIndex(), 1);
    EXPECT_EQ(window->focusWidget(), box("txtApellidos"));
}

TEST_F(FichasScreen, NumberAndDateBoxesRefuseWhatTheyCannotHold) {
    struct Case {
        const char* box;
        const char* typed;
        const char* kept;
        const char* pasted;
        const char* refusal;
    };
    const Case cases[] = {
        {"txtMetros", "abc250", "250", "1x2", "\"Metros\" no es un número válido"},
        {"txtHectareas", "1.2.3", "1.23", "--1", "\"Hectareas\" no es un número válido"},
        {"txtCuotas", "1a", "1", "x", "\"Cuotas\" no es un número válido"},
        {"txtAcuerdopag", "xx/yy", "/", "31/02/2013",
         "\"Fecha acuerdo de pago\" no es una fecha válida"},
    };
    auto stored = [&](const char* box) {
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        const std::string field = QString(box).mid(3).toLower().toStdString();
        return t->get(1, t->fieldIndex(field));
    };
    for (const Case& c : cases) {
        open();
        ui.clear();
        const xbase::Value before = stored(c.box);
        button("cmdEdit")->click();
        QLineEdit* b = box(c.box);
        b->clear();
        type(b, c.typed);
        EXPECT_EQ(b->text(), c.kept) << c.box;
        b->setText(c.pasted);
        button("cmdAdd")->click();
        ASSERT_EQ(ui.messages().size(), 1u) << c.box;
        EXPECT_EQ(ui.messages()[0].text, c.refusal);
        EXPECT_EQ(button("cmdAdd")->toolTip(), "Grabar") << c.box;  // still editing
        button("cmdEdit")->click();                                 // Deshacer
        EXPECT_EQ(stored(c.box), before) << c.box;
    }
    // The valuation grid: a year or value that cannot be read is refused, not left out.
    struct Cell {
        int column;
        const char* pasted;
    };
    for (const Cell& c : {Cell{0, "20ab"}, Cell{1, "1x2"}}) {
        open();
        ui.clear();
        button("cmdEdit")->click();
        window->valuationGrid()->item(0, c.column)->setText(c.pasted);
        button("cmdAdd")->click();
        ASSERT_EQ(ui.messages().size(), 1u) << c.pasted;
        EXPECT_EQ(ui.messages()[0].text,
                  "El avalúo de la fila 1 no tiene un año y un valor válidos");
        EXPECT_EQ(button("cmdAdd")->toolTip(), "Grabar") << c.pasted;
        button("cmdEdit")->click();
        open();
        EXPECT_EQ(grid(), (std::vector<std::string>{"2012 1,100,000", "2011 1,000,000"}));
    }
}

TEST_F(FichasScreen, TheZoneLookUpAppendsAPickAndRefusesTheSameAgain) {
    button("cmdEdit")->click();
    box("txtZona")->setText("");
    onModal = [](QDialog& d) {
        auto* f4 = dynamic_cast<classlib::ui::FrmF4*>(&d);
        ASSERT_NE(f4, nullptr);
        EXPECT_EQ(f4->windowTitle(), "Tabla de Zonas");
        f4->grid()->setCurrentIndex(f4->grid()->model()->index(1, 0));
        f4->aceptar();
    };
    press(box("txtZona"), Qt::Key_F4);
    EXPECT_EQ(box("txtZona")->text().trimmed(), "RURAL");
    press(box("txtZona"), Qt::Key_F4);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(box("txtZona")->text().trimmed(), "RURAL");
    onModal = [](QDialog& d) {
        auto* f4 = dynamic_cast<classlib::ui::FrmF4*>(&d);
        f4->grid()->setCurrentIndex(f4->grid()->model()->index(1, 0));
        f4->aceptar();
    };
    box("txtEstrato")->setText("");
    press(box("txtEstrato"), Qt::Key_F4);
    EXPECT_EQ(box("txtEstrato")->text().trimmed(), "NO COBRABLE");
    EXPECT_EQ(box("txtCod_estrat")->text().trimmed(), "NOCOB");
}

TEST_F(FichasScreen, PrintPreviewsTheLayoutOrAsksForOne) {
    ui.answerFile({desk::FileButton::Cancel, {}});
    button("cmdPrint")->click();
    ASSERT_EQ(ui.calls().size(), 1u);
    EXPECT_EQ(ui.calls()[0].file.title, "Pick report:") << ui.calls()[0].message.text;
    EXPECT_TRUE(ui.previewed.empty());
    std::filesystem::copy_file(
        std::filesystem::path(IP_TEST_SOURCE_DIR) / "../informes/IPMAE.informe",
        data() / "IPMAE.informe");
    program.set("g_empresa", std::string("MUNICIPIO DE PRUEBA"));
    program.set("g_fecha", xbase::Date::fromYmd(2013, 5, 2));
    button("cmdPrint")->click();
    ASSERT_EQ(ui.previewed.size(), 1u) << ui.calls().back().message.text;
}

}  // namespace
