// The look-up rules without windows: target paths, what each purpose lists and where its choice
// goes, the filters, the concept look-up's comma rule and the account chart's opening, search
// and acceptance.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "classlib/account_lookup.h"
#include "classlib/concept_lookup.h"
#include "classlib/list_source.h"
#include "classlib/pick_list.h"
#include "classlib_support.h"

using namespace classlib;
using classlib::testing::DataFixture;
using classlib::testing::MapTargets;

namespace {

// Reads the cells through the list itself, so after a filter it returns just the rows still shown,
// in the order shown. `c` counts the columns of the spec's `campos` from 0.
std::vector<std::string> column(const PickList& list, int c) {
    std::vector<std::string> out;
    for (size_t r = 0; r < list.size(); ++r) out.push_back(list.cellText(r, c));
    return out;
}

// The codes are trimmed so that the expected values can be written without field padding. The
// point of "1305." is part of the code and stays.
std::vector<std::string> codes(const AccountList& list) {
    std::vector<std::string> out;
    for (size_t r = 0; r < list.size(); ++r) out.push_back(trimmed(list.row(r).codigo));
    return out;
}

}  // namespace

// A column segment sets the number and ends the controls: in
// "FRMCAPTUSALDO.GRId1.COlumn4.Text1.Value" the 4 is kept and Text1 dropped, leaving GRId1 as the
// one control. Without a column the number is 0. Names keep the case they were typed in, and a
// path that ends in a control gets the property "value".
TEST(TargetPath, SplitsScreenControlsColumnAndPropertyIgnoringTheColumnsOwnBox) {
    struct Case {
        const char* path;
        const char* screen;
        std::vector<std::string> controls;
        int column;
        const char* property;
    };
    const Case cases[] = {
        {"FRMCAPTUSALDO.GRId1.COlumn4.Text1.Value", "FRMCAPTUSALDO", {"GRId1"}, 4, "Value"},
        {"Frmtabla.Gridtabla1.column3", "Frmtabla", {"Gridtabla1"}, 3, "value"},
        {"laforma.mitextbox1", "laforma", {"mitextbox1"}, 0, "value"},
        {"frmfichas.pageframe1.page1.txtZona.Value",
         "frmfichas",
         {"pageframe1", "page1", "txtZona"},
         0,
         "Value"},
        {" FRMPRESCRI.TEXT1 ", "FRMPRESCRI", {"TEXT1"}, 0, "value"},
        {"pagosopciones2.Text3.Caption", "pagosopciones2", {"Text3"}, 0, "Caption"},
    };
    for (const auto& c : cases) {
        auto t = parseTarget(c.path);
        // ASSERT and not EXPECT, because the lines below dereference `t`.
        ASSERT_TRUE(t) << c.path;
        EXPECT_FALSE(t->isVariable()) << c.path;
        EXPECT_EQ(t->screen, c.screen) << c.path;
        EXPECT_EQ(t->controls, c.controls) << c.path;
        EXPECT_EQ(t->column, c.column) << c.path;
        EXPECT_EQ(t->property, c.property) << c.path;
    }
    // A name without any point is a program variable, not a screen.
    auto v = parseTarget("LOQUELLEVA");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isVariable());
    EXPECT_EQ(v->variable, "LOQUELLEVA");
    // Blank text is refused, and so is an empty segment at the start, in the middle or at the end
    // of a path.
    for (const char* bad : {"", "   ", "frm..text1", ".text1", "frm."})
        EXPECT_FALSE(parseTarget(bad));
}

// The targets share the program's variables: a value set in `program` is read through `targets`,
// and a write through `targets` shows up in `program`. Names match whatever their case.
TEST_F(DataFixture, VariablesAreTargetsToo) {
    MapTargets targets(program);
    program.set("LOQUELLEVA", std::string("1305"));
    EXPECT_EQ(targets.read("loquelleva"), "1305");
    EXPECT_TRUE(targets.write("LOQUELLEVA", "130507"));
    EXPECT_EQ(program.text("LOQUELLEVA"), "130507");
    // An undefined variable reads as no value, which differs from an empty text. A write to a
    // screen that is not there returns false instead of throwing.
    EXPECT_FALSE(targets.read("nunca_definida"));
    EXPECT_FALSE(targets.write("FRMNOABIERTA.Text1", "x"));
}

