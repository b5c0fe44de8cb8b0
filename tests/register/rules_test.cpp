// The register's rules without windows: the table editor's per-code rules and checks, the
// record bar over an in-place table, the liquidation lines' numbering and save, the concepts'
// creation and deletion, the payment priorities and the condition check's names.

#include <gtest/gtest.h>

#include <filesystem>

#include "classlib/table_editor.h"
#include "register/concepts.h"
#include "register/liquidation_lines.h"
#include "register/parameter_tables.h"
#include "register_support.h"
#include "xbase/expr/environment.h"
#include "xbase/table.h"

namespace reg::testing {

namespace fs = std::filesystem;
using classlib::CellCheck;
using classlib::CellLookup;
using desk::Answer;
using desk::Icon;
using xbase::Value;

// The rules depend on code and column alone, so no data folder is needed. The TABCO rows sit on
// the edges of the ranges: 4 and 8 share the account rule, 9 and 20 the budget rule, and 21 is
// already outside. Look-up and check are independent: TABCO 2 has a look-up without a check,
// CONCEPTOS 6 a check without a look-up.
TEST(CellRules, EachCodeAndColumn) {
    struct Case {
        const char* code;
        int column;
        CellLookup lookup;
        CellCheck check;
    } cases[] = {
        {"TABCO", 1, CellLookup::None, CellCheck::None},
        {"TABCO", 2, CellLookup::Concept, CellCheck::None},
        {"TABCO", 3, CellLookup::Accounts, CellCheck::Account},
        {"TABCO", 4, CellLookup::AccountsOnCode, CellCheck::Account},
        {"TABCO", 8, CellLookup::AccountsOnCode, CellCheck::Account},
        {"TABCO", 9, CellLookup::BudgetOnCode, CellCheck::Budget},
        {"TABCO", 20, CellLookup::BudgetOnCode, CellCheck::Budget},
        {"TABCO", 21, CellLookup::None, CellCheck::None},
        {"INAAN", 3, CellLookup::ConceptList, CellCheck::ConceptList},
        {"DEAAN", 3, CellLookup::ConceptList, CellCheck::ConceptList},
        {"DEAAN", 2, CellLookup::None, CellCheck::None},
        {"DIAAC", 5, CellLookup::ConceptList, CellCheck::ConceptList},
        {"DIAAC", 3, CellLookup::None, CellCheck::None},
        {"CONCEPTOS", 6, CellLookup::None, CellCheck::Condition},
        {"CONCEPTOS", 7, CellLookup::EarlierConcepts, CellCheck::None},
        {"CONCEPTOS", 4, CellLookup::None, CellCheck::None},
        {"ZONAS", 1, CellLookup::None, CellCheck::None},
        {"PRIAB", 3, CellLookup::None, CellCheck::None},
    };
    for (const Case& c : cases) {
        // Columns count from 1 here, unlike the cells of a Row, which count from 0.
        const classlib::CellRule r = classlib::cellRule(c.code, c.column);
        EXPECT_EQ(r.lookup, c.lookup) << c.code << " " << c.column;
        EXPECT_EQ(r.check, c.check) << c.code << " " << c.column;
    }
}

using Checks = DataFixture;

// Both checks take the cell's text as typed: empty passes, blanks around a code are ignored, and a
// code ending in a dot is refused as a major account. The column changes only the icon of an
// account refusal: "1305." gives Icon::None in column 3 and Icon::Stop in column 5.
TEST_F(Checks, AccountsAndBudgetCodes) {
    struct Case {
        int column;  // 9 and higher: budget
        const char* text;
        bool ok;
        const char* message;
        Icon icon;
    } cases[] = {
        {3, "", true, "", Icon::None},
        {3, " 130507 ", true, "", Icon::None},
        {3, "1305.", false, "¡Ha seleccionado una Cuenta Mayor!", Icon::None},
        {5, "1305.", false, "¡Ha seleccionado una Cuenta Mayor!", Icon::Stop},
        {3, "111005", false, "El Código no Existe", Icon::Stop},  // a bank: aplica "B"
        {4, "999999", false, "El Código no Existe", Icon::Stop},
        {9, "1.1.01", true, "", Icon::None},
        {9, "09", true, "", Icon::None},  // any aplica in the budget chart
        {12, "1.", false, "¡Ha seleccionado una Cuenta Mayor!", Icon::Stop},
        {10, "7.7", false, "El Código no Existe", Icon::Stop},
    };
    for (const Case& c : cases) {
        // Messages pile up in the scripted Ui, so they are cleared for each row. Without this the
        // counts of zero and one below would include earlier refusals.
        ui.clear();
        // The table mixes both checks, and the column picks the one to call: 3 to 5 go to the
        // account chart, 9 to 12 to the budget chart. The budget check takes no column, so its
        // refusals cannot vary by it.
        const bool ok = c.column >= 9 ? classlib::checkBudget(data(), c.text, ui)
                                      : classlib::checkAccount(data(), c.column, c.text, ui);
        EXPECT_EQ(ok, c.ok) << c.column << " " << c.text;
        if (c.ok) {
            EXPECT_TRUE(ui.messages().empty()) << c.text;
        } else {
            // ASSERT stops the test here when the message is missing, because the lines below read
            // the last one.
            ASSERT_EQ(ui.messages().size(), 1u) << c.text;
            EXPECT_EQ(ui.lastMessage().text, c.message);
            EXPECT_EQ(ui.lastMessage().icon, c.icon) << c.column << " " << c.text;
            EXPECT_EQ(ui.lastMessage().title, desk::kTitle);
        }
    }
}

// The check edits the list as well as judging it. An unknown code is cut out and the rest kept, so
// "XXXX,IMPRE" becomes "IMPRE", yet the answer is still false. A doubled or trailing comma leaves
// the text as typed. Blanks after the last code are accepted and stay; a blank before a code makes
// it another code, hence the two blanks in that message.
TEST_F(Checks, ConceptLists) {
    struct Case {
        const char* text;
        bool ok;
        const char* after;
        const char* message;
    } cases[] = {
        {"IMPRE", true, "IMPRE", ""},
        {"IMPRE,SOBTA,BOMBE   ", true, "IMPRE,SOBTA,BOMBE   ", ""},
        {"IMPRE,,SOBTA", false, "IMPRE,,SOBTA",
         "Existe mas de una coma de separación por concepto"},
        {"IMPRE,SOBTA,", false, "IMPRE,SOBTA,",
         "Existe mas de una coma de separación por concepto"},
        {"IMPRE,XXXX", false, "IMPRE", "El concepto XXXX no existe"},
        {"XXXX,IMPRE", false, "IMPRE", "El concepto XXXX no existe"},
        {"IMPRE, SOBTA", false, "IMPRE", "El concepto  SOBTA no existe"},  // blanks count
        {"IMPRE,OPERA", false, "IMPRE", "El concepto OPERA no existe"},
    };
    for (const Case& c : cases) {
        ui.clear();
        // The check takes the list by reference and may rewrite it, so it works on a copy and
        // c.text stays whole for the failure output.
        std::string text = c.text;
        EXPECT_EQ(classlib::checkConceptList(data(), text, ui), c.ok) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
        if (!c.ok) {
            ASSERT_EQ(ui.messages().size(), 1u) << c.text;
            EXPECT_EQ(ui.lastMessage().text, c.message);
            EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
        }
    }
}

// Two states of IPCONCEP that change the rules of the list check. OPERA does not count as a
// concept in either of them.
TEST_F(Checks, ConceptListsWithoutConceptsOrWithoutImpre) {
    // IMPRE passes even when IPCONCEP lacks it, as long as another concept exists.
    makeTable(data(), "IPCONCEP", {{"SOBTA", "SOBRETASA"}, {"OPERA", "OPERACIONES"}});
    std::string text = "IMPRE,SOBTA";
    EXPECT_TRUE(classlib::checkConceptList(data(), text, ui));
    EXPECT_TRUE(ui.messages().empty());
    // With no concept but OPERA, any list becomes IMPRE and is accepted.
    makeTable(data(), "IPCONCEP", {{"OPERA", "OPERACIONES"}});
    // With ordinary concepts the doubled comma would be refused. Here the missing concepts decide
    // first, so neither the comma nor the unknown codes matter. The call answers true although it
    // shows a message, so a caller cannot take a message as a refusal.
    text = "FOO,,BAR";
    EXPECT_TRUE(classlib::checkConceptList(data(), text, ui));
    EXPECT_EQ(text, "IMPRE");
    EXPECT_EQ(ui.lastMessage().text, "Además de IMPRE no ha definido más conceptos");
}

TEST_F(Checks, ConditionsNameTheLiquidationVariablesAndEarlierConcepts) {
    // The check of BOMBE (orden 3) sees IMPRE and SOBTA, not PAZSA, nor itself.
    program.set("IMPRE", Value(123.0));  // a billing screen's value, left alone
    // The second argument is the orden of the concept whose condition is edited. Concepts with a
    // lower orden are defined as names: for 3, those with 1 and 2.
    LiquidationCheck names(program, 3);
    // A condition has to do more than parse. "XAVALUO + 1" is well formed but yields a number, and
    // "XCODPRE > 5" compares text with a number, so both are refused. An empty or blank text means
    // no condition and passes.
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"XAVALUO > 1000000 .AND. XCLASE_PRE = 1", true},
        {"ALLTRIM(XCOD_ESTRAT) == '01'", true},
        {"IMPRE + SOBTA > 0", true},
        {"ESTRATO = '01'", true},
        {"YEAR(DATE()) > 2000 .AND. g_redondeo = 0", true},
        {"(XAVALUO > 1", false},   // unbalanced
        {"XAVALUO > 1)", false},   // unbalanced
        {"PAZSA > 0", false},      // a later concept
        {"BOMBE > 0", false},      // the concept itself
        {"XNOEXISTE = 1", false},  // no such field
        {"XAVALUO + 1", false},    // not a condition
        {"XCODPRE > 5", false},    // text against a number
        {"STRNUMEROS(XAVALUO) = 'X'", true},
        {"NOFUNCION(1) = 1", false},
    };
    for (const Case& c : cases) {
        ui.clear();
        // The expression is evaluated against the isolated environment, where the register's
        // fields answer to their names with and without the X, as in XAVALUO and ESTRATO.
        EXPECT_EQ(classlib::checkCondition(c.text, names.environment(), ui), c.ok) << c.text;
        // One message covers the different refusals, so the expected outcome of a row cannot show
        // which rule refused it; the notes in the table say so.
        if (!c.ok) {
            ASSERT_EQ(ui.messages().size(), 1u) << c.text;
            EXPECT_EQ(ui.lastMessage().text, "Error de sintaxis");
            EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
            EXPECT_EQ(ui.lastMessage().title, desk::kTitle);
        }
    }
    // The program's own values are untouched: no X variable appeared there, IMPRE kept its value.
    EXPECT_FALSE(program.vars().defined("XAVALUO"));
    EXPECT_FALSE(program.vars().defined("SOBTA"));
    EXPECT_EQ(program.get("IMPRE")->num(), 123.0);
    // The isolated names hold the register's first property and zero for the earlier concepts.
    EXPECT_EQ(names.variables().get("XCUENTAPRE")->str(), "A0001");
    EXPECT_EQ(names.variables().get("XAVALUO")->num(), 0.0);
    EXPECT_EQ(names.variables().get("SOBTA")->num(), 0.0);
    EXPECT_EQ(names.variables().get("IMPRE")->num(), 0.0);  // not the billing screen's value
}

