// The register window's co-owner and find windows, the auxiliary fields with their settings and
// code tables, and the assessed-value change, over a small register: the rules without windows
// first, then the windows worked as a user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "classlib/pick_list.h"
#include "classlib/ui/frmf4predios.h"
#include "classlib/ui/idcf4.h"
#include "classlib/ui/txtbtns.h"
#include "fichas_support.h"
#include "register/auxiliary.h"
#include "register/avaluo_change.h"
#include "register/coowners.h"
#include "register/property_search.h"
#include "register/ui/auxiliares.h"
#include "register/ui/frmbuscar.h"
#include "register/ui/frmcambiaravaluo.h"
#include "register/ui/frmf4aux.h"
#include "register/ui/frmfichas.h"
#include "register/ui/otrosprop.h"
#include "xbase/context.h"

namespace {

using fichas::testing::makeTable;
using fichas::testing::property;
using fichas::testing::RegisterFixture;
using reg::CoOwner;
using reg::ui::FrmFichas;
using xbase::Value;

// sendEvent runs the handler before it returns, so the effect of the key, even a whole window
// worked by the test's hook, is complete on the next line. The event carries no text, so it types
// nothing into a box.
void press(QWidget* w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
}

// Flattens each row to surname/name/type/number/phone so that a failed comparison prints readable
// rows. The cast writes the number as whole digits, "7000001" with no decimals; an empty phone
// leaves a trailing slash.
std::vector<std::string> names(const std::vector<CoOwner>& rows) {
    std::vector<std::string> out;
    for (const CoOwner& c : rows)
        out.push_back(c.apellidos + "/" + c.nombres + "/" + std::to_string(c.tipoIde) + "/" +
                      std::to_string(int64_t(c.identifica)) + "/" + c.telefono);
    return out;
}

using Strings = std::vector<std::string>;

// The register with a property whose code is the beginning of another's.
class Register : public RegisterFixture {
  protected:
    // The base set-up comes first and the tables are written before the context opens one of them.
    // The 14-digit code is record 2 although it sorts before the 15-digit code of record 1, so a
    // result in file order can be told from one in code order.
    void SetUp() override {
        RegisterFixture::SetUp();
        makeTable(data(), "IPMAE",
                  {property("010100010001000", "A0001", "PRIMERO"),
                   property("01010001000100", "A0004", "CORTO"),
                   property("010100010002000", "A0002", "SEGUNDO"),
                   property("010100010003000", "A0003", "TERCERO")});
        makeTable(data(), "IPOTRPRO",
                  {{"010100010001000", "MUÑOZ", "JOSÉ", 1, 7000001.0, "310"},
                   {"01010001000100", "CORTES", "ANA", 2, 9000001.0, ""},
                   {"010100010001000", "RUIZ", "EVA", 1, 7000002.0, "320"}});
        tag();
        // The area is borrowed from the context and is valid only while the context lives, so
        // tests use the pointer and do not free it.
        context = std::make_unique<xbase::TableContext>(data());
        area = &context->use("IPOTRPRO");
    }
    // The context goes before the base fixture is torn down; `area` dangles from this point on.
    void TearDown() override {
        context.reset();
        RegisterFixture::TearDown();
    }
    std::unique_ptr<xbase::TableContext> context;
    xbase::WorkArea* area = nullptr;
};

}  // namespace

TEST_F(Register, CoOwnersAreReadAndRewrittenByTheExactCodeOnly) {
    // The blanks around the code are trimmed before comparing. Both rows come back in file order
    // although another property's row lies between them.
    EXPECT_EQ(names(reg::readCoOwners(*area, " 010100010001000 ")),
              (Strings{"MUÑOZ/JOSÉ/1/7000001/310", "RUIZ/EVA/1/7000002/320"}));
    EXPECT_EQ(names(reg::readCoOwners(*area, "01010001000100")), Strings{"CORTES/ANA/2/9000001/"});
    // These ten digits begin both stored codes yet equal neither, so a prefix match would wrongly
    // return three rows here.
    EXPECT_TRUE(reg::readCoOwners(*area, "0101000100").empty());

    // Rewritten with texts trimmed; the shorter code's row stays as it was.
    ASSERT_TRUE(reg::storeCoOwners(
        *area, "010100010001000",
        {{"  RUIZ ", " EVA", 1, 7000002, " 320 "}, {"PÉREZ", "LUZ", 2, 800123, "555"}}));
    EXPECT_EQ(names(reg::readCoOwners(*area, "010100010001000")),
              (Strings{"RUIZ/EVA/1/7000002/320", "PÉREZ/LUZ/2/800123/555"}));
    EXPECT_EQ(names(reg::readCoOwners(*area, "01010001000100")), Strings{"CORTES/ANA/2/9000001/"});

    // Seen from another handle, as another workstation would.
    xbase::TableContext other(data());
    // A second context opens the table anew, so the two rows must have reached the file and not
    // just the first handle's memory.
    EXPECT_EQ(reg::readCoOwners(other.use("IPOTRPRO"), "010100010001000").size(), 2u);

    // Rewriting the shorter code leaves the longer code's rows alone.
    ASSERT_TRUE(reg::storeCoOwners(*area, "01010001000100", {}));
    // Storing an empty list is how a property loses its co-owners: the old rows go and nothing
    // takes their place.
    EXPECT_TRUE(reg::readCoOwners(*area, "01010001000100").empty());
    EXPECT_EQ(reg::readCoOwners(*area, "010100010001000").size(), 2u);

    // No row is ever stored under an empty code.
    const uint32_t rows = area->table().recordCount();
    // Three blanks trim to an empty code, and the store reports false. The record count is
    // compared as well, because a row under a blank code might not show up through the reader.
    EXPECT_FALSE(reg::storeCoOwners(*area, "   ", {{"X", "Y", 1, 1, ""}}));
    EXPECT_EQ(area->table().recordCount(), rows);
    EXPECT_TRUE(reg::readCoOwners(*area, "").empty());
}

