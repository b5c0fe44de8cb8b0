// The register's screens offscreen with the scripted Ui: the parameter-tables list opening the
// generic editor over each kind of table, the liquidation lines saved or dropped, the cell
// keys, and the concepts screen with its rate-table editor and look-ups.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "classlib/ui/frmf4.h"
#include "classlib/ui/miforma.h"
#include "classlib/ui/services.h"
#include "desk/screen_registry.h"
#include "register/ui/frmconcep.h"
#include "register/ui/frmtablas.h"
#include "register_support.h"

namespace reg::testing {

namespace fs = std::filesystem;
using classlib::ui::FrmF4;
using classlib::ui::MiForma;
using desk::Answer;
using desk::Icon;

// Runs the real windows without a person at them. A test stores scripts and then calls a screen;
// the modal hook hands the opened window to the matching script, and the call returns when the
// script ends. Tests then read the tables on disk to see what was kept.
class Screens : public DataFixture {
  protected:
    void SetUp() override {
        // The base set-up comes first, since the tables below are written into its data folder.
        DataFixture::SetUp();
        // The order matters: the tests pass these row positions to abrir, so 0 is TABCO, 1 ZONAS,
        // 2 INAAN and 3 PRIAB.
        makeTable(data(), "IPTABLAS",
                  {{"TABCO", "Liquidación de Conceptos", "IPMLQPRV"},
                   {"ZONAS", "Zonas", "IPZONAS"},
                   {"INAAN", "Intereses de Años Anteriores", "IPINTEAN"},
                   {"PRIAB", "Prioridad de Abonos", "IPPRRIDA"},
                   {"EXTEM", "Sanción por Extemporaneidad", ""}});
        makeTable(data(), "IPZONAS", {{"01", "URBANA"}, {"02", "RURAL"}});
        makeTable(data(), "IPINTEAN", {{"2014", 2.0, "IMPRE"}});
        makeTable(data(), "IPMLQPRV",
                  {{2, "SOBRETASA", 0, "", "", "", "", "", "", "SOBTA"},
                   {1, "IMPUESTO", 0, "130507", "", "", "", "", "", "IMPRE"}});
    }
    // Every modal window goes through here: the editor to `editorScript`, the look-ups to
    // `lookupScript`.
    classlib::ui::Services services() {
        // The hook captures the fixture, so the services must not outlive it. Without a script a
        // window counts as opened and closed at once, with nothing done in it.
        return {program, ui, screens, [this](QDialog& d) {
                    if (auto* f = qobject_cast<MiForma*>(&d)) {
                        ++editors;
                        if (editorScript) editorScript(*f);
                    } else if (lookupScript) {
                        lookupScript(d);
                    }
                }};
    }
    // sendEvent delivers before it returns, so the effect can be checked on the next line. The
    // event carries no text and therefore acts as a command key, not as a typed character.
    static void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }

    desk::ScreenRegistry screens;
    std::function<void(MiForma&)> editorScript;
    std::function<void(QDialog&)> lookupScript;
    // Counts the editors opened. The expectations inside a script are silent if it does not run,
    // so a test checks this number to know that it did.
    int editors = 0;
};