// With no property to read from, the names must still exist with values of the right type, or a
// good condition would be refused on an empty register. The orden is 2, so IMPRE is known and
// SOBTA, the concept itself, is not.
TEST_F(Checks, ConditionNamesWithAnEmptyRegister) {
    makeTable(data(), "IPMAE", {});
    LiquidationCheck names(program, 2);
    // The lookup hands back a pointer that is null for an unknown name, so this must hold before
    // the next lines dereference it.
    ASSERT_NE(names.variables().get("XCOD_ESTRAT"), nullptr);
    // An empty C field, as billing reads one: blanks of the field's width.
    EXPECT_EQ(names.variables().get("XCOD_ESTRAT")->str().find_first_not_of(' '),
              std::string::npos);
    EXPECT_EQ(names.variables().get("XCLASE_PRE")->num(), 0.0);
    // With both values at 0 this condition is false, and it is accepted all the same: the check
    // asks whether the expression gives a logical value, not whether it holds.
    EXPECT_TRUE(
        classlib::checkCondition("XCLASE_PRE = 1 .AND. IMPRE > 0", names.environment(), ui));
    EXPECT_FALSE(classlib::checkCondition("SOBTA > 0", names.environment(), ui));
}

using Editor = DataFixture;

// The cursor counts rows from 0 and moves within the rows shown. At either end a move leaves it
// where it is and gives a notice. Changes go straight to the table, which is why the test rereads
// IPZONAS after each step instead of saving.
TEST_F(Editor, RecordBarOnAnInPlaceTable) {
    makeTable(data(), "IPZONAS", {{"01", "URBANA"}, {"02", "RURAL"}, {"03", "EXPANSION"}});
    auto t = openShared(data(), "IPZONAS");
    classlib::TableEditor ed(ui, *t, "ZONAS");
    ASSERT_EQ(ed.current(), 0);
    ed.anterior();
    EXPECT_EQ(ed.current(), 0);
    EXPECT_EQ(ui.notices(), std::vector<std::string>{"Principio de fichero"});
    ed.ultimo();
    // Three rows make 2 the last position, so the step past it stays at 2.
    ed.siguiente();
    EXPECT_EQ(ed.current(), 2);
    EXPECT_EQ(ui.notices().back(), "Final de Fichero");

    // "Nuevo" stores an empty row at once and puts the cursor in its first cell.
    EXPECT_EQ(ed.nuevo(), 1);
    EXPECT_EQ(ed.current(), 3);
    EXPECT_EQ(column(data(), "IPZONAS", "codigo"),
              (std::vector<std::string>{"01", "02", "03", ""}));

    // "No" deletes nothing.
    ed.primero();
    // Answers are queued before the call that asks, because the scripted Ui replies at once from
    // the queue.
    ui.answer(Answer::No);
    EXPECT_FALSE(ed.eliminar());
    EXPECT_EQ(ui.lastMessage().text, "¿Desea borrar esta ficha?");
    EXPECT_EQ(ui.lastMessage().title, "¡ATENCION!");
    EXPECT_EQ(ui.lastMessage().icon, Icon::Question);
    EXPECT_EQ(column(data(), "IPZONAS", "codigo").size(), 4u);

    // "Yes" on the first row: deleted, the notice, the new first row.
    ui.clear();
    ui.answer(Answer::Yes);
    EXPECT_TRUE(ed.eliminar());
    // The position stays 0 but the row under it is another: "02" has moved up into the place of
    // "01".
    EXPECT_EQ(ed.current(), 0);
    EXPECT_EQ(ui.notices(), std::vector<std::string>{"Principio de fichero"});
    EXPECT_EQ(column(data(), "IPZONAS", "codigo"), (std::vector<std::string>{"02", "03", ""}));

    // Elsewhere it steps back to the previous row.
    ed.setCurrent(2);
    ui.answer(Answer::Yes);
    EXPECT_TRUE(ed.eliminar());
    EXPECT_EQ(ed.current(), 1);
    EXPECT_EQ(column(data(), "IPZONAS", "codigo"), (std::vector<std::string>{"02", "03"}));
}