// The thirteen digits of the first case begin both record 1 (15 digits) and record 2 (14 digits).
// Code order puts the shorter first, so record 2 is expected. An empty text finds nothing,
// although it begins every code.
TEST_F(Register, TheFindRuleTakesTheFirstCodeInCodeOrderThatBeginsWithTheText) {
    struct Case {
        std::string code;
        std::string found;  // the property's code; empty: none
    } cases[] = {
        {"0101000100010", "01010001000100"},  // the shorter code sorts first
        {"010100010002", "010100010002000"},
        {" 010100010003000 ", "010100010003000"},
        {"0202", ""},
        {"", ""},
    };
    auto t = xbase::Table::open(data() / "IPMAE.DBF");
    for (const Case& c : cases) {
        // The result is a record number counted from 1, which leaves 0 free to mean that no code
        // matches.
        const int64_t row = reg::firstPropertyWithPrefix(data(), c.code);
        if (c.found.empty()) {
            EXPECT_EQ(row, 0) << c.code;
            continue;
        }
        // This has to stop the test on 0, since the next line reads the record by that number.
        ASSERT_GT(row, 0) << c.code;
        std::string code = t->get(uint32_t(row), 0).str();
        // Cuts trailing blanks so that a padded field compares equal to the bare code. For a
        // wholly blank field find_last_not_of gives npos, npos + 1 wraps to 0, and the result is
        // an empty string.
        EXPECT_EQ(code.substr(0, code.find_last_not_of(' ') + 1), c.found) << c.code;
    }
}

TEST(AuxiliaryFields, TheSuffixTakesLettersAndDigitsOnlyAndNamesAnIcTable) {
    struct Case {
        std::string suffix;
        bool valid;
        std::optional<std::string> table;
    } cases[] = {
        {"ACTIV", true, "ICACTIV"},    {" uso1 ", true, "ICUSO1"},
        {"", true, std::nullopt},      {"AC TIV", false, std::nullopt},
        {"../X", false, std::nullopt}, {"A;B", false, std::nullopt},
        {"ÑU", false, std::nullopt},   {"A_B", false, std::nullopt},
    };
    // " uso1 " is trimmed and upper-cased into ICUSO1. An empty suffix is valid but has no table,
    // so validity alone does not mean there is something to look up. Path characters and non-ASCII
    // letters such as Ñ are refused, which keeps the table name a plain file name.
    for (const Case& c : cases) {
        EXPECT_EQ(reg::validAuxSuffix(c.suffix), c.valid) << c.suffix;
        EXPECT_EQ(reg::auxTable(c.suffix), c.table) << c.suffix;
    }
    // The limit is exclusive: 10 is refused and 11 is the smallest width taken.
    EXPECT_FALSE(reg::validAuxWidth(10));
    EXPECT_TRUE(reg::validAuxWidth(11));
}