TEST_F(Screens, TheListOpensACodeTableInPlace) {
    ui::FrmTablas list(services());
    EXPECT_EQ(list.windowTitle(), "Parametrización de Tablas");
    ASSERT_EQ(list.list()->rowCount(), 5);
    EXPECT_EQ(list.list()->horizontalHeaderItem(1)->text(), "Descripición");
    // Runs inside abrir, while the editor is open. A failing ASSERT in it leaves just the lambda,
    // not the test.
    editorScript = [&](MiForma& f) {
        EXPECT_EQ(f.objectName(), "Frmtabla");
        EXPECT_EQ(f.windowTitle(), "Zonas");
        EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
        // The window is registered under its name while it is open; after abrir returns the same
        // lookup gives null.
        EXPECT_EQ(screens.find("Frmtabla"), &f);
        EXPECT_EQ(f.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Código");
        EXPECT_EQ(f.model()->columnCount(), 2);
        for (const char* tip :
             {"Primero", "Anterior", "Siguiente", "Ultimo", "Nuevo", "Eliminar", "Guardar y Salir"})
            EXPECT_NE(f.button(tip), nullptr) << tip;
        // The cursor is on the first row, so this button moves nothing and gives the notice.
        f.button("Anterior")->click();
        EXPECT_EQ(ui.notices().back(), "Principio de fichero");
        f.button("Nuevo")->click();
        ASSERT_NE(f.cellBox(), nullptr);
        f.button("Guardar y Salir")->click();
    };
    list.abrir(1);
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(screens.find("Frmtabla"), nullptr);
    // The empty row stays in the table.
    EXPECT_EQ(column(data(), "IPZONAS", "codigo"), (std::vector<std::string>{"01", "02", ""}));
    EXPECT_EQ(program.text("ELCODIGO"), "ZONAS");
    EXPECT_EQ(program.text("gridcolumna"), "SINC");
}

TEST_F(Screens, AListedTableOutsideTheDataFolderOrAUsersTableIsNotOpened) {
    // Another folder's table of the same name, and the users table, named by the list.
    fs::create_directories(data().parent_path() / "A");
    makeTable(data().parent_path() / "A", "IPZONAS", {{"99", "AJENA"}});
    xbase::Table::removeFiles(data() / "IPTABLAS.DBF");
    makeTable(data(), "IPTABLAS",
              {{"ZONAS", "Zonas", "../A/IPZONAS"}, {"INAAN", "Intereses", "IPPASSWO"}});
    ui::FrmTablas list(services());
    for (int row : {0, 1}) {
        list.abrir(row);
        EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
    }
    // The messages are not cleared between the two rows: the first entry belongs to ZONAS and the
    // last one to INAAN. Each must name the table as the list gives it, so the clerk can find the
    // entry.
    EXPECT_NE(ui.messages()[0].text.find("../A/IPZONAS"), std::string::npos)
        << ui.messages()[0].text;
    EXPECT_NE(ui.lastMessage().text.find("IPPASSWO"), std::string::npos);
    EXPECT_EQ(editors, 0);
}

// No key can replace a cell's text before the clerk opened it: the editor opens at rest, the
// bar's moves leave it at rest, and a key typed at rest goes after the cell's text.
TEST_F(Screens, TheEditorOpensAtRestAndACellOpensOnlyWhenAsked) {
    ui::FrmTablas list(services());
    editorScript = [&](MiForma& f) {
        // The window has to be shown and laid out first, because the click further down needs the
        // real rectangle of a cell.
        f.show();
        QApplication::processEvents();
        QTableView* grid = f.grid();
        EXPECT_EQ(f.cellBox(), nullptr);
        EXPECT_EQ(grid->currentIndex(), f.model()->index(0, 0));
        // Moves from the code to the description of the first row, the cell the next key goes to.
        key(grid, Qt::Key_Right);  // the cursor moves, nothing opens
        EXPECT_EQ(f.cellBox(), nullptr);
        // Built by hand because, unlike the events of key(), it must carry the typed text. The
        // cell holds "URBANA", so the "S" gives "URBANAS".
        QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "S");
        QApplication::sendEvent(grid, &s);
        ASSERT_NE(f.cellBox(), nullptr);
        EXPECT_EQ(f.cellBox()->text(), "URBANAS");
        // Escape puts the value back but leaves the box open.
        key(f.cellBox(), Qt::Key_Escape);  // what the cell held comes back
        EXPECT_EQ(f.cellBox()->text(), "URBANA");
        // The bar moves down a row and keeps the column, so Enter next opens the description
        // "RURAL".
        f.siguiente();
        EXPECT_EQ(f.cellBox(), nullptr);
        key(grid, Qt::Key_Return);  // Enter opens the cell with nothing selected
        ASSERT_NE(f.cellBox(), nullptr);
        EXPECT_EQ(f.cellBox()->text(), "RURAL");
        EXPECT_FALSE(f.cellBox()->hasSelectedText());
        key(f.cellBox(), Qt::Key_Up);  // moving by the keyboard selects the next cell's text
        ASSERT_NE(f.cellBox(), nullptr);
        EXPECT_EQ(f.cellBox()->selectedText(), "URBANA");
        // Closes the box, so that the box found after the click is one the click opened.
        f.rest();
        // A click opens the cell it lands on.
        const QRect cell = grid->visualRect(f.model()->index(1, 0));
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(cell.center()),
                         grid->viewport()->mapToGlobal(QPointF(cell.center())), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        // The view receives mouse events through its viewport, and visualRect gives coordinates of
        // that viewport, so the event goes there and not to the grid.
        QApplication::sendEvent(grid->viewport(), &down);
        ASSERT_NE(f.cellBox(), nullptr);
        EXPECT_EQ(f.cellBox()->text(), "02");
        f.guardarYSalir();
    };
    list.abrir(1);
    // The typed "S" was undone and the rest were moves, so the table must come out unchanged.
    EXPECT_EQ(column(data(), "IPZONAS", "descripcio"),
              (std::vector<std::string>{"URBANA", "RURAL"}));
}