// The result holds record numbers, which count from 1, in the order of the setup's field. The
// years are stored as 2014, 2012, 2013, so ascending order reads records 2, 3, 1.
TEST_F(Editor, YearTablesShowInTheirTagOrder) {
    makeTable(data(), "IPINTEAN", {{"2014", 2.0}, {"2012", 1.5}, {"2013", 1.8}});
    auto t = openShared(data(), "IPINTEAN");
    auto setup = inPlaceSetup("INAAN");
    // The setup is optional and is dereferenced below, so an absent one must end the test here.
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->table, "IPINTEAN");
    EXPECT_EQ(orderedRows(*t, setup->orderField), (std::vector<uint32_t>{2, 3, 1}));
    // The same three rows through DIAAC's order field come back as stored, which shows that the
    // ordering belongs to the code's setup and not to the table.
    EXPECT_EQ(orderedRows(*t, inPlaceSetup("DIAAC")->orderField), (std::vector<uint32_t>{1, 2, 3}));
    // A code without a setup cannot be opened over its table directly. TABCO is one of these
    // because its lines are edited in a working copy and written back by saveLines.
    EXPECT_FALSE(inPlaceSetup("TABCO"));
    EXPECT_FALSE(inPlaceSetup("EXTEM"));
}

// Helpers for the liquidation lines, which are edited in a working copy and reach IPMLQPRV through
// saveLines.
class Lines : public DataFixture {
  protected:
    // A working copy holding lines numbered 1..n.
    std::unique_ptr<xbase::Table> copyWith(int n) {
        std::vector<Row> rows;
        for (int i = 1; i <= n; ++i) rows.push_back({i, "LINEA " + std::to_string(i)});
        // IPMLQPRV is emptied first because the working copy is filled from it. The copy then
        // starts without rows and holds just the numbered lines appended below.
        makeTable(data(), "IPMLQPRV", {});
        auto copy = makeWorkingCopy(program);
        for (const Row& r : rows) {
            // A blank row has a cell for each field of the copy. The short rows above supply the
            // first two, the line number and its text.
            Row row = blankRow(*copy);
            row[0] = r[0];
            row[1] = r[1];
            copy->append(row);
        }
        return copy;
    }
    // Gives the live rows as "number:text" in stored order, not in line order, so a test sees both
    // where a row lies and which number it carries. Text fields come padded with blanks, hence the
    // trim.
    static std::vector<std::string> numbers(xbase::Table& t) {
        std::vector<std::string> out;
        for (uint32_t r : liveRows(t))
            out.push_back(std::to_string(int(t.get(r, 0).num())) + ":" +
                          rightTrimmed(t.get(r, 1).str()));
        return out;
    }
};