TEST_F(Register, AuxiliarySettingsStartEmptyAndAreStoredWholeOrNotAtAll) {
    // With no settings file the read yields default slots instead of failing, and it does not
    // create the file, as the check on IPAMPAUX.MEM below confirms.
    const reg::AuxFields none = reg::readAuxFields(data());
    for (const reg::AuxField& f : none) EXPECT_EQ(f, reg::AuxField{});
    EXPECT_EQ(none[0].width, 150);
    EXPECT_FALSE(std::filesystem::exists(data() / "IPAMPAUX.MEM"));

    reg::AuxFields fields;
    fields[0] = {"Actividad", 200, "ACTIV"};
    fields[9] = {"Notaría", 80, ""};
    reg::writeAuxFields(data(), fields);
    // The comparison covers the whole array: the first and last slots as written, the accented
    // caption included, and the untouched slots between them still at their defaults.
    EXPECT_EQ(reg::readAuxFields(data()), fields);

    // Starts from valid settings and spoils one slot at a time, so each throw has a single cause:
    // first a blank inside the suffix, then a good suffix with a width of 10.
    reg::AuxFields bad = fields;
    bad[3] = {"Uso", 120, "US O"};
    EXPECT_THROW(reg::writeAuxFields(data(), bad), reg::AuxError);
    bad[3] = {"Uso", 10, "USO"};
    EXPECT_THROW(reg::writeAuxFields(data(), bad), reg::AuxError);
    // The earlier settings survive both refusals, so the check has to cover every slot before the
    // file is touched.
    EXPECT_EQ(reg::readAuxFields(data()), fields);
}

TEST_F(Register, AFieldsLookupRowsComeFromItsIcTable) {
    const auto def = xbase::makeField("codigo", 'C', 5);
    auto t = xbase::Table::create(data() / "ICACTIV.DBF",
                                  {def, xbase::makeField("descripcio", 'C', 40)}, {}, true);
    t->append({Value("COM"), Value("COMERCIO")});
    // append returns the new record's number, which is what setDeleted needs to mark that same
    // record.
    const uint32_t gone = t->append({Value("OLD"), Value("BORRADA")});
    t->setDeleted(gone, true);
    t->append({Value("IND"), Value("INDUSTRIA")});
    // Releases this handle before the look-up opens the table by itself.
    t.reset();
    // The lower-case suffix still finds ICACTIV. Of the three records the deleted one is skipped,
    // so row 1 of the result is IND, the third record in the file.
    const classlib::ListRows rows = reg::auxLookupRows(data(), "activ");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.cell(1, 0).str(), "IND");
    EXPECT_EQ(rows.cell(1, 1).str(), "INDUSTRIA");
    // A table that does not exist and a suffix that is not allowed raise the same error type, so a
    // caller can handle both in one place.
    EXPECT_THROW(reg::auxLookupRows(data(), "NADA"), classlib::LookupError);
    EXPECT_THROW(reg::auxLookupRows(data(), "../ICACTIV"), classlib::LookupError);
}

TEST_F(Register, AValueChangeReachesOnlyTheLoadedAccountsRowsOfEachYear) {
    makeTable(data(), "IPAVALUO",
              {{"A0001", 2011, 1000000.0},
               {"A0001", 2013, 1200000.0},
               {"A0001", 2012, 1100000.0},
               {"A0001", 2013, 1200000.0},  // the same year and value twice: one row shown
               {"A000", 2012, 7.0},
               {"*", "A0001", 2012, 9.0},
               {"A0002", 2012, 2000000.0}});
    // Seven records less the one marked deleted. The repeated 2013 row counts twice here, whereas
    // the list for one account below shows it once.
    EXPECT_EQ(reg::allValuations(data()).size(), 6u);
    // The account is trimmed, the years come back ascending although 2013 precedes 2012 in the
    // file, and the two identical 2013 rows fold into one.
    std::vector<reg::AccountValue> rows = reg::accountValuations(data(), " A0001 ");
    ASSERT_EQ(rows,
              (std::vector<reg::AccountValue>{
                  {2011, "A0001", 1000000}, {2012, "A0001", 1100000}, {2013, "A0001", 1200000}}));
    EXPECT_TRUE(reg::accountValuations(data(), "A00").empty());  // equal, not a beginning
    EXPECT_EQ(reg::accountValuations(data(), "A000").size(), 1u);

    rows[1].avaluo = 1150000;
    rows[2].avaluo = 1250000;
    // The count is of records written, not of years or of changed values: one for 2011, whose
    // value stays the same, one for 2012 and two for 2013.
    EXPECT_EQ(reg::changeValuations(data(), "A0001", rows), 4);  // both 2013 rows
    auto t = xbase::Table::open(data() / "IPAVALUO.DBF");
    std::vector<double> values;
    // Records are numbered from 1, and column 2 holds the value. Deleted records are read too, so
    // the list below has seven entries.
    for (uint32_t r = 1; r <= t->recordCount(); ++r) values.push_back(t->get(r, 2).num());
    // In file order: records 1 to 4 are the account's. The 7 of account A000, the 9 of the deleted
    // A0001 row and the 2000000 of A0002 keep their values.
    EXPECT_EQ(values, (std::vector<double>{1000000, 1250000, 1150000, 1250000, 7, 9, 2000000}));
}