TEST_F(Screens, EscapeInTheFirstTwoColumnsPutsTheOldValueBack) {
    ui::FrmTablas list(services());
    editorScript = [&](MiForma& f) {
        // Columns count from 1, so 2 is the description.
        f.editCell(2);
        ASSERT_NE(f.cellBox(), nullptr);
        EXPECT_EQ(f.oldvalor().trimmed(), "URBANA");
        f.cellBox()->setText("CAMBIADA");
        // Leaving the cell stores its text, and that becomes the value Escape returns to. After
        // the next edit Escape gives "CAMBIADA" and not the first "URBANA".
        ASSERT_TRUE(f.leaveCell(2, "CAMBIADA"));
        f.editCell(2);
        EXPECT_EQ(f.oldvalor().trimmed(), "CAMBIADA");
        f.cellBox()->setText("OTRA");
        key(f.cellBox(), Qt::Key_Escape);
        EXPECT_EQ(f.cellBox()->text().trimmed(), "CAMBIADA");
        EXPECT_TRUE(f.isVisible() || !f.result());  // Escape in a cell does not close
        f.guardarYSalir();
    };
    list.abrir(1);
    EXPECT_EQ(column(data(), "IPZONAS", "descripcio"),
              (std::vector<std::string>{"CAMBIADA", "RURAL"}));

    // Column 3 has no Escape of its own: the window closes and the cell keeps its value.
    editorScript = [&](MiForma& f) {
        f.editCell(3);
        f.cellBox()->setText("IMPRE,SOBTA");
        key(f.cellBox(), Qt::Key_Escape);
        EXPECT_EQ(f.result(), QDialog::Rejected);
    };
    list.abrir(2);
    EXPECT_EQ(column(data(), "IPINTEAN", "conceptos"), std::vector<std::string>{"IMPRE"});

    editorScript = [&](MiForma& f) {
        f.editCell(3);
        f.cellBox()->setText("IMPRE,");
        // Leaving it checks the list and keeps the box.
        EXPECT_FALSE(f.leaveCell(3, f.cellBox()->text()));
        EXPECT_EQ(ui.lastMessage().text, "Existe mas de una coma de separación por concepto");
        EXPECT_FALSE(f.leaveCell(3, "IMPRE,NADA"));
        EXPECT_EQ(ui.lastMessage().text, "El concepto NADA no existe");
        // The check drops the unknown code and the cleaned list goes back into the box, although
        // the answer is still false.
        EXPECT_EQ(f.cellBox()->text(), "IMPRE");
        f.reject();
    };
    list.abrir(2);
    EXPECT_EQ(column(data(), "IPINTEAN", "conceptos"), std::vector<std::string>{"IMPRE"});
}

TEST_F(Screens, TheConceptPickListAddsToTheList) {
    ui::FrmTablas list(services());
    lookupScript = [&](QDialog& d) {
        auto* p = qobject_cast<FrmF4*>(&d);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->windowTitle(), "Tabla de Conceptos");
        ASSERT_EQ(p->list().size(), 4u);  // every concept but OPERA
        // Position 1 is SOBTA, the second concept by orden.
        p->grid()->setCurrentIndex(p->grid()->model()->index(1, 0));
        p->aceptar();
    };
    editorScript = [&](MiForma& f) {
        f.editCell(3);
        f.openLookup(3);
        EXPECT_EQ(f.cellBox()->text().trimmed(), "IMPRE,SOBTA");
        // The script picks SOBTA again. It is already in the list, so the pick is refused and the
        // cell stays "IMPRE,SOBTA", as the saved column confirms.
        f.openLookup(3);  // the same code again
        EXPECT_EQ(ui.lastMessage().text, "Concepto ya fue incluido");
        f.guardarYSalir();
    };
    list.abrir(2);
    EXPECT_EQ(column(data(), "IPINTEAN", "conceptos"), std::vector<std::string>{"IMPRE,SOBTA"});
}

