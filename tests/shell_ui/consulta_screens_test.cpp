// The table query and the command editor offscreen with the scripted Ui, and their openers in
// the menu and the dispatcher.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include "desk/scripted_ui.h"
#include "platform/platform_test_support.h"
#include "shell/menu_def.h"
#include "shell/program.h"
#include "shell/ui/application.h"
#include "shell/ui/command_editor_screen.h"
#include "shell/ui/frmconsulta.h"
#include "shell/ui/main_window.h"
#include "shell/ui/shell_module.h"
#include "shell/ui/user_dialogs.h"
#include "templates/template_def.h"
#include "xbase/table.h"

namespace shell::ui {
namespace {

namespace fs = std::filesystem;
using xbase::Value;

// A key pressed and released on a widget, as the keyboard delivers it.
void press(QWidget* w, int key, const QString& text = {}) {
    // sendEvent delivers straight to the widget and returns after its handlers have run, so a test
    // can check the effect right after press. It takes no ownership, which is why the events can
    // live on the stack.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}

// Offscreen activation arrives through the event loop, so this polls up to 100 times with 10 ms
// pauses, about one second. A false return means the window never became active and focus checks
// would mean nothing.
bool activate(QWidget& w) {
    w.show();
    w.activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != &w; ++i) {
        QApplication::processEvents();
        ::usleep(10000);
    }
    return QApplication::activeWindow() == &w;
}

// Gives each test its own data folder, named by process id and test name so that parallel runs do
// not collide, with a three-record IPMAE table whose second record is marked deleted.
class ConsultaScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("consulta_ui_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "DATOS");
        program.setFolders(root, "DATOS");
        auto t =
            xbase::Table::create(data() / "IPMAE.DBF", {xbase::makeField("CODPRE", 'C', 10),
                                                        xbase::makeField("CUENTAPRE", 'C', 8),
                                                        xbase::makeField("AVALUO", 'N', 12, 2)});
        t->append({Value("0001"), Value("C1"), Value(100)});
        // append returns the record number, which setDeleted needs. Record 0002 stays in the file
        // but must not appear in query results or be changed by a script.
        const uint32_t gone = t->append({Value("0002"), Value("C2"), Value(200)});
        t->setDeleted(gone, true);
        t->append({Value("0003"), Value("C3"), Value(300)});
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path data() const { return root / "DATOS"; }

    // A fatal ASSERT cannot be used in a function that returns a value, so a missing button is
    // recorded as a failure with its name and null is returned.
    static QPushButton* button(QWidget& w, const char* name) {
        auto* b = w.findChild<QPushButton*>(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    }

    fs::path root;
    // Must stay declared before program, which is constructed from it; members are built in this
    // order and destroyed in reverse.
    desk::ScriptedUi ui;
    Program program{ui};
};

TEST_F(ConsultaScreensTest, TheQueryShowsItsResultReadOnlyAndWritesTheSpreadsheet) {
    FrmConsulta w(program);
    EXPECT_EQ(w.windowTitle(), "Consulta");
    EXPECT_TRUE(w.isModal());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    w.show();
    // Lower case and no extension on purpose: the query still has to find IPMAE.DBF and show its
    // headers in capitals.
    w.tableBox()->setText("ipmae");
    w.fieldsBox()->setText("codpre,cuentapre");
    w.spreadsheetBox()->setText("predios");
    // click() runs the connected handlers before it returns, so the browse and the spreadsheet can
    // be checked on the next lines.
    button(w, "cmdAceptar")->click();
    EXPECT_TRUE(ui.calls().empty());

    ASSERT_NE(w.browse(), nullptr);
    auto* grid = w.browse()->findChild<QTableView*>("Grid1");
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->columnCount(), 2);
    ASSERT_EQ(m->rowCount(), 2);  // the deleted row left out
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "CUENTAPRE");
    // Row 1 is the second live record, so it holds 0003 and not 0002. Trimming keeps the check
    // free of padding to the field's ten characters.
    EXPECT_EQ(m->data(m->index(1, 0), Qt::DisplayRole).toString().trimmed(), "0003");
    EXPECT_FALSE(m->flags(m->index(0, 0)) & Qt::ItemIsEditable);
    const std::string dump = platform_test::xlrdDump(data() / "predios.XLS");
    // The dump's first line is skipped. The others start with row and column: headers in row 0,
    // then 0001 in row 1 and 0003 in row 2, so the deleted record is missing here too and the
    // leading zeros survive.
    EXPECT_EQ(dump.substr(dump.find('\n') + 1),
              "0 0 1 CODPRE\n0 1 1 CUENTAPRE\n1 0 1 0001\n1 1 1 C1\n2 0 1 0003\n2 1 1 C3\n");

    // Closing the browse closes the result; the window waits for the next query.
    w.browse()->close();
    QApplication::processEvents();
    EXPECT_EQ(w.query().result(), nullptr);
    EXPECT_TRUE(w.isVisible());

    w.tableBox()->setText("NOHAY");
    button(w, "cmdAceptar")->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.lastMessage().text, "La tabla consultada no existe");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
    EXPECT_EQ(ui.lastMessage().title, desk::kTitle);
    // The failed query leaves no browse behind, neither a new one nor the one closed above.
    EXPECT_EQ(w.browse(), nullptr);