namespace {

// Adds the main window to the small register and replaces the running of modal windows with a
// hook, so a test can work a dialog from code without blocking in its event loop.
class Windows : public Register {
  protected:
    void SetUp() override {
        Register::SetUp();
        // The last member is called wherever the program would run a modal window. It counts the
        // window and hands it to the test's hook; with no hook set, the window is only counted.
        services = std::make_unique<classlib::ui::Services>(
            classlib::ui::Services{program, ui, screens, [this](QDialog& d) {
                                       ++opened;
                                       if (onModal) onModal(d);
                                   }});
        window = std::make_unique<FrmFichas>(*services);
        // The registry receives a bare pointer while the unique_ptr keeps ownership.
        screens.add("frmfichas", window.get());
    }
    // The window uses the services and the register's tables, so it is destroyed before the base
    // class takes the context and the data away.
    void TearDown() override {
        window.reset();
        Register::TearDown();
    }
    QLineEdit* box(const char* name) { return window->findChild<QLineEdit*>(name); }
    QToolButton* button(const char* name) { return window->txtbtns()->button(name); }
    // Reads the list shown on the main window, surname and phone only, to compare what the user
    // sees with what the table holds.
    std::vector<std::string> coOwnerList() {
        std::vector<std::string> out;
        QTableWidget* g = window->coOwnerGrid();
        for (int i = 0; i < g->rowCount(); ++i)
            out.push_back((g->item(i, 0)->text() + "/" + g->item(i, 4)->text()).toStdString());
        return out;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& m : ui.messages()) out.push_back(m.text);
        return out;
    }

    desk::ScreenRegistry screens;
    std::unique_ptr<classlib::ui::Services> services;
    // Set by a test before it triggers a window. The hook may be entered again from inside itself
    // when one dialog opens another.
    std::function<void(QDialog&)> onModal;
    int opened = 0;
    std::unique_ptr<FrmFichas> window;
};

// Writes straight into the item, past the cell's editor and its limits. A newly added row may have
// no item yet, hence the creation first.
void cell(QTableWidget* grid, int row, int column, const QString& text) {
    if (!grid->item(row, column)) grid->setItem(row, column, new QTableWidgetItem);
    grid->item(row, column)->setText(text);
}

// Opens the cell's box as a double click would and types `text` into it key by key; returns
// what the box holds then. Enter stores it once the view is back in its loop.
QString typeInCell(QTableWidget* grid, int row, int column, const QString& text) {
    const QModelIndex at = grid->model()->index(row, column);
    grid->setCurrentIndex(at);
    grid->edit(at);
    // A cell that cannot be edited has no editor; the marker text then fails the caller's
    // comparison instead of crashing on a null pointer.
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(at));
    if (!editor) return "(no box)";
    editor->clear();
    for (QChar ch : text) {
        // Sending single characters puts each one through the box's validator and length limit;
        // setText would skip the validator. The key code is 0 because only the text matters.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(editor, &key);
    }
    // Read before Enter, because the view closes the editor afterwards and the pointer can no
    // longer be used.
    const QString kept = editor->text();
    press(editor, Qt::Key_Return);
    QApplication::processEvents();
    return kept;
}

}  // namespace