TEST_F(Screens, PrioritiesAreSeededBeforeTheirEditorOpens) {
    ui::FrmTablas list(services());
    editorScript = [&](MiForma& f) {
        // The five rows, INTRS and four concepts, are there when the window opens, so the seeding
        // came before it.
        EXPECT_EQ(f.model()->rowCount(), 5);
        f.guardarYSalir();
    };
    list.abrir(3);
    EXPECT_EQ(column(data(), "IPPRRIDA", "codcon"),
              (std::vector<std::string>{"INTRS", "IMPRE", "SOBTA", "BOMBE", "PAZSA"}));
    // On the second opening the table has rows, so nothing is seeded twice.
    list.abrir(3);
    EXPECT_EQ(column(data(), "IPPRRIDA", "codcon").size(), 5u);
}

TEST_F(Screens, LiquidationLinesAreSavedOrDropped) {
    ui::FrmTablas list(services());
    // The number of files in the data folder is compared after each way out: a working copy left
    // behind by dropping or by saving would show as a difference.
    const auto before = std::distance(fs::directory_iterator(data()), fs::directory_iterator());
    // Escape on the window: the copy goes, the lines stay.
    editorScript = [&](MiForma& f) {
        EXPECT_EQ(f.windowTitle(), "Liquidación de Conceptos");
        // The copy also holds the concept code in its cell 20, just past the 20 columns shown, so
        // the clerk does not see it in the grid.
        EXPECT_EQ(f.model()->columnCount(), 20);
        EXPECT_EQ(f.model()->headerData(19, Qt::Horizontal, Qt::DisplayRole).toString(),
                  "Otros Ing. V.Anterior");
        EXPECT_FALSE(f.model()->flags(f.model()->index(0, 0)) & Qt::ItemIsEditable);
        // Shown in line order.
        EXPECT_EQ(f.model()->index(0, 1).data().toString(), "IMPUESTO");
        // The added line exists in the copy alone and must disappear with it.
        f.nuevo();
        f.reject();
    };
    list.abrir(0);
    EXPECT_EQ(column(data(), "IPMLQPRV", "actividad"),
              (std::vector<std::string>{"SOBRETASA", "IMPUESTO"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), before);

    // "Nuevo" after line 1, a caption and an account refused then accepted, then saved.
    editorScript = [&](MiForma& f) {
        f.primero();
        f.nuevo();
        EXPECT_EQ(f.editor().current(), 2);
        ASSERT_TRUE(f.leaveCell(2, "TOTAL =IMPRE+SOBTA"));
        ui.clear();
        // The same text in columns 3 and 4 is refused both times, with the icon depending on the
        // column.
        EXPECT_FALSE(f.leaveCell(3, "1305."));
        EXPECT_EQ(ui.lastMessage().text, "¡Ha seleccionado una Cuenta Mayor!");
        EXPECT_EQ(ui.lastMessage().icon, Icon::None);
        EXPECT_FALSE(f.leaveCell(4, "1305."));
        EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
        EXPECT_TRUE(f.leaveCell(3, "130507"));
        EXPECT_FALSE(f.leaveCell(9, "NOHAY"));
        EXPECT_EQ(ui.lastMessage().text, "El Código no Existe");
        // Column 9 is the budget code cod_prc. The save copies it to cod_prdo, which is where the
        // "09" is looked for below.
        EXPECT_TRUE(f.leaveCell(9, "09"));
        f.guardarYSalir();
    };
    list.abrir(0);
    EXPECT_TRUE(ui.allAnswersUsed());
    EXPECT_EQ(column(data(), "IPMLQPRV", "renglon"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column(data(), "IPMLQPRV", "actividad"),
              (std::vector<std::string>{"IMPUESTO", "TOTAL =IMPRE+SOBTA", "SOBRETASA"}));
    EXPECT_EQ(column(data(), "IPMLQPRV", "cod_prdo"), (std::vector<std::string>{"", "09", ""}));
    EXPECT_EQ(column(data(), "IPMLQPRV", "genfac"), (std::vector<std::string>{"T", "T", "T"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(data()), fs::directory_iterator()), before);
}

// The reminder is given as part of the save and does not hold it back.
TEST_F(Screens, ASaveWithPreviousYearCodesNoLedgerRowCarriesReminds) {
    // A complete row of IPMLQPRV with the duplicate fields left blank, so finding them filled
    // afterwards shows that the save wrote them.
    Row impre(32);
    impre[0] = 1;
    impre[1] = "IMPUESTO";
    impre[9] = "IMPRE";
    impre[26] = "AN1";  // an_prc
    impre[28] = "AN2";  // an_prd
    impre[30] = "AN3";  // an_prco
    makeTable(data(), "IPMLQPRV", {impre});
    ui::FrmTablas list(services());
    // The script changes nothing; saving the lines untouched is enough to bring the reminder.
    editorScript = [&](MiForma& f) { f.guardarYSalir(); };
    list.abrir(0);
    ASSERT_FALSE(ui.messages().empty());
    EXPECT_EQ(ui.lastMessage().text,
              "Para una Correcta Integración de los Pagos con Presupuesto\r\n"
              "          Ejecutar el Proceso 'PAGOSANTERIORES'\r\n"
              "   En Procesos--->Otros Procesos--->Procesos Especiales");
    EXPECT_EQ(ui.lastMessage().icon, Icon::Exclamation);
    EXPECT_EQ(ui.lastMessage().title, desk::kTitle);
    // Saved all the same, the copies of the budget codes with them.
    EXPECT_EQ(column(data(), "IPMLQPRV", "an_prdo"), std::vector<std::string>{"AN1"});
    EXPECT_EQ(column(data(), "IPMLQPRV", "an_prdoc"), std::vector<std::string>{"AN2"});
}

TEST_F(Screens, TheConceptLookupFillsALine) {
    ui::FrmTablas list(services());
    lookupScript = [&](QDialog& d) {
        // This look-up is not the FrmF4 list used for concept lists, so its grid is found by
        // object name. Enter on a row chooses it.
        auto* v = d.findChild<QTableView*>("Grid1");
        ASSERT_NE(v, nullptr);
        v->setCurrentIndex(v->model()->index(2, 0));  // BOMBE
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(v, &enter);
    };
    editorScript = [&](MiForma& f) {
        f.nuevo();
        // The look-up does two things: the description goes into the cell and the concept code
        // into the line's codcon. The save later takes both switches from that code.
        f.openLookup(2);
        EXPECT_EQ(f.cellBox()->text().trimmed(), "SOBRETASA BOMBERIL");
        f.guardarYSalir();
    };
    list.abrir(0);
    // The new line 2 came after line 1, the cursor's.
    EXPECT_EQ(column(data(), "IPMLQPRV", "codcon"),
              (std::vector<std::string>{"IMPRE", "BOMBE", "SOBTA"}));
    EXPECT_EQ(column(data(), "IPMLQPRV", "genfac"), (std::vector<std::string>{"T", "F", "T"}));
    EXPECT_EQ(column(data(), "IPMLQPRV", "nocntblzar"), (std::vector<std::string>{"F", "T", "F"}));
}

TEST_F(Screens, ConceptsScreenCreatesAConceptAndItsTable) {
    ui::FrmConcep screen(services());
    EXPECT_EQ(screen.windowTitle(), "Conceptos");
    EXPECT_EQ(screen.grid()->model()->headerData(0, Qt::Horizontal).toString(), "Cógido");
    // The code can be typed only until it is accepted. Acceptance creates the rate table named
    // after it, so the code is locked from then on and the two cannot part.
    screen.nuevo();
    EXPECT_TRUE(screen.codeEditable());
    EXPECT_FALSE(screen.leaveCell(1, ""));
    EXPECT_FALSE(screen.leaveCell(1, "IMP"));
    EXPECT_EQ(ui.lastMessage().text, "Código ya Existe");
    EXPECT_TRUE(screen.leaveCell(1, "ALUMB"));
    EXPECT_FALSE(screen.codeEditable());
    EXPECT_TRUE(fs::exists(data() / "IPALUMB.DBF"));
    EXPECT_TRUE(screen.leaveCell(2, "ALUMBRADO PUBLICO"));
    ui.clear();
    // The answer is true in spite of the message: this check warns about "T" and lets the value
    // through, unlike the check of the code.
    EXPECT_TRUE(screen.leaveCell(3, "T"));  // stored after the message
    EXPECT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(column(data(), "IPCONCEP", "cntblzar").back(), "T");
    // Another new concept left without a code goes when the screen closes.
    screen.nuevo();
    screen.reject();
    EXPECT_EQ(column(data(), "IPCONCEP", "codcon"),
              (std::vector<std::string>{"IMPRE", "SOBTA", "BOMBE", "PAZSA", "ALUMB"}));
    EXPECT_EQ(column(data(), "IPCONCEP", "orden").back(), "5");
}

// The clerk types the new code, Tab, the description at once: the code box hands over to the
// description box without losing a key.
TEST_F(Screens, ConceptsHandTheNewCodeOverToTheDescriptionAsTyped) {
    ui::FrmConcep screen(services());
    // Shown so that the screen has a focus widget to receive the keys.
    screen.show();
    auto typeInto = [&](const QString& text) {
        for (QChar ch : text) {
            // The focus is asked for again at each character, so the text follows it from one box
            // to the next as a clerk's typing would.
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(screen.focusWidget(), &down);
        }
    };
    struct Case {
        int leaveBy;
        const char* code;
        const char* description;
    };
    // Both keys that leave the code box are tried, and the codes are typed in lower case because
    // the box turns them into capitals.
    for (const Case& c : {Case{Qt::Key_Tab, "alumb", "ALUMBRADO PUBLICO"},
                          Case{Qt::Key_Return, "aseo", "ASEO URBANO"}}) {
        screen.nuevo();
        // A code taken already is refused and its box keeps what was typed.
        typeInto("imp");
        key(screen.focusWidget(), c.leaveBy);
        EXPECT_EQ(ui.lastMessage().text, "Código ya Existe");
        auto* box = qobject_cast<QLineEdit*>(screen.focusWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "IMP");
        // The refused "IMP" is still in the box; without clearing it the next code would be added
        // behind it.
        box->clear();
        typeInto(c.code);
        // No events are processed between this key and the description, so the first letter
        // already has to find the description box in focus.
        key(screen.focusWidget(), c.leaveBy);
        typeInto(c.description);
        // The description is stored when its box is left, so it needs a key of its own before the
        // table is read.
        key(screen.focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(column(data(), "IPCONCEP", "codcon").back(),
                  QString(c.code).toUpper().toStdString());
        EXPECT_EQ(column(data(), "IPCONCEP", "descripcio").back(), c.description);
        EXPECT_FALSE(screen.codeEditable());
    }
}

// The rate-table editor uses the orden of the current concept twice: for the names a condition may
// use and for the concepts its look-up offers. BOMBE is third, so both are limited to IMPRE and
// SOBTA.
TEST_F(Screens, TheRateTableEditorChecksConditionsAndOffersEarlierConcepts) {
    createRateTable(data(), "BOMBE");
    ui::FrmConcep screen(services());
    screen.setCurrentRow(2);  // BOMBE, orden 3
    lookupScript = [&](QDialog& d) {
        auto* p = qobject_cast<FrmF4*>(&d);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->list().size(), 2u);  // IMPRE and SOBTA only
        p->grid()->setCurrentIndex(p->grid()->model()->index(0, 0));
        p->aceptar();
    };
    editorScript = [&](MiForma& f) {
        EXPECT_EQ(f.windowTitle(), "SOBRETASA BOMBERIL");
        EXPECT_EQ(f.model()->columnCount(), 7);
        EXPECT_EQ(f.model()->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(),
                  "Condición");
        f.nuevo();
        EXPECT_FALSE(f.leaveCell(6, "(XAVALUO > 1000"));
        EXPECT_EQ(ui.lastMessage().text, "Error de sintaxis");
        // PAZSA comes after BOMBE and is an unknown name here; SOBTA in the next line comes before
        // it and is accepted.
        EXPECT_FALSE(f.leaveCell(6, "PAZSA > 0"));
        EXPECT_TRUE(f.leaveCell(6, "XCLASE_PRE = 1 .AND. SOBTA >= 0"));
        f.editCell(7);
        f.openLookup(7);
        // The script picks IMPRE a second time, which is refused, so the box holds the code once.
        f.openLookup(7);
        EXPECT_EQ(ui.lastMessage().text, "Concepto ya fue incluido");
        EXPECT_EQ(f.cellBox()->text().trimmed(), "IMPRE");
        f.guardarYSalir();
    };
    screen.abrirTabla();
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(column(data(), "IPBOMBE", "condicion"),
              std::vector<std::string>{"XCLASE_PRE = 1 .AND. SOBTA >= 0"});
    EXPECT_EQ(column(data(), "IPBOMBE", "base"), std::vector<std::string>{"IMPRE"});
    // Its priority was seeded with the whole table.
    EXPECT_EQ(column(data(), "IPPRRIDA", "codcon").front(), "INTRS");
    EXPECT_EQ(screen.currentRow(), 2);
    // The condition check left the run's values alone.
    EXPECT_FALSE(program.vars().defined("XAVALUO"));
}

// Unfit characters are dropped as they are typed, while a text that still is no number is refused
// on leaving the cell.
TEST_F(Screens, RateNumberCellsTakeOnlyWhatTheirFieldsHold) {
    createRateTable(data(), "BOMBE");
    ui::FrmConcep screen(services());
    screen.setCurrentRow(2);
    editorScript = [&](MiForma& f) {
        f.nuevo();
        struct Typed {
            int column;
            const char* keys;
            const char* kept;
        };
        // The percentage field is 8 wide with 5 decimals. In "123.4567890" the 3 is dropped as a
        // third whole digit, and the digits after the fifth decimal too, which leaves "12.45678".
        // In column 5 the "x" and the comma are dropped from "1x2,000.5", leaving "12000.5".
        for (const Typed& t :
             {Typed{4, "abc", ""}, Typed{4, "1x2.5", "12.5"}, Typed{4, "123.4567890", "12.45678"},
              Typed{5, "1x2,000.5", "12000.5"}}) {
            f.editCell(t.column);
            ASSERT_NE(f.cellBox(), nullptr);
            f.cellBox()->clear();
            for (QChar ch : QString(t.keys)) {
                // Sent key by key and not set as a whole, so that the text passes the box's
                // handling of typed characters.
                QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                QApplication::sendEvent(f.cellBox(), &down);
            }
            EXPECT_EQ(f.cellBox()->text(), t.kept) << t.keys;
        }
        // The box still holds "12000.5" from the last row of the table above, and that is the
        // amount stored.
        ASSERT_TRUE(f.leaveCell(5, f.cellBox()->text()));
        ASSERT_TRUE(f.leaveCell(4, "7.25"));
        // What still cannot be read is refused by the box's name, and nothing takes its place.
        for (const char* bad : {"-", "."}) {
            ui.clear();
            f.editCell(4);
            EXPECT_FALSE(f.leaveCell(4, bad)) << bad;
            EXPECT_EQ(ui.lastMessage().text, "\"Porcentaje\" no es un número válido");
            EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
        }
        // The rate table is edited in place, so closing without the save button keeps the cells
        // already left: 7.25 and 12000.5 are found below.
        f.reject();
    };
    screen.abrirTabla();
    auto rates = openShared(data(), "IPBOMBE");
    ASSERT_EQ(liveRows(*rates).size(), 1u);
    EXPECT_DOUBLE_EQ(rates->get(1, rates->fieldIndex("porcentaje")).num(), 7.25);
    EXPECT_DOUBLE_EQ(rates->get(1, rates->fieldIndex("valor")).num(), 12000.5);
}

TEST_F(Screens, ConceptsDeletedWithTheirQuestion) {
    createRateTable(data(), "PAZSA");
    ui::FrmConcep screen(services());
    // The refusal rests on the line for SOBTA that the fixture's set-up puts in IPMLQPRV. It comes
    // without a question, so no answer is queued.
    screen.setCurrentRow(1);  // SOBTA: named by a line
    screen.eliminar();
    EXPECT_EQ(ui.lastMessage().text,
              "El concepto SOBTA es utilizado en la liquidación.  No debe ser eliminado");
    screen.setCurrentRow(3);
    ui.answer(Answer::Yes);
    screen.eliminar();
    EXPECT_FALSE(fs::exists(data() / "IPPAZSA.DBF"));
    // PAZSA was the last row, at 3, so the cursor steps back to 2.
    EXPECT_EQ(screen.currentRow(), 2);
    EXPECT_EQ(column(data(), "IPCONCEP", "codcon"),
              (std::vector<std::string>{"IMPRE", "SOBTA", "BOMBE"}));
    // The rate-table button does nothing on a row without a code.
    screen.nuevo();
    screen.abrirTabla();
    EXPECT_EQ(editors, 0);
}

}  // namespace reg::testing