// The second argument is a line number, not a row position. An insertion appends a row numbered
// one higher and adds 1 to the numbers beyond it; a deletion takes 1 from the later numbers to
// close the gap. No row changes its place in the copy, so line order and stored order drift apart.
TEST_F(Lines, NumberingOfNewAndDeletedLines) {
    auto empty = copyWith(0);
    // Zero stands for no current line: the new line gets 0 + 1.
    insertLine(*empty, 0);
    EXPECT_EQ(numbers(*empty), std::vector<std::string>{"1:"});

    auto last = copyWith(7);
    // After the last line there is nothing to push up, so the new one simply takes 7 + 1.
    insertLine(*last, 7);
    EXPECT_EQ(numbers(*last).back(), "8:");

    // On line 3 of 7: the new line 4 goes at the end of the copy, the former 4..7 become 5..8.
    auto middle = copyWith(7);
    insertLine(*middle, 3);
    EXPECT_EQ(numbers(*middle),
              (std::vector<std::string>{"1:LINEA 1", "2:LINEA 2", "3:LINEA 3", "5:LINEA 4",
                                        "6:LINEA 5", "7:LINEA 6", "8:LINEA 7", "4:"}));

    auto eight = copyWith(8);
    deleteLine(*eight, 3);
    EXPECT_EQ(numbers(*eight),
              (std::vector<std::string>{"1:LINEA 1", "2:LINEA 2", "3:LINEA 4", "4:LINEA 5",
                                        "5:LINEA 6", "6:LINEA 7", "7:LINEA 8"}));
}