TEST_F(Windows, TheCoOwnerWindowEditsTheRowsOfThePropertyAndStoresThemOnSalir) {
    EXPECT_EQ(coOwnerList(), (Strings{"MUÑOZ/310", "RUIZ/320"}));
    onModal = [&](QDialog& d) {
        auto* w = qobject_cast<reg::ui::OtrosProp*>(&d);
        // A failed ASSERT inside the hook leaves only the lambda; the test itself goes on after
        // the click that opened the window. The counters and stored rows checked afterwards cover
        // that case.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle(), "Otros Propietarios   010100010001000   PRIMERO");
        EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
        ASSERT_EQ(w->grid()->rowCount(), 2);
        EXPECT_EQ(w->current(), 0);
        w->button("Siguente")->click();
        EXPECT_EQ(w->current(), 1);
        // On the last row the move is refused with a brief message and the position stays at 1.
        w->button("Siguente")->click();
        EXPECT_EQ(w->current(), 1);
        EXPECT_EQ(texts().back(), "Final de Fichero");
        EXPECT_EQ(ui.messages().back().timeoutMs, 500);
        w->button("Primero")->click();
        // The answer is queued before the click, because the question is asked and answered while
        // click() is still running.
        ui.answer(desk::Answer::No);
        w->button("Eliminar")->click();
        EXPECT_FALSE(w->grid()->isRowHidden(0));
        ui.answer(desk::Answer::Yes);
        w->button("Eliminar")->click();
        EXPECT_EQ(ui.messages().back().text, "Principio de fichero");
        // Eliminar leaves two messages: the question, now second from the end, and then the notice
        // that the first row has been reached.
        EXPECT_EQ(ui.messages()[ui.messages().size() - 2].title, "¡ATENCION!");
        // A deleted row is hidden, not removed, so the row numbers do not shift: the survivor is
        // still row 1 and the new row becomes row 2. Code that walks the grid has to skip hidden
        // rows.
        EXPECT_TRUE(w->grid()->isRowHidden(0));
        EXPECT_EQ(w->current(), 1);
        w->button("Nuevo")->click();
        EXPECT_EQ(w->current(), 2);
        cell(w->grid(), 2, 0, " GARCÍA ");
        cell(w->grid(), 2, 1, "LUIS");
        cell(w->grid(), 2, 2, "2");
        cell(w->grid(), 2, 3, "800123");
        cell(w->grid(), 2, 4, " 555 ");
        press(w, Qt::Key_Escape);  // no way out but Salir
        EXPECT_EQ(w->result(), 0);
        w->button("Salir")->click();
        EXPECT_EQ(w->result(), QDialog::Accepted);
    };
    // The click returns only after the hook has worked the whole window, so the checks that follow
    // see the finished result.
    window->findChild<QPushButton*>("cmdOtros")->click();
    EXPECT_EQ(opened, 1);
    // Both queued answers were consumed, so each press of Eliminar did ask.
    EXPECT_TRUE(ui.allAnswersUsed());
    EXPECT_EQ(coOwnerList(), (Strings{"RUIZ/320", "GARCÍA/555"}));
    // The hidden row is left out, the survivor keeps its place, and the new row follows with the
    // blanks around its surname and phone trimmed.
    EXPECT_EQ(names(reg::readCoOwners(*area, "010100010001000")),
              (Strings{"RUIZ/EVA/1/7000002/320", "GARCÍA/LUIS/2/800123/555"}));
    EXPECT_EQ(reg::readCoOwners(*area, "01010001000100").size(), 1u);

    // Deleting the only co-owners leaves the property without any, and the list empty at once.
    onModal = [&](QDialog& d) {
        auto* w = qobject_cast<reg::ui::OtrosProp*>(&d);
        ASSERT_NE(w, nullptr);
        // No navigation is needed between the two deletions, since the window moves to the
        // remaining row by itself. Each one takes its own answer.
        for (int i = 0; i < 2; ++i) {
            ui.answer(desk::Answer::Yes);
            w->button("Eliminar")->click();
        }
        w->salir();
    };
    window->findChild<QPushButton*>("cmdOtros")->click();
    EXPECT_TRUE(coOwnerList().empty());
    EXPECT_TRUE(reg::readCoOwners(*area, "010100010001000").empty());
}

// The cells take what the fields hold, as typed; a row that still cannot be stored keeps the
// window open with every row, the stored ones untouched.
TEST_F(Windows, TheCoOwnerCellsTakeWhatTheirFieldsHoldAndAFailedStoreKeepsTheRows) {
    onModal = [&](QDialog& d) {
        auto* w = qobject_cast<reg::ui::OtrosProp*>(&d);
        ASSERT_NE(w, nullptr);
        w->nuevo();
        QTableWidget* grid = w->grid();
        struct Case {
            int column;
            QString typed, kept;
        } cases[] = {
            {0, QString(30, 'A'), QString(25, 'A')},
            {1, QString(45, 'B'), QString(40, 'B')},
            {2, "CC1", "1"},
            {2, "123", "12"},
            {3, "8-001.23", "800123"},
            {4, "301 555 1234 ext 12345678", "301 555 1234 ext 123"},
        };
        // Each case starts from a cleared box. Column 2 is typed twice: "CC1" keeps its digit,
        // "123" stops at two digits, and that 12 is the value stored in the end. The phone is cut
        // at 20 characters, separators in the number are dropped.
        for (const Case& c : cases)
            EXPECT_EQ(typeInCell(grid, 2, c.column, c.typed), c.kept)
                << c.column << " " << c.typed.toStdString();
        // The loop checked the box while it was open; this checks that Enter carried the text into
        // the item.
        EXPECT_EQ(grid->item(2, 3)->text(), "800123");
        EXPECT_EQ(grid->item(2, 4)->text(), "301 555 1234 ext 123");
        // A value put past the cell's box (a row pasted in) is too wide for its field.
        cell(grid, 2, 0, QString(30, 'Z'));
        // Thirty characters do not fit the 25 of the surname field, so the store fails: the result
        // stays 0, the message names the table, the grid keeps its three rows and the file its
        // two.
        w->salir();
        EXPECT_EQ(w->result(), 0);
        EXPECT_NE(texts().back().find("IPOTRPRO"), std::string::npos);
        EXPECT_EQ(grid->rowCount(), 3);
        EXPECT_EQ(names(reg::readCoOwners(*area, "010100010001000")).size(), 2u);
        // The same window is corrected and left again, which shows that a failed store does not
        // spoil a later one.
        cell(grid, 2, 0, "ZAPATA");
        w->salir();
        EXPECT_EQ(w->result(), QDialog::Accepted);
    };
    window->findChild<QPushButton*>("cmdOtros")->click();
    ASSERT_EQ(opened, 1);
    const auto stored = names(reg::readCoOwners(*area, "010100010001000"));
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2], "ZAPATA/" + std::string(40, 'B') + "/12/800123/301 555 1234 ext 123");
}