// Cards list the same for both boxes, while cash and banks list codes for the first box and bank
// names for the second. The box name matches in either case, as "MITEXTBOX1" shows.
TEST_F(DataFixture, ThePurposeAndTheBoxChooseTheListTheLookupBoxOpens) {
    struct Case {
        const char* purpose;
        const char* box;
        const char* caption;
        std::vector<std::string> listed;  // the first column shown
        const char* choiceField;
    };
    const Case cases[] = {
        {"TARJETAS", "mitextbox1", "Tabla de Tarjetas", {"TJ", "TJ"}, "codigo"},
        {"TARJETAS", "mitextbox2", "Tabla de Tarjetas", {"TJ", "TJ"}, "codigo"},
        {"EFECTIVO", "mitextbox1", "Tabla de Bancos", {"FE", "FE"}, "codigo"},
        {"BANCOS", "MITEXTBOX1", "Tabla de Bancos", {"FE", "FE"}, "codigo"},
        {"EFECTIVO", "mitextbox2", "Tabla de Bancos", {"BANCO NORTE", "BANCO SUR"}, "nombre"},
        {"BANCOS", "mitextbox2", "Tabla de Bancos", {"BANCO NORTE", "BANCO SUR"}, "nombre"},
        {"EBADE", "mitextbox1", "Entidades Bancarias para Depósito", {"DP"}, "codigo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.purpose) + " " + c.box);
        auto spec = txtf4Spec(c.purpose, c.box);
        ASSERT_TRUE(spec);
        EXPECT_EQ(spec->caption, c.caption);
        EXPECT_EQ(spec->elcampo, c.choiceField);
        // The spec is run against the tables as well, since a right caption says nothing about
        // which rows its condition lets through. "TJ" appears twice because the first column is
        // the type and two card rows exist.
        PickList list(data(), *spec);
        list.load();
        EXPECT_EQ(column(list, 0), c.listed);
    }
    // The second box shows the name first, and the choice is taken from that same field, so a
    // bank's name is written and not its number.
    auto bancos = txtf4Spec("BANCOS", "mitextbox2");
    ASSERT_EQ(bancos->columns.size(), 2u);
    EXPECT_EQ(bancos->columns[0].caption, "Nombre");
    EXPECT_EQ(bancos->columns[1].caption, "No. de Banco");
    auto tarjetas = txtf4Spec("TARJETAS", "mitextbox1");
    ASSERT_EQ(tarjetas->columns.size(), 3u);
    EXPECT_EQ(tarjetas->columns[1].caption, "Código");
    // Purposes served by other routes must get no spec here; a default list would open the wrong
    // table for them.
    for (const char* other : {"", "CONCEPTOS", "ESTRATO", "PAGOS", "LIQUIDACION"})
        EXPECT_FALSE(txtf4Spec(other, "mitextbox1")) << other;
}

// The steps run on one list without reloading it, so their order matters: a step that should start
// from all the rows needs an empty filter before it.
TEST_F(DataFixture, FiltrarKeepsRowsHoldingEveryWordInSomeTextFieldAndNarrowsTheListShown) {
    PickListSpec spec;
    spec.tabla = "IPEBADE";
    spec.campos = "tipo,codigo,nombre";
    spec.elcampo = "codigo";
    PickList list(data(), spec);
    list.load();
    ASSERT_EQ(list.size(), 5u);  // the deleted row left out

    // Each step filters the list as the step before left it.
    struct Step {
        const char* text;
        std::vector<std::string> codes;
    };
    // "CAJA+" splits into "CAJA" and an empty word. The empty word excludes no row, so "CAJA"
    // alone decides and leaves 01 and 02. After "norte" the list is empty, and any word would find
    // nothing until an empty text restores the five rows.
    const Step steps[] = {
        {"BANCO+NORTE", {"T1", "02"}},  // both words, each in any field
        {"NORTE", {"T1", "02"}},        // the same rows: the filter works on the list shown
        {"TJ+CREDITO", {"T1"}},         // a word in `tipo`, another in `nombre`
        {"  ", {"01", "T1", "02", "D1", "T2"}},  // empty: the full list again
        {"norte", {}},                           // letters as typed
        {"", {"01", "T1", "02", "D1", "T2"}},
        {"CAJA+", {"01", "02"}},  // an empty word is in every row
        {"", {"01", "T1", "02", "D1", "T2"}},
        {"%", {}},  // no pattern or query meaning
        {"", {"01", "T1", "02", "D1", "T2"}},
        {"' OR '1'='1", {}},
        {"", {"01", "T1", "02", "D1", "T2"}},
        {"BANCO DEL", {"D1"}},  // a word may hold blanks
    };
    for (const auto& s : steps) {
        list.filter(s.text);
        // Column 1 is `codigo`, the second name in `campos`.
        EXPECT_EQ(column(list, 1), s.codes) << "\"" << s.text << "\"";
    }
    // Outer blanks are cut first, then the text is split at each plus sign. "+A++" has three of
    // them and so gives four words, three of them empty.
    EXPECT_EQ(filterWords(" A+B "), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(filterWords("+A++"), (std::vector<std::string>{"", "A", "", ""}));
    // Blank text gives no words at all, unlike a lone plus sign's empty ones; this is the input
    // that brings the full list back.
    EXPECT_TRUE(filterWords("   ").empty());
}

// Covers a missing table, a path that leaves the data folder, a condition with no value and an
// unknown field. Each must surface as a LookupError carrying text for the user.
TEST_F(DataFixture, AListThatCannotBeReadSaysWhy) {
    PickListSpec spec;
    spec.campos = "codigo";
    const std::pair<const char*, const char*> cases[] = {
        {"NOEXISTE", "No se encuentra la tabla NOEXISTE"},
        {"../VIG15/IPEBADE", "No se encuentra la tabla"},
        {"IPEBADE where tipo=", "Condición no válida"},
    };
    for (const auto& [tabla, message] : cases) {
        spec.tabla = tabla;
        // Built outside the try block: the error is expected from `load`, and one thrown by the
        // constructor would escape and fail the test.
        PickList list(data(), spec);
        try {
            list.load();
            // Reached when `load` returns without throwing; without it a table wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << tabla;
        } catch (const LookupError& e) {
            // Looks for the message as a part of the text, so `what()` may carry more around it.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // The table exists this time, so the failure can come only from the field name.
    spec.tabla = "IPEBADE";
    spec.campos = "codigo,noexiste";
    PickList list(data(), spec);
    EXPECT_THROW(list.load(), LookupError);
}

// One row per purpose: which control receives which field of the chosen row.
TEST_F(DataFixture, AceptarWritesTheChoiceWhereThePurposeSays) {
    // `elcodigo` matters to the CONCEPTOS purpose, where it selects the grid column. `row` counts
    // from 0 in the loaded list. A control that must stay untouched has to appear in `after` too,
    // because only the controls named there are compared.
    struct Case {
        const char* name;
        const char* purpose;
        const char* elcodigo;
        PickListSpec spec;
        size_t row;
        std::map<std::string, std::string> before;  // the controls that exist, with their text
        std::map<std::string, std::string> after;   // what they hold afterwards
        bool yaIncluido;
    };
    // Holds the card list in spite of its name: row 1 is T2. The deposit bank case below asks for
    // its own spec.
    PickListSpec ebade = *txtf4Spec("TARJETAS", "mitextbox1");
    PickListSpec bancos = *txtf4Spec("BANCOS", "mitextbox2");
    PickListSpec efectivo = *txtf4Spec("EFECTIVO", "mitextbox1");
    // No target path is set: under CONCEPTOS the destination follows from the purpose and
    // `elcodigo`.
    PickListSpec concepts;
    concepts.tabla = "IPCONCEP";
    concepts.campos = "codcon,descripcio";
    concepts.elcampo = "codcon";
    // The same list with a target path. With an empty purpose, the path in `eltext` says where the
    // code goes.
    PickListSpec generic = concepts;
    generic.eltext = "frmconcep.Text1.Value";
    // One choice fills two controls. `codigo` is not among the listed `campos`, yet the second
    // control must receive it: row 3 shows only its name, and D1 still arrives in the code box.
    PickListSpec estrato;
    estrato.tabla = "IPEBADE";
    estrato.campos = "nombre";
    estrato.elcampo = "nombre";
    estrato.eltext = "frmfichas.pageframe1.page1.txtEstrato.Value";
    estrato.elcampoCodigo = "codigo";
    estrato.eltextCodigo = "frmfichas.pageframe1.page1.txtCodEstrato.Value";
    const std::string box1 = "laforma.mitextbox1", box2 = "laforma.mitextbox2";
    // INAAN and DEAAN write to column 3 and "diaac" to column 5, so each column serves as the
    // untouched neighbour of the other.
    const std::string col3 = "Frmtabla.Gridtabla1.column3", col5 = "Frmtabla.Gridtabla1.column5";

    // In a concept list the old text loses its trailing blanks and a comma goes before the new
    // code: "IMPRE " plus BOMB gives "IMPRE,BOMB", and a blank cell gets the code alone. The
    // generic route also trims but adds no comma, since the text may end in an operator: "IMPRE *
    // 0.5 + " becomes "IMPRE * 0.5 +SOBTA".
    const Case cases[] = {
        {"card code into the entity box",
         "TARJETAS",
         "",
         ebade,
         1,
         {{box1, ""}, {box2, "1234"}},
         {{box1, "T2"}, {box2, "1234"}},
         false},
        {"cash box code", "EFECTIVO", "", efectivo, 0, {{box1, "xx"}}, {{box1, "01"}}, false},
        {"bank name into the cheque's bank box, entity box untouched",
         "BANCOS",
         "",
         bancos,
         1,
         {{box1, "02"}, {box2, ""}},
         {{box1, "02"}, {box2, "BANCO SUR"}},
         false},
        {"deposit bank",
         "EBADE",
         "",
         *txtf4Spec("EBADE", "x"),
         0,
         {{box1, ""}},
         {{box1, "D1"}},
         false},
        {"first concept of an interest table's list",
         "CONCEPTOS",
         "INAAN",
         concepts,
         1,
         {{col3, "  "}, {col5, "x"}},
         {{col3, "SOBTA"}, {col5, "x"}},
         false},
        {"a further concept after a comma",
         "CONCEPTOS",
         "DEAAN",
         concepts,
         2,
         {{col3, "IMPRE "}},
         {{col3, "IMPRE,BOMB"}},
         false},
        {"the current month table's list is column 5",
         "CONCEPTOS",
         "diaac",
         concepts,
         0,
         {{col3, ""}, {col5, "SOBTA"}},
         {{col3, ""}, {col5, "SOBTA,IMPRE"}},
         false},
        {"a concept already listed",
         "CONCEPTOS",
         "INAAN",
         concepts,
         0,
         {{col3, "SOBTA,IMPRE"}},
         {{col3, "SOBTA,IMPRE"}},
         true},
        {"other table codes write nothing",
         "CONCEPTOS",
         "TABCO",
         concepts,
         0,
         {{col3, ""}},
         {{col3, ""}},
         false},
        {"generic: appended after a partial expression, no separator",
         "",
         "",
         generic,
         1,
         {{"frmconcep.Text1", "IMPRE * 0.5 + "}},
         {{"frmconcep.Text1", "IMPRE * 0.5 +SOBTA"}},
         false},
        {"generic: a code the box holds",
         "",
         "",
         generic,
         0,
         {{"frmconcep.Text1", "XAVALUO*IMPRE"}},
         {{"frmconcep.Text1", "XAVALUO*IMPRE"}},
         true},
        {"stratum: description and hidden code",
         "ESTRATO",
         "",
         estrato,
         3,
         {{estrato.eltext, ""}, {estrato.eltextCodigo, "OLD"}},
         {{estrato.eltext, "BANCO DEL SUR DEPOSITOS"}, {estrato.eltextCodigo, "D1"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `acceptChoice` takes the purpose and the table code from the protocol, so both are set
        // in each round; otherwise the previous case's values would still apply.
        protocol.setF4de(c.purpose);
        protocol.setElcodigo(c.elcodigo);
        PickList list(data(), c.spec);
        list.load();
        MapTargets targets(program);
        for (const auto& [p, v] : c.before) targets.set(p, v);
        // `ui` is shared by all the cases, and the message count below holds only if it starts
        // from zero.
        ui.clear();
        acceptChoice(list, c.row, protocol, targets, ui);
        for (const auto& [p, v] : c.after) EXPECT_EQ(targets.get(p), v) << p;
        if (c.yaIncluido) {
            ASSERT_EQ(ui.messages().size(), 1u);
            EXPECT_EQ(ui.lastMessage().text, "Concepto ya fue incluido");
            EXPECT_EQ(ui.lastMessage().title, "Impuesto Predial");
            EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Stop);
            // Comparing texts could not tell a skipped write from one that stores the same text
            // again; the record of writes can.
            EXPECT_TRUE(targets.written.empty());
        } else {
            EXPECT_TRUE(ui.messages().empty());
        }
    }
}

// With INAAN the cell is column 3. A plain substring search would find BOMB in "BOMBX", report it
// as included and leave the cell as it was.
TEST_F(DataFixture, AConceptListMatchesWholeCodesNotPartsOfThem) {
    // "BOMB" inside "BOMBX" is not the concept BOMB.
    protocol.setF4de("CONCEPTOS");
    protocol.setElcodigo("INAAN");
    PickListSpec concepts;
    concepts.tabla = "IPCONCEP";
    concepts.campos = "codcon,descripcio";
    concepts.elcampo = "codcon";
    PickList list(data(), concepts);
    list.load();
    MapTargets targets(program);
    targets.set("Frmtabla.Gridtabla1.column3", "BOMBX");
    acceptChoice(list, 2, protocol, targets, ui);
    EXPECT_EQ(targets.get("Frmtabla.Gridtabla1.column3"), "BOMBX,BOMB");
}

// The expected order is not alphabetical, so sorting the rows would fail here. The other tests
// rely on these positions too: 0 is IMPRE, 1 SOBTA and 2 BOMB.
TEST_F(DataFixture, TheConceptLookupListsConceptsInTableOrderWithoutDeletedOnes) {
    auto rows = readConcepts(data());
    std::vector<std::string> got;
    for (const auto& r : rows) got.push_back(trimmed(r.codcon));
    EXPECT_EQ(got, (std::vector<std::string>{"IMPRE", "SOBTA", "BOMB"}));
}

// Two boxes take part: the one LOQUELLEVA names supplies the old text, and the one chosen by form
// and position receives the result.
TEST_F(DataFixture, TheConceptLookupWritesByFormWithItsCommaRule) {
    struct Case {
        const char* form;
        int posicion;
        const char* boxText;  // the text of the box LOQUELLEVA names
        const char* target;   // where the result goes
        const char* result;
    };
    // For FRMRECIBO the position is not the number of the box: 1 goes to TEXT2, 5 to TEXT10 and 6
    // to TEXT3. The FRMCAPTUSALDO paths differ in case and in the inner Text1 but must reach the
    // same grid column.
    const Case cases[] = {
        // one code, no comma: replaced
        {"FRMCONCEPTOS", 0, "IMPRE", "FRMCONCEPTOS.text1", "BOMB"},
        // one code and a comma: appended after the comma
        {"FRMCONCEPTOS", 0, "IMPRE, ", "FRMCONCEPTOS.text1", "IMPRE,BOMB"},
        // two codes: appended to the second with no separator
        {"FRMCONCEPTOS", 0, "IMPRE,SOBTA", "FRMCONCEPTOS.text1", "IMPRE,SOBTABOMB"},
        {"FRMCAPTUSALDO", 0, "", "FRMCAPTUSALDO.Grid1.Column4.Text1.Value", "BOMB"},
        {"frmcaptusaldo", 0, "IMPRE,", "FRMCAPTUSALDO.GRId1.COlumn4", "IMPRE,BOMB"},
        {"FRMRECIBO", 1, "", "FRMRECIBO.TEXT2", "BOMB"},
        {"FRMRECIBO", 5, "", "FRMRECIBO.TEXT10", "BOMB"},
        {"FRMRECIBO", 6, "", "FRMRECIBO.TEXT3", "BOMB"},
        {"FRMRECIBO", 9, "", "FRMRECIBO.TEXT9", "BOMB"},
    };
    // The code ends in a blank, as a padded field would, and the results above show that it is
    // trimmed before it is joined.
    const ConceptRow bomb{"BOMB ", "SOBRETASA BOMBERIL"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.posicion) + " " + c.boxText);
        MapTargets targets(program);
        targets.set("FRMLLEVA.Text1", c.boxText);
        // "antes" must vanish from every result: the target's own text plays no part, only that of
        // the LOQUELLEVA box.
        targets.set(c.target, "antes");
        // True selects the route by form name; false leads to the liquidation lines, tested
        // further down.
        protocol.setF4concepto(true);
        protocol.setNomformulario(c.form);
        protocol.setLoquelleva("FRMLLEVA.Text1.Value");
        protocol.setLaposicion(c.posicion);
        acceptConcept(bomb, protocol, targets);
        EXPECT_EQ(targets.get(c.target), c.result);
        // One write exactly, so the box that supplied the old text is not changed along the way.
        ASSERT_EQ(targets.written.size(), 1u);
    }
    // An unknown screen name, or a layout column out of range, writes nothing.
    for (auto [form, pos] : {std::pair{"FRMOTRA", 0}, std::pair{"FRMRECIBO", 10}}) {
        MapTargets targets(program);
        targets.set("FRMLLEVA.Text1", "");
        // All ten boxes exist, so a position of 10 that was mapped to some box by mistake would
        // succeed and be recorded.
        for (int i = 1; i <= 10; ++i) targets.set("FRMRECIBO.TEXT" + std::to_string(i), "");
        // F4concepto and LOQUELLEVA keep their values from the loop above, so the form and the
        // position are what stop the write.
        protocol.setNomformulario(form);
        protocol.setLaposicion(pos);
        acceptConcept(bomb, protocol, targets);
        EXPECT_TRUE(targets.written.empty()) << form;
    }
}

// The text already in the line decides. A formula is extended with the code; a plain description
// is replaced by the concept's own, and the code goes to the row's CODCON field.
TEST_F(DataFixture, InTheLiquidationLinesEditorAFormulaTakesTheCodeAndOtherLinesTheConcept) {
    // The blanks after the description are deliberate: they must not reach the grid cell.
    const ConceptRow sobta{"SOBTA", "SOBRETASA AMBIENTAL      "};
    protocol.setF4concepto(false);
    {
        MapTargets targets(program);
        targets.set("Frmtabla.Gridtabla1.column2", " BASE = IMPRE * 0.1 + ");
        acceptConcept(sobta, protocol, targets);
        // The formula is trimmed at both ends and the code joined without a separator, which
        // leaves "+SOBTA".
        EXPECT_EQ(targets.get("Frmtabla.Gridtabla1.column2"), "BASE = IMPRE * 0.1 +SOBTA");
        EXPECT_TRUE(targets.rowFields.empty());  // the line keeps its concept code
    }
    {
        MapTargets targets(program);
        targets.set("Frmtabla.Gridtabla1.column2", "IMPUESTO");
        acceptConcept(sobta, protocol, targets);
        EXPECT_EQ(targets.get("Frmtabla.Gridtabla1.column2"), "SOBRETASA AMBIENTAL");
        // The description alone would leave the line with its former concept code, so both have to
        // change together.
        EXPECT_EQ(targets.rowFields["FRMTABLA.GRIDTABLA1.CODCON"], "SOBTA");
    }
    {
        // No editor open: nothing is written.
        MapTargets targets(program);
        // The column exists and holds a text, so the closed row is the one difference from the
        // block before.
        targets.rowOpen = false;
        targets.set("Frmtabla.Gridtabla1.column2", "IMPUESTO");
        acceptConcept(sobta, protocol, targets);
        EXPECT_EQ(targets.get("Frmtabla.Gridtabla1.column2"), "IMPUESTO");
    }
}

TEST_F(DataFixture, TheAccountLookupOpensTheChartItsTargetAndPurposeName) {
    // `cell` is the text the target holds when the look-up opens; `positionOn` is the code the
    // list should then stand on, free of blanks.
    struct Case {
        const char* gridcolumna;
        const char* f4de;
        bool f4;
        const char* cell;  // the target's text
        Chart chart;
        std::vector<std::string> listed;
        const char* positionOn;
    };
    // The positions in this chart are used by the seek and accept tests: "1305." is 0, 130507 is
    // 1, 130510 is 2 and 4105 is 3.
    const std::vector<std::string> accounts{"1305.", "130507", "130510", "4105"};
    // The grid and column choose the chart, in either case of letters: columns 9 and 12 of
    // Frmtabla open the budget, columns 3 and 8 the accounts. For LOQUELLEVA both purposes tried
    // open the accounts, and "SINC" without a purpose opens none.
    const Case cases[] = {
        {"Frmtabla.Gridtabla1.column3.text1.value", "", false, "", Chart::Accounts, accounts, ""},
        {"Frmtabla.Gridtabla1.column8.text1.value", "X", true, " 1305", Chart::Accounts, accounts,
         "1305"},
        {"Frmtabla.Gridtabla1.column9.text1.value",
         "",
         false,
         "",
         Chart::Budget,
         {"0101", "0102"},
         ""},
        {"FRMTABLA.GRIDTABLA1.COLUMN12.TEXT1.VALUE",
         "",
         true,
         "",
         Chart::Budget,
         {"0101", "0102"},
         ""},
        {"Frmebade.Gridtabla1.column2.text1.value",
         "",
         false,
         "",
         Chart::BankAccounts,
         {"1110.", "111005"},
         ""},
        {"LOQUELLEVA", "PRESCRIPCION", true, "", Chart::Accounts, accounts, ""},
        {"LOQUELLEVA", "ANULACION", false, "", Chart::Accounts, accounts, ""},
        {"SINC", "", false, "", Chart::None, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gridcolumna);
        protocol.setGridcolumna(c.gridcolumna);
        protocol.setF4de(c.f4de);
        protocol.setF4(c.f4);
        MapTargets targets(program);
        targets.set(c.gridcolumna, c.cell);
        const AccountOpening open = accountOpening(protocol, targets);
        EXPECT_EQ(open.chart, c.chart);
        EXPECT_EQ(open.positionOn, c.positionOn);
        AccountList list;
        // `Chart::None` must load as an empty list and not raise an error.
        list.load(data(), open.chart);
        EXPECT_EQ(codes(list), c.listed);
    }
    AccountList budget;
    budget.load(data(), Chart::Budget);
    EXPECT_EQ(trimmed(budget.row(0).nombre), "PREDIAL ACTUAL");  // `palabras` as the name
}

// Seeking moves within the rows shown, by code until `setBuscar` changes the field; filtering
// starts again from the whole chart. The two also treat case differently.
TEST_F(DataFixture, TheAccountListSeeksByPrefixAndFiltersTheFullList) {
    AccountList list;
    list.load(data(), Chart::Accounts);
    EXPECT_EQ(list.seek("1305"), 0u);
    // 130507 does not begin with "13051", so the first match is row 2. A prefix that no row has
    // gives no position, whereas an empty one gives row 0.
    EXPECT_EQ(list.seek("13051"), 2u);
    EXPECT_FALSE(list.seek("9"));
    EXPECT_EQ(list.positionOn(" 4105 "), 3u);
    list.setBuscar(AccountList::Field::Nombre);
    EXPECT_EQ(list.seek("Impuesto predial v"), 2u);  // as typed
    EXPECT_FALSE(list.seek("impuesto"));
    EXPECT_EQ(list.seek(""), 0u);

    struct Step {
        const char* text;
        std::vector<std::string> codes;
    };
    // "1305" right after "predial" brings back "1305.", which the step before had removed;
    // `PickList` would filter what was left. Words must meet in one row: ACTUAL and 4105 each
    // occur, but in different accounts, so nothing is listed.
    const Step steps[] = {
        {"predial", {"130507", "130510"}},        // upper-cased, against the upper-cased name
        {"1305", {"1305.", "130507", "130510"}},  // never only the rows of the last filter
        {"vigencia+anterior", {"130510"}},
        {"1305+ACTUAL", {"130507"}},
        {"ACTUAL+4105", {}},
        {"a+b+c", {}},  // more than one "+": every word must occur
        {"", {"1305.", "130507", "130510", "4105"}},
    };
    for (const auto& s : steps) {
        list.filter(s.text);
        EXPECT_EQ(codes(list), s.codes) << s.text;
    }
    list.filter("PREDIAL");
    EXPECT_TRUE(list.filtered());
    // The search was left on the name above. Back on the code, 130510 is found at 1 and not at its
    // place 2 in the full chart, because the filter removed "1305.".
    list.setBuscar(AccountList::Field::Codigo);
    EXPECT_EQ(list.seek("130510"), 1u);  // the search works on the filter's result
}

// The search box's binary search answers as the walk from the top would, on lists in order and
// out of it, with texts shorter than the field, blanks typed past them and accented letters.
TEST(PrefixSeek, FindsTheFirstRowTheWalkFromTheTopWouldFind) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(33);
    const std::vector<std::string> pieces = {"1", "13", "2", " ", "A", "Ñ", "É", "z", "1 "};
    // `most` limits the pieces, not the letters: "13" and "1 " count as one piece and add two
    // characters.
    auto text = [&](size_t most) {
        std::string t;
        for (size_t n = random() % (most + 1); n > 0; --n) t += pieces[random() % pieces.size()];
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        // Every third round sets no limit to the blanks after a text; the others use a field 3 to
        // 8 letters wide.
        const int width = round % 3 == 0 ? PrefixSeek::kAnyBlanks : int(3 + random() % 6);
        std::vector<std::string> rows(random() % 40);
        for (auto& r : rows) {
            // Half as many pieces as the width, of two letters at most, cannot overfill the field:
            // width 7 allows 3 pieces, or 6 letters.
            r = text(width == PrefixSeek::kAnyBlanks ? 5 : size_t(width) / 2);
            while (!r.empty() && r.back() == ' ') r.pop_back();  // as a list keeps its texts
        }
        // Odd rounds are sorted and even ones left as drawn, so both kinds of list are searched. A
        // list may also have no rows.
        if (round % 2) std::sort(rows.begin(), rows.end());
        PrefixSeek seek;
        seek.build({rows.begin(), rows.end()}, width);
        // The first queries are cut from existing rows so that many of them match; the remainder
        // are random and often match nothing. Every fifth one gets up to three more blanks, to
        // reach past the end of short texts.
        for (int q = 0; q < 30; ++q) {
            std::string prefix =
                q < int(rows.size()) ? rows[size_t(q)].substr(0, random() % 4) : text(4);
            if (q % 5 == 0) prefix += std::string(random() % 4, ' ');
            // The expected answer, found by the plainest means: the first row from the top that
            // matches. With unlimited blanks the row "A" matches "A  " but not "A 1". With a fixed
            // width, blanks count only up to the end of the field.
            std::optional<size_t> walk;
            for (size_t i = 0; i < rows.size() && !walk; ++i)
                if (width == PrefixSeek::kAnyBlanks
                        ? (rows[i].size() >= prefix.size()
                               ? rows[i].compare(0, prefix.size(), prefix) == 0
                               : prefix.compare(0, rows[i].size(), rows[i]) == 0 &&
                                     prefix.find_first_not_of(' ', rows[i].size()) ==
                                         std::string::npos)
                        : paddedStartsWith(rows[i], width, prefix))
                    walk = i;
            // Both sides may be empty, so agreeing that no row matches is checked as well.
            ASSERT_EQ(seek.first(prefix), walk) << "'" << prefix << "' width " << width;
        }
    }
}

TEST_F(DataFixture, AcceptingAnAccountRefusesSummaryAccountsAndWritesTheCode) {
    AccountList list;
    list.load(data(), Chart::Accounts);
    MapTargets targets(program);
    targets.set("Frmtabla.Gridtabla1.column4", "13");
    protocol.setGridcolumna("Frmtabla.Gridtabla1.column4.text1.value");
    protocol.setF4de("");
    protocol.setF4(true);

    // A refusal must leave everything as it was: the cell keeps "13" and F4 stays true, so the
    // user can choose again.
    EXPECT_FALSE(list.accept(0, protocol, targets, ui));  // "1305."
    EXPECT_EQ(ui.lastMessage().text, "¡Ha seleccionado una Cuenta Mayor!");
    EXPECT_EQ(ui.lastMessage().title, "Impuesto Predial");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::None);
    EXPECT_EQ(targets.get("Frmtabla.Gridtabla1.column4"), "13");
    EXPECT_TRUE(protocol.f4());

    EXPECT_TRUE(list.accept(1, protocol, targets, ui));
    EXPECT_EQ(targets.get("Frmtabla.Gridtabla1.column4"), "130507");
    // F4 is cleared only by an accepted choice.
    EXPECT_FALSE(protocol.f4());

    // "SINC": nothing but the prescription box.
    MapTargets prescri(program);
    prescri.set("FRMPRESCRI.TEXT1", "");
    // "SINC" names no control, so the purpose alone sends the code to the prescription box, and
    // the single write proves that nothing else was tried.
    protocol.setGridcolumna("SINC");
    protocol.setF4de("ANULACION");
    EXPECT_TRUE(list.accept(3, protocol, prescri, ui));
    EXPECT_EQ(prescri.get("FRMPRESCRI.TEXT1"), "4105");
    EXPECT_EQ(prescri.written.size(), 1u);

    // A variable target, and the prescription box besides.
    program.set("LOQUELLEVA", std::string("1305"));
    // Here one choice has two destinations: the variable that the target names and, because of the
    // purpose, the prescription box.
    protocol.setGridcolumna("LOQUELLEVA");
    protocol.setF4de("PRESCRIPCION");
    EXPECT_TRUE(list.accept(2, protocol, prescri, ui));
    EXPECT_EQ(program.text("LOQUELLEVA"), "130510");
    EXPECT_EQ(prescri.get("FRMPRESCRI.TEXT1"), "130510");

    // The bank entities' code column takes the account's name into the next column.
    AccountList banks;
    banks.load(data(), Chart::BankAccounts);
    MapTargets ebade(program);
    // Both columns are created first, since a write to a control that does not exist fails. Row 1
    // is 111005; row 0 is "1110.".
    ebade.set("Frmebade.Gridtabla1.column2", "");
    ebade.set("Frmebade.Gridtabla1.column3", "");
    protocol.setGridcolumna("Frmebade.Gridtabla1.column2.text1.value");
    protocol.setF4de("");
    EXPECT_TRUE(banks.accept(1, protocol, ebade, ui));
    EXPECT_EQ(ebade.get("Frmebade.Gridtabla1.column2"), "111005");
    EXPECT_EQ(ebade.get("Frmebade.Gridtabla1.column3"), "Banco Norte corriente");
}

TEST_F(DataFixture, TheProtocolValuesReadAsEmptyUntilSetAndKeepTheirNames) {
    EXPECT_EQ(protocol.f4de(), "");
    EXPECT_FALSE(protocol.f4());
    EXPECT_EQ(protocol.cuotas(), 0);
    protocol.setF4de("TARJETAS");
    protocol.setTtalrecibido(1500);
    // The dates run from 1 to 12. A write to 13 is dropped without an error, and reading 13 or 0
    // gives an empty text.
    protocol.setArrfecuotas(12, "31/12/2026");
    protocol.setArrfecuotas(13, "no");
    // Read straight from the program's variables, by name, to show that the protocol keeps no
    // separate copy under other names.
    EXPECT_EQ(program.text("f4de"), "TARJETAS");
    EXPECT_EQ(program.number("TTALRECIBIDO"), 1500);
    EXPECT_EQ(protocol.arrfecuotas(12), "31/12/2026");
    EXPECT_EQ(protocol.arrfecuotas(13), "");
    EXPECT_EQ(protocol.arrfecuotas(0), "");
}

TEST(ListCells, TrimmedCellsAnswerAsThePaddedFieldWould) {
    // Every word and prefix against every cell, compared with the padded value itself.
    const std::pair<const char*, int> cells[] = {{"", 4},       {"AB", 4},   {"AB CD", 8},
                                                 {"PATIÑO", 8}, {"ABCD", 4}, {"A  B", 6}};
    const char* probes[] = {"",    " ",   "  ", "   ",   "B",        "B ",       "B  ", "B   ",
                            "AB",  "AB ", "D ", "D  ",   "Ñ",        "ÑO ",      "O  ", "A  B ",
                            "  B", "CD ", "X ", "ABCD ", "PATIÑO  ", "PATIÑO   "};
    for (const auto& [text, width] : cells)
        for (const char* p : probes) {
            // The padded value is the reference: "AB" in width 4 is "AB  ", so "B  " is found in
            // it and "B   ", one blank too many, is not.
            const std::string full = padded(text, width);
            EXPECT_EQ(paddedContains(text, width, p), full.find(p) != std::string::npos)
                << "\"" << text << "\" " << width << " \"" << p << "\"";
            EXPECT_EQ(paddedStartsWith(text, width, p), full.rfind(p, 0) == 0)
                << "\"" << text << "\" " << width << " \"" << p << "\"";
        }
    // The width counts letters: PATIÑO has six, so two blanks fill it to 8.
    EXPECT_EQ(padded("PATIÑO", 8), "PATIÑO  ");
}