// The bar works with row positions while the numbering works with line numbers, and after an
// insertion the two differ. The editor has to read the number from the current row instead of
// taking it from the cursor.
TEST_F(Lines, TheEditorNumbersThroughTheBar) {
    auto copy = copyWith(3);
    LinesEditor ed(ui, *copy);
    ed.setCurrent(0);
    EXPECT_EQ(ed.nuevo(), 2);    // the cursor goes to "Actividad"
    EXPECT_EQ(ed.current(), 3);  // the new line shows at the bottom
    EXPECT_EQ(numbers(*copy),
              (std::vector<std::string>{"1:LINEA 1", "3:LINEA 2", "4:LINEA 3", "2:"}));
    ed.setCurrent(1);
    ui.answer(Answer::Yes);
    EXPECT_TRUE(ed.eliminar());
    EXPECT_EQ(numbers(*copy), (std::vector<std::string>{"1:LINEA 1", "3:LINEA 3", "2:"}));
}

// The copy may hold its lines in any stored order; the save sorts them by number, fills the fields
// the copy lacks and drops surplus rows from the table.
TEST_F(Lines, SaveWritesTheCopyInLineOrderWithTheConceptsSwitches) {
    makeTable(data(), "IPMLQPRV", {{9, "VIEJA"}, {8, "OTRA VIEJA"}, {7, "Y OTRA"}});
    auto copy = makeWorkingCopy(program);
    EXPECT_EQ(numbers(*copy), (std::vector<std::string>{"7:Y OTRA", "8:OTRA VIEJA", "9:VIEJA"}));
    // Replace the copy's lines: stored out of order, as "Nuevo" leaves them.
    for (uint32_t r : liveRows(*copy)) copy->setDeleted(r, true);
    // The positions are those of the copy, which has fewer fields than IPMLQPRV. The concept code,
    // for one, is cell 20 here but cell 9 in a row of the table, and an_prc is 16 here but 26
    // there.
    auto add = [&](int n, const char* actividad, const char* codcon, const char* prc,
                   const char* prd) {
        Row row = blankRow(*copy);
        row[0] = Value(n);
        row[1] = Value(actividad);
        row[2] = Value("130507");
        row[8] = Value(prc);     // cod_prc
        row[9] = Value(prd);     // cod_prd
        row[12] = Value("IN1");  // in_prc
        row[13] = Value("IN2");  // in_prd
        row[16] = Value("AN1");  // an_prc
        row[17] = Value("AN2");  // an_prd
        row[20] = Value(codcon);
        copy->append(row);
    };
    add(1, "IMPUESTO", "IMPRE", "P1", "P2");
    add(3, "TOTAL =IMPRE+BOMBE", "", "", "");
    add(2, "BOMBERIL", "BOMBE", "B1", "B2");
    add(4, "CERTIFICADO", "PAZSA", "", "");
    saveLines(data(), *copy);

    const fs::path d = data();
    EXPECT_EQ(column(d, "IPMLQPRV", "renglon"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(column(d, "IPMLQPRV", "codcon"),
              (std::vector<std::string>{"IMPRE", "BOMBE", "", "PAZSA"}));
    // The lines above set neither switch; the save derives them from the line's concept. IMPRE
    // gives "T" and "F", BOMBE and PAZSA the reverse. The caption has no concept and comes out
    // like IMPRE.
    EXPECT_EQ(column(d, "IPMLQPRV", "genfac"), (std::vector<std::string>{"T", "F", "T", "F"}));
    EXPECT_EQ(column(d, "IPMLQPRV", "nocntblzar"), (std::vector<std::string>{"F", "T", "F", "T"}));
    // The copies of the budget codes equal their sources.
    for (auto [source, copyField] : {std::pair{"cod_prc", "cod_prdo"},
                                     {"cod_prd", "cod_prdoc"},
                                     {"in_prc", "in_prdo"},
                                     {"in_prd", "in_prdoc"},
                                     {"an_prc", "an_prdo"},
                                     {"an_prd", "an_prdoc"}})
        EXPECT_EQ(column(d, "IPMLQPRV", source), column(d, "IPMLQPRV", copyField)) << copyField;
    // Equality alone would also hold if source and duplicate were both blank, so one duplicate is
    // compared with the typed values.
    EXPECT_EQ(column(d, "IPMLQPRV", "cod_prdo"), (std::vector<std::string>{"P1", "B1", "", ""}));
    EXPECT_EQ(column(d, "IPMLQPRV", "contribuye"), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(column(d, "IPMLQPRV", "cxcvac").front(), "130507");

    // With fewer lines the rows left over are deleted.
    auto shorter = makeWorkingCopy(program);
    shorter->setDeleted(liveRows(*shorter).back(), true);
    saveLines(d, *shorter);
    EXPECT_EQ(column(d, "IPMLQPRV", "renglon"), (std::vector<std::string>{"1", "2", "3"}));
}

// A save is all or nothing: an error on one line must leave the former lines in place, including
// those whose replacements could have been written.
TEST_F(Lines, AFailedSaveLeavesTheLinesAsTheyWere) {
    makeTable(data(), "IPMLQPRV", {{1, "UNO"}, {2, "DOS"}});
    // A copy whose last line cannot be written: its text is wider than the table's field.
    xbase::FieldList fields;
    {
        auto lines = openShared(data(), "IPMLQPRV");
        for (const auto& name : copyFields()) {
            // The definitions are taken from the table itself, in the order of the copy's field
            // names, so this copy differs from a real one in a single width.
            xbase::FieldDef f = lines->fields()[size_t(lines->fieldIndex(name))];
            if (classlib::sameText(name, "actividad")) f.width = 120;
            fields.push_back(f);
        }
    }
    auto copy = xbase::Table::create(data() / "ZZCOPY.DBF", fields, {}, true);
    for (int i = 1; i <= 3; ++i) {
        Row row = blankRow(*copy);
        row[0] = Value(i);
        row[1] = Value(i < 3 ? std::string("NUEVA") : std::string(110, 'X'));
        copy->append(row);
    }
    EXPECT_ANY_THROW(saveLines(data(), *copy));
    EXPECT_EQ(column(data(), "IPMLQPRV", "actividad"), (std::vector<std::string>{"UNO", "DOS"}));
}

// The reminder is due when the IMPRE line has its three previous-year codes filled and no ledger
// row carries them. The steps build on each other, since the tables keep their content between
// calls.
TEST_F(Lines, ThePreviousYearReminder) {
    auto withImpre = [&](const char* a, const char* b, const char* c) {
        // A full-width row of the table itself, so the positions count its own 32 fields and not
        // those of the working copy.
        Row row(32);
        row[0] = Value(1);
        row[9] = Value("IMPRE");
        row[26] = Value(a);  // an_prc
        row[28] = Value(b);  // an_prd
        row[30] = Value(c);  // an_prco
        makeTable(data(), "IPMLQPRV", {row});
    };
    withImpre("A1", "A2", "A3");
    EXPECT_TRUE(previousYearReminderDue(data()));
    withImpre("A1", "", "A3");
    EXPECT_FALSE(previousYearReminderDue(data()));
    // The codes are filled again first, so that the ledger row is the one thing that differs from
    // the case where the reminder was due.
    withImpre("A1", "A2", "A3");
    Row ledger(60);
    ledger[51] = Value("A1");  // an_prc
    ledger[53] = Value("A2");  // an_prd
    ledger[55] = Value("A3");  // an_prco
    makeTable(data(), "IPTRAIDC", {ledger});
    EXPECT_FALSE(previousYearReminderDue(data()));
    makeTable(data(), "IPMLQPRV", {{1, "SIN IMPRE"}});
    EXPECT_FALSE(previousYearReminderDue(data()));
}

using ConceptRules = DataFixture;

// A new concept gets its row first and its code afterwards. A refused code leaves that row open
// for another try, which lets the cases below share one record; the accepted code comes last
// because it settles the row and creates its rate table.
TEST_F(ConceptRules, NewCodes) {
    Concepts c(program);
    // The fixture has four listed concepts, so the new one takes orden 5. It is marked as one that
    // may be deleted.
    const uint32_t r = c.nuevo();
    EXPECT_EQ(c.read(r).orden, 5);
    EXPECT_TRUE(c.read(r).eliminar);

    // A code is refused when a stored code begins with it, as "IMP" does for IMPRE. It is also
    // refused when "IP" plus the code names a system table, because creating the rate table would
    // then replace that one.
    struct Case {
        const char* typed;
        bool ok;
        const char* message;  // empty: none
    } cases[] = {
        {"", false, ""},
        {"   ", false, ""},
        {"IMP", false, "Código ya Existe"},    // the beginning of IMPRE
        {"SOBTA", false, "Código ya Existe"},  // equal
        {"A-1", false,
         "Código Inválido, caracteres especiales,signos de puntuación o la Ñ no "
         "son permitidos"},
        {"MAE", false,
         "El código MAE no puede usarse: su tabla de tarifas sería IPMAE, una "
         "tabla del sistema"},
        {"ZONAS", false,
         "El código ZONAS no puede usarse: su tabla de tarifas sería IPZONAS, "
         "una tabla del sistema"},
        {"DIR", false,
         "El código DIR no puede usarse: su tabla de tarifas sería IPDIR, una "
         "tabla del sistema"},
        {"TRACO", true, ""},  // IPTRACO is no table of the set
    };
    for (const Case& k : cases) {
        ui.clear();
        EXPECT_EQ(c.acceptCode(r, k.typed, true), k.ok) << k.typed;
        // An empty expected message means silence: a blank code is turned down without a word.
        if (*k.message) {
            ASSERT_EQ(ui.messages().size(), 1u) << k.typed;
            EXPECT_EQ(ui.lastMessage().text, k.message);
            EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
        } else {
            EXPECT_TRUE(ui.messages().empty()) << k.typed;
        }
    }
    EXPECT_TRUE(fs::exists(data() / "IPTRACO.DBF"));
    auto rate = openShared(data(), "IPTRACO");
    ASSERT_EQ(rate->fieldCount(), 7);
    EXPECT_EQ(rate->fields()[3].name, "PORCENTAJE");
    // A width of 8 with 5 decimals counts the point, which leaves two digits before it: 99.99999
    // is the largest value.
    EXPECT_EQ(rate->fields()[3].width, 8);
    EXPECT_EQ(rate->fields()[3].decimals, 5);
    EXPECT_EQ(rate->fields()[6].width, 250);
    EXPECT_FALSE(fs::exists(data() / "IPMAE.CDX"));  // nothing made over a system table
}

// The beginning rule works one way. The typed "SOBTA" starts with the stored "SOB", which is
// allowed; typing "SOB" over a stored "SOBTA" would be refused.
TEST_F(ConceptRules, ALongerCodeOverAShorterOneIsAccepted) {
    makeTable(data(), "IPCONCEP", {{"SOB", "SOBRE", "F", "F", 1, true}});
    Concepts c(program);
    const uint32_t r = c.nuevo();
    EXPECT_TRUE(c.acceptCode(r, "SOBTA", true));
    EXPECT_TRUE(ui.messages().empty());
    EXPECT_EQ(column(data(), "IPCONCEP", "codcon"), (std::vector<std::string>{"SOB", "SOBTA"}));
}

TEST_F(ConceptRules, DeletionRefusedOrAskedFirst) {
    makeTable(data(), "IPMLQPRV", {{1, "BOMBERIL", 0, "", "", "", "", "", "", "BOMBE"}});
    Concepts c(program);
    const auto list = c.list();
    // IMPRE was not created here; BOMBE is named by a line.
    for (uint32_t r : {list[0].recno, list[2].recno}) {
        ui.clear();
        EXPECT_FALSE(c.eliminar(r));
        EXPECT_EQ(ui.lastMessage().icon, Icon::Stop);
    }
    // Still the message of BOMBE, the second in the loop, as the messages are cleared on each
    // turn.
    EXPECT_EQ(ui.lastMessage().text,
              "El concepto BOMBE es utilizado en la liquidación.  No debe ser eliminado");
    // No: nothing at all.
    createRateTable(data(), "SOBTA");
    ui.clear();
    ui.answer(Answer::No);
    EXPECT_FALSE(c.eliminar(list[1].recno));
    EXPECT_EQ(ui.lastMessage().text, "¿Además de borrar el registro va eliminar la tabla?");
    EXPECT_EQ(ui.lastMessage().title, "¡ATENCION!");
    EXPECT_EQ(ui.lastMessage().defaultButton, Answer::Yes);
    EXPECT_EQ(column(data(), "IPCONCEP", "codcon").size(), 4u);
    EXPECT_TRUE(fs::exists(data() / "IPSOBTA.DBF"));
}

// A deletion closes two numberings that do not run in step. INTRS has a priority but is no
// concept, so SOBTA is orden 2 but priority 3, and each series has to close its own gap.
TEST_F(ConceptRules, DeletionWithAndWithoutItsTable) {
    makeTable(data(), "IPCONCEP",
              {{"IMPRE", "IMPUESTO", "F", "F", 1, false},
               {"SOBTA", "SOBRETASA", "F", "F", 2, true},
               {"BOMBE", "BOMBERIL", "F", "F", 3, true},
               {"ALUMB", "ALUMBRADO", "F", "F", 4, true}});
    makeTable(data(), "IPPRRIDA",
              {{"INTRS", "Interéses", 1},
               {"IMPRE", "IMPUESTO", 2},
               {"SOBTA", "SOBRETASA", 3},
               {"BOMBE", "BOMBERIL", 4},
               {"ALUMB", "ALUMBRADO", 5}});
    createRateTable(data(), "SOBTA");
    Concepts c(program);
    auto list = c.list();
    // SOBTA: orden 2 of 4 and priority 3 of 5, with its table.
    ui.answer(Answer::Yes);
    EXPECT_TRUE(c.eliminar(list[1].recno));
    EXPECT_FALSE(fs::exists(data() / "IPSOBTA.DBF"));
    EXPECT_EQ(column(data(), "IPCONCEP", "codcon"),
              (std::vector<std::string>{"IMPRE", "BOMBE", "ALUMB"}));
    EXPECT_EQ(column(data(), "IPCONCEP", "orden"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(column(data(), "IPPRRIDA", "codcon"),
              (std::vector<std::string>{"INTRS", "IMPRE", "BOMBE", "ALUMB"}));
    EXPECT_EQ(column(data(), "IPPRRIDA", "numeprio"),
              (std::vector<std::string>{"1", "2", "3", "4"}));
    // BOMBE has no table and the other rows stay.
    list = c.list();
    ui.answer(Answer::Yes);
    EXPECT_TRUE(c.eliminar(list[1].recno));
    EXPECT_EQ(column(data(), "IPCONCEP", "codcon"), (std::vector<std::string>{"IMPRE", "ALUMB"}));
    EXPECT_EQ(column(data(), "IPCONCEP", "orden"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(column(data(), "IPPRRIDA", "numeprio"), (std::vector<std::string>{"1", "2", "3"}));
    // Both queued answers were taken, so the question is asked for a concept without a table as
    // well.
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST_F(ConceptRules, CellMessagesAndEmptyCodes) {
    Concepts c(program);
    for (const char* v : {"F", "P"}) c.checkContabilizar(v);
    EXPECT_TRUE(ui.messages().empty());
    c.checkContabilizar("X");
    EXPECT_EQ(ui.lastMessage().text,
              "Digite una (F) para contabilizar al Facturar o\r\nDigite una (P) para contabilizar "
              "el Pagar");
    // "T" is refused here just as "X" is above: both cells accept "F" and "P".
    c.checkGenerar("T");
    EXPECT_EQ(ui.lastMessage().text,
              "Digite una (F) para Generar el registro al Facturar o\r\nDigite una (P) para "
              "Generar el registro al Pagar");
    // A row added and left without a code is removed again, which brings the table back to its
    // four concepts.
    c.nuevo();
    c.dropEmptyCodes();
    EXPECT_EQ(column(data(), "IPCONCEP", "codcon").size(), 4u);
    EXPECT_FALSE(Concepts::hasRateTableEditor("AVALU"));
    EXPECT_FALSE(Concepts::hasRateTableEditor("OPERA"));
    EXPECT_FALSE(Concepts::hasRateTableEditor("   "));
    EXPECT_TRUE(Concepts::hasRateTableEditor("IMPRE"));
}

using Priorities = DataFixture;

// INTRS takes priority 1 and the concepts follow in their stored order. OPERA is passed over
// without using up a number, so SOBTA gets 3 and not 4. A second call finds rows, adds none and
// answers false.
TEST_F(Priorities, SeededOnceInTheConceptsOrder) {
    makeTable(data(), "IPCONCEP",
              {{"IMPRE", "IMPUESTO PREDIAL"}, {"OPERA", "OPERACIONES"}, {"SOBTA", "SOBRETASA"}});
    EXPECT_TRUE(seedPriorities(data()));
    EXPECT_EQ(column(data(), "IPPRRIDA", "codcon"),
              (std::vector<std::string>{"INTRS", "IMPRE", "SOBTA"}));
    EXPECT_EQ(column(data(), "IPPRRIDA", "descripcio"),
              (std::vector<std::string>{"Interéses", "IMPUESTO PREDIAL", "SOBRETASA"}));
    EXPECT_EQ(column(data(), "IPPRRIDA", "numeprio"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_FALSE(seedPriorities(data()));
    EXPECT_EQ(column(data(), "IPPRRIDA", "codcon").size(), 3u);
}

TEST_F(Priorities, AConceptIsAddedOnceAfterTheHighest) {
    // The gap between 1 and 7 tells the two ways of numbering apart: the highest plus one gives 8,
    // the count plus one would give 3.
    makeTable(data(), "IPPRRIDA", {{"INTRS", "Interéses", 1}, {"IMPRE", "IMPUESTO", 7}});
    ensurePriority(data(), "SOBTA", "  SOBRETASA AMBIENTAL  ");
    ensurePriority(data(), "SOBTA", "SOBRETASA AMBIENTAL");
    ensurePriority(data(), "IMPRE", "IMPUESTO");
    EXPECT_EQ(column(data(), "IPPRRIDA", "codcon"),
              (std::vector<std::string>{"INTRS", "IMPRE", "SOBTA"}));
    EXPECT_EQ(column(data(), "IPPRRIDA", "descripcio").back(), "SOBRETASA AMBIENTAL");
    EXPECT_EQ(column(data(), "IPPRRIDA", "numeprio").back(), "8");
    // An empty table is seeded whole instead.
    makeTable(data(), "IPPRRIDA", {});
    // Seeding already covers BOMBE through IPCONCEP, so it appears once, in its place among the
    // concepts, and is not appended a second time.
    ensurePriority(data(), "BOMBE", "BOMBERIL");
    EXPECT_EQ(column(data(), "IPPRRIDA", "codcon"),
              (std::vector<std::string>{"INTRS", "IMPRE", "SOBTA", "BOMBE", "PAZSA"}));
}

}  // namespace reg::testing