TEST_F(Windows, CoOwnersOfAPropertyWithoutACodeAreNotStored) {
    // This button is Nuevo while browsing and Grabar while a record is being edited; a later test
    // saves with it.
    button("cmdAdd")->click();  // Nuevo: the code box is empty
    ASSERT_TRUE(box("txtCodpre")->text().isEmpty());
    const uint32_t rows = area->table().recordCount();
    onModal = [&](QDialog& d) {
        auto* w = qobject_cast<reg::ui::OtrosProp*>(&d);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->grid()->rowCount(), 0);
        w->nuevo();
        cell(w->grid(), 0, 0, "SIN CODIGO");
        w->salir();
    };
    window->findChild<QPushButton*>("cmdOtros")->click();
    // The window opens and takes rows even without a code; the refusal comes on leaving, with this
    // message and no record added.
    EXPECT_EQ(texts().back(), std::string(reg::otrosprop_text::SinCodigo));
    EXPECT_EQ(area->table().recordCount(), rows);
}

TEST_F(Windows, TheFindWindowRefusesAnUnknownCodeAndMovesToTheFirstThatBeginsWithIt) {
    int found = 0;
    // Serves two windows: the find window, and the property look-up that F4 opens from inside it.
    // The second call runs while the first is still waiting in press().
    onModal = [&](QDialog& d) {
        if (auto* f = qobject_cast<classlib::ui::FrmF4Predios*>(&d)) {
            EXPECT_EQ(classlib::Protocol(program).f4de(), "FICHAS");
            // The row is found by its code, so the test does not depend on the order of the
            // look-up's list.
            for (size_t i = 0; i < f->list().size(); ++i)
                if (f->list().row(i).codpre == "010100010003000")
                    f->grid()->setCurrentIndex(f->grid()->model()->index(int(i), 0));
            f->aceptar();
            return;
        }
        auto* b = qobject_cast<reg::ui::FrmBuscar*>(&d);
        ASSERT_NE(b, nullptr);
        ++found;
        EXPECT_EQ(b->windowTitle(), "Buscar");
        if (found == 1) {
            b->box()->setText("0202");
            // leave() reports whether the code was accepted. A refusal empties the box and keeps
            // the window open for another try.
            EXPECT_FALSE(b->box()->leave());
            EXPECT_EQ(ui.messages().back().text, "CODIGO NO EXISTE");
            EXPECT_EQ(ui.messages().back().icon, desk::Icon::Stop);
            EXPECT_TRUE(b->box()->text().isEmpty());
            press(b->box(), Qt::Key_F4);  // the look-up writes its choice into the box
            EXPECT_EQ(b->box()->text(), "010100010003000");
            EXPECT_TRUE(b->box()->leave());
        } else {
            // These thirteen digits begin two codes; the window must land on the shorter one, as
            // the find rule does.
            b->box()->setText("0101000100010");
            EXPECT_TRUE(b->box()->leave());
        }
        EXPECT_EQ(b->result(), QDialog::Accepted);
    };
    button("cmdFind")->click();
    // Finding a property moves the main window and reloads its co-owner list, which is empty for
    // this one.
    EXPECT_EQ(box("txtNombre_pre")->text(), "TERCERO");
    EXPECT_EQ(coOwnerList(), Strings{});
    EXPECT_EQ(classlib::Protocol(program).f4de(), "FICHAS");
    button("cmdFind")->click();
    EXPECT_EQ(box("txtCodpre")->text(), "01010001000100");
    EXPECT_EQ(coOwnerList(), Strings{"CORTES/"});
    // Guards against the hook not being called at all, in which case its checks would pass unseen.
    EXPECT_EQ(found, 2);
}