    w.tableBox()->setText("ipmae");
    w.fieldsBox()->clear();
    w.spreadsheetBox()->clear();
    button(w, "cmdAceptar")->click();
    ASSERT_NE(w.browse(), nullptr);
    // With the fields box empty the result has all three columns of the table, and with the
    // spreadsheet box empty the query still shows its browse.
    EXPECT_EQ(w.browse()->findChild<QTableView*>("Grid1")->model()->columnCount(), 3);
    // Escape closes the window, and with it the browse and the result.
    press(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.query().result(), nullptr);
    EXPECT_EQ(w.browse(), nullptr);
}

TEST_F(ConsultaScreensTest, LeavingTheEmptyTableNameTellsAndLetsTheCursorMoveOn) {
    FrmConsulta w(program);
    // QApplication::focusWidget, checked at the end, reports a widget only while one of the
    // program's windows is active.
    ASSERT_TRUE(activate(w));
    w.tableBox()->setFocus();
    press(w.tableBox(), Qt::Key_Tab);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.lastMessage().text, "Debe digitar el nombre de la tabla");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Information);
    // The message is a notice and does not hold the cursor: Tab still reaches the next box.
    EXPECT_EQ(QApplication::focusWidget(), w.conditionBox());
}

TEST_F(ConsultaScreensTest, EachKeyInTheNameLoadsTheScriptNamedBeforeIt) {
    for (auto [file, text] : {std::pair{"IP.TOO", "* vacio"}, std::pair{"IPA.TOO", "* A"},
                              std::pair{"IPAB.TOO", "USE ipmae\r\nREPLACE avaluo WITH 1 ALL"}})
        std::ofstream(data() / file, std::ios::binary) << text;
    CommandEditorScreen w(program);
    EXPECT_EQ(w.windowTitle(), "Editor de comandos");
    EXPECT_FALSE(w.isModal());
    w.show();
    w.nameBox()->setFocus();
    std::vector<QString> seen;
    for (auto [key, text] :
         {std::pair{Qt::Key_A, "A"}, std::pair{Qt::Key_B, "B"}, std::pair{Qt::Key_Return, "\r"}}) {
        // The text is read after each key, not once at the end, because the point is which script
        // each single key brings up.
        press(w.nameBox(), key, text);
        seen.push_back(w.editor()->toPlainText());
    }
    // The load lags one key behind the name: A brings IP.TOO, B brings IPA.TOO and Return brings
    // IPAB.TOO. The file's CR LF pairs appear as plain line feeds in the editor.
    EXPECT_EQ(seen,
              (std::vector<QString>{"* vacio", "* A", "USE ipmae\nREPLACE avaluo WITH 1 ALL"}));

    button(w, "cmdEjecutar")->click();
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.lastMessage().text, "Proceso ejecutado con éxito");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::None);
    auto t = xbase::Table::open(data() / "IPMAE.DBF", xbase::OpenMode::Exclusive);
    // get takes the record number from 1 and the field from 0, so this is AVALUO of record 1,
    // changed from 100 to 1.
    EXPECT_EQ(t->get(1, 2), Value(1.0));
    EXPECT_EQ(t->get(2, 2), Value(200.0));  // deleted
    t.reset();

    w.editor()->setPlainText("USE ipmae\nREPLACE nada WITH 1");
    button(w, "cmdGuardar")->click();
    EXPECT_EQ(ui.messages().size(), 1u);  // saving says nothing
    std::ifstream in(data() / "IPAB.TOO", std::ios::binary);
    // Saving turns the editor's line feeds back into CR LF, the form the script had on disk.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "USE ipmae\r\nREPLACE nada WITH 1");
    button(w, "cmdEjecutar")->click();
    EXPECT_TRUE(ui.lastMessage().text.starts_with("Error en la línea 2: "));
    button(w, "cmdSalir")->click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ConsultaScreensTest, TheMenuAndTheDispatcherOpenBothScreens) {
    // Static, so the empty list outlives the Application built from it.
    static const std::vector<templates::TemplateDef> noTemplates;
    Application app(program, ui, noTemplates);
    registerModule(app);
    program.logIn("ANA", Rights{});  // both are open to every user logged in
    EXPECT_TRUE(app.modules().handlesCode("IMP55"));
    // The query is modal: the dispatch stays open until it closes.
    bool seen = false;
    // callmodulo does not return while the modal query is open, so the checks are queued first and
    // run inside its event loop. Closing the window there is what lets the call below return.
    QTimer::singleShot(0, [&] {
        auto* q = qobject_cast<FrmConsulta*>(app.screens().find("frmconsulta"));
        ASSERT_NE(q, nullptr);
        EXPECT_TRUE(q->isVisible());
        EXPECT_EQ(app.dispatcher().running(), "IMP55");
        seen = true;
        q->close();
    });
    app.dispatcher().callmodulo("IMP55");
    // Shows that the queued checks ran; an ASSERT failing inside the lambda leaves only the
    // lambda, with seen still false.
    EXPECT_TRUE(seen);
    EXPECT_EQ(app.dispatcher().running(), "");

    std::vector<MenuBar> bars = menuBars("otrosproce");
    // Looked up by caption, so the test does not depend on the bar's position in the popup.
    auto bar = std::find_if(bars.begin(), bars.end(),
                            [](const MenuBar& b) { return b.caption == "Editor de comandos"; });
    ASSERT_NE(bar, bars.end());
    EXPECT_TRUE(app.runBar(*bar));
    // The editor is not modal, so runBar has already returned while the window is still open.
    auto* e = qobject_cast<CommandEditorScreen*>(app.screens().find("frmtools"));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    e->close();
}

}  // namespace
}  // namespace shell::ui