TEST_F(Windows, TheAuxiliaryPageShowsTheConfiguredFieldsAndOffersTheirCodeTables) {
    QTabWidget* pages = window->pageframe();
    // The boxes are numbered from 1 and the settings from 0, so txtaux_2 is described by
    // fields[1].
    auto* aux2 = box("txtaux_2");
    auto* aux3 = box("txtaux_3");
    ASSERT_TRUE(aux2 && aux3);
    pages->setCurrentIndex(2);
    // isHidden reports a box hidden on purpose; isVisible would also be false merely because the
    // window is not on the screen.
    for (int n = 1; n <= 10; ++n)  // without the settings file nothing shows
        EXPECT_TRUE(box(("txtaux_" + std::to_string(n)).c_str())->isHidden()) << n;

    reg::AuxFields fields;
    fields[1] = {"Actividad", 200, "ACTIV"};
    fields[2] = {"Libre", 120, ""};
    reg::writeAuxFields(data(), fields);
    auto t = xbase::Table::create(
        data() / "ICACTIV.DBF",
        {xbase::makeField("codigo", 'C', 5), xbase::makeField("descripcio", 'C', 40)}, {}, true);
    t->append({Value("COM"), Value("COMERCIO")});
    t->append({Value("IND"), Value("INDUSTRIA")});
    t.reset();
    // Choosing the page already current does nothing in a QTabWidget, so the test leaves it and
    // returns to trigger the activation.
    pages->setCurrentIndex(0);
    pages->setCurrentIndex(2);  // read again on every activation
    EXPECT_TRUE(box("txtaux_1")->isHidden());
    EXPECT_FALSE(aux2->isHidden());
    EXPECT_EQ(aux2->width(), 200);
    EXPECT_FALSE(aux3->isHidden());
    auto labels = pages->widget(2)->findChildren<QLabel*>();
    bool captioned = false;
    // The label is looked for by its text and must also be unhidden, since a caption that is set
    // but hidden would not help the user.
    for (QLabel* l : labels) captioned = captioned || (l->text() == "Actividad" && !l->isHidden());
    EXPECT_TRUE(captioned);

    // Browsing: F4 offers nothing.
    press(aux2, Qt::Key_F4);
    EXPECT_EQ(opened, 0);

    button("cmdEdit")->click();
    int offered = 0;
    onModal = [&](QDialog& d) {
        auto* f = qobject_cast<reg::ui::FrmF4Aux*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Tablas Auxiliares");
        ASSERT_EQ(f->grid()->model()->rowCount(), 2);
        EXPECT_EQ(f->grid()->model()->headerData(1, Qt::Horizontal).toString(), "Descripción");
        ++offered;
        // The row is selected before both outcomes, so the cancelled round proves that selecting
        // alone writes nothing into the box.
        f->grid()->setCurrentIndex(f->grid()->model()->index(1, 0));
        if (offered == 1)
            f->reject();
        else
            press(f->grid(), Qt::Key_Return);
    };
    press(aux2, Qt::Key_F4);
    EXPECT_EQ(aux2->text(), "");  // Cancelar writes nothing
    press(aux2, Qt::Key_F4);      // the same table again
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(aux2->text(), "IND");  // the code, not the description
    press(aux3, Qt::Key_F4);         // no suffix: a free-text box
    EXPECT_EQ(offered, 2);
    button("cmdAdd")->click();  // Grabar
    auto mae = xbase::Table::open(data() / "IPMAE.DBF");
    // Read from the file through a new handle, in record 1, the property being edited. Only the
    // first three characters are compared, since the field may be padded with blanks.
    EXPECT_EQ(mae->get(1, mae->fieldIndex("aux_2")).str().substr(0, 3), "IND");
}

TEST_F(Windows, TheSettingsScreenRefusesNarrowWidthsAndBadSuffixesAndCancelWritesNothing) {
    {
        reg::ui::Auxiliares screen(*services);
        EXPECT_EQ(screen.windowTitle(), "Campos Auxiliares");
        for (int i = 0; i < 10; ++i) {
            EXPECT_TRUE(screen.caption(i)->text().isEmpty());
            EXPECT_EQ(screen.width(i)->value(), 150);
        }
        screen.caption(0)->setText("Actividad");
        screen.suffix(0)->setText("ACTIV");
        // The spin box itself accepts 10; the limit is applied by aceptar, which shows the message
        // and writes no file.
        screen.width(0)->setValue(10);
        screen.aceptar();
        EXPECT_EQ(texts().back(), "El valor debe ser mayor a 10");
        EXPECT_FALSE(std::filesystem::exists(data() / "IPAMPAUX.MEM"));
        screen.width(0)->setValue(11);
        screen.suffix(0)->setText("ACT;X");
        // The width is now good and only the suffix is wrong, so this refusal can come from
        // nothing else.
        screen.aceptar();
        EXPECT_EQ(texts().back(), std::string(reg::aux_text::SufijoInvalido));
        EXPECT_FALSE(std::filesystem::exists(data() / "IPAMPAUX.MEM"));
        screen.suffix(0)->setText("ACTIV");
        screen.aceptar();
        EXPECT_EQ(screen.result(), QDialog::Accepted);
    }
    EXPECT_EQ(reg::readAuxFields(data())[0], (reg::AuxField{"Actividad", 11, "ACTIV"}));
    // A second window starts from the stored settings, and cancelling it after an edit leaves them
    // as they were.
    reg::ui::Auxiliares again(*services);
    EXPECT_EQ(again.caption(0)->text(), "Actividad");
    EXPECT_EQ(again.width(0)->value(), 11);
    again.caption(0)->setText("Otra");
    again.reject();
    EXPECT_EQ(reg::readAuxFields(data())[0].caption, "Actividad");
}

TEST_F(Windows, TheValueChangeLoadsAnAccountEditsItsYearsAndSavesOnYes) {
    // The registry keeps a bare pointer to this local window; the registry belongs to the fixture
    // and outlives it, so nothing may look the screen up after the test body ends.
    reg::ui::FrmCambiarAvaluo w(*services);
    screens.add("frmcambiaravaluo", &w);
    EXPECT_EQ(w.windowTitle(), "Cambiar Avaluos");
    EXPECT_EQ(w.grid()->rowCount(), 5);  // every assessed value
    // Before an account is loaded the grid lists everyone's values, so saving stays disabled.
    EXPECT_FALSE(w.guardarButton()->isEnabled());
    onModal = [&](QDialog& d) {
        auto* f = qobject_cast<classlib::ui::FrmF4Predios*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(classlib::Protocol(program).f4de(), "AVAL");
        f->grid()->setCurrentIndex(f->grid()->model()->index(0, 0));  // by account: A0001
        f->aceptar();
    };
    // Enter on an empty box opens the look-up and writes the chosen account; it takes a second
    // Enter, with the account in the box, to load its rows.
    press(w.accountBox(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w.accountBox()->text(), "A0001");
    press(w.accountBox(), Qt::Key_Return);
    ASSERT_TRUE(w.loaded());
    EXPECT_EQ(program.text("CodCuenta"), "A0001");
    ASSERT_EQ(w.grid()->rowCount(), 3);
    Strings years;
    for (int r = 0; r < 3; ++r) years.push_back(w.grid()->item(r, 0)->text().toStdString());
    EXPECT_EQ(years, (Strings{"2011", "2012", "2014"}));
    // The year identifies the row to be changed, so its cell is locked and only the value can be
    // typed.
    EXPECT_FALSE(w.grid()->item(1, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(w.grid()->item(1, 2)->flags() & Qt::ItemIsEditable);
    // Values are shown with thousands separators and typed in whole pesos: letters, signs and
    // separators are not taken.
    EXPECT_EQ(w.grid()->item(1, 2)->text(), "1,100,000");
    // The sign, the points and the letter are dropped while typing, leaving 1150000; once stored,
    // the cell shows it with separators again.
    EXPECT_EQ(typeInCell(w.grid(), 1, 2, "-1.150.000x"), "1150000");
    EXPECT_EQ(w.grid()->item(1, 2)->text(), "1,150,000");

    ui.answer(desk::Answer::No);
    w.guardarButton()->click();
    // Index 1 is 2012, as the years come ascending. Answering No leaves the file at the old value
    // but keeps the typed one in the grid, so the user can still save it.
    EXPECT_EQ(reg::accountValuations(data(), "A0001")[1].avaluo, 1100000);
    EXPECT_EQ(w.grid()->item(1, 2)->text(), "1,150,000");
    ui.answer(desk::Answer::Yes);
    w.guardarButton()->click();
    EXPECT_EQ(texts().back(), "El Cambio de los Avaluos Realizado con Exito");
    const auto stored = reg::accountValuations(data(), "A0001");
    EXPECT_EQ(stored[0].avaluo, 1000000);
    EXPECT_EQ(stored[1].avaluo, 1150000);
    EXPECT_EQ(stored[2].avaluo, 1300000);
    EXPECT_EQ(reg::accountValuations(data(), "A0002")[0].avaluo, 2000000);

    // The beginning of an account finds none.
    w.accountBox()->setText("A000");
    // "A000" begins A0001 but equals no account here. The failed load also drops the previous
    // account: the grid returns to all five values and saving is disabled, so old rows cannot be
    // saved under a wrong account.
    press(w.accountBox(), Qt::Key_Return);
    EXPECT_EQ(texts().back(), "NO Existe este Codigo de Predio");
    EXPECT_FALSE(w.loaded());
    EXPECT_FALSE(w.guardarButton()->isEnabled());
    EXPECT_EQ(w.grid()->rowCount(), 5);
    EXPECT_TRUE(ui.allAnswersUsed());
}
