// The property look-up "Predios": the register read through its own handle, the six tag orders,
// the search box's prefix move, the word filter, and the write-back of every purpose into the
// opener's controls; then the window itself, opened from a property-code box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "classlib/pick_list.h"
#include "classlib/property_lookup.h"
#include "classlib/ui/frmf4predios.h"
#include "classlib/ui/idcf4.h"
#include "classlib_support.h"
#include "key_support.h"
#include "shell/table_set.h"

using namespace classlib;
using namespace classlib::ui;
using classlib::testing::DataFixture;
using classlib::testing::makeTable;
using classlib::testing::MapTargets;
using classlib::testing::pick;
using classlib::testing::press;
using classlib::testing::type;
using xbase::Value;

namespace {

// An IPMAE row: code, account, name, address, surnames, names, identification, agreement date.
std::vector<Value> property(const std::string& codpre, const std::string& cuenta,
                            const std::string& apellidos, const std::string& nombres, double ide,
                            const std::string& direccion, const std::string& nombre = "LOTE",
                            xbase::Date acuerdo = {}) {
    // The row is as wide as the table, and the indexes below are column positions. Columns not
    // assigned keep an empty value.
    std::vector<Value> row(40);
    row[0] = codpre;
    row[1] = cuenta;
    row[3] = nombre;
    row[4] = direccion;
    row[14] = apellidos;
    row[15] = nombres;
    row[17] = ide;
    row[23] = acuerdo;
    return row;
}

// Five live properties and a deleted one, chosen so that each order and each search has one clear
// answer. PEÑA is a whole surname, the beginning of a longer one and part of a first name, and one
// code is a digit shorter than the others.
class Register : public DataFixture {
  protected:
    void SetUp() override {
        DataFixture::SetUp();
        // Account A0000 would come first in account order and ZAPATA last by surname, so a deleted
        // row that slipped through would show at an end of the list.
        auto deleted = property("010100010009000", "A0000", "ZAPATA", "BORRADO", 1, "CALLE 0");
        // The mark goes in front of the finished row and shifts its columns by one, which is how
        // makeTable tells a deleted row.
        deleted.insert(deleted.begin(), Value("*"));
        makeTable(
            data(), "IPMAE",
            {property("010100010003000", "A0003", "PEÑA ROJAS", "ANA MARÍA", 52000003, "CALLE 3",
                      "CASA TRES", xbase::Date::fromYmd(2024, 5, 17)),
             property("010100010001000", "A0005", "GOMEZ", "LUIS PEÑA", 7000001, "AVENIDA 1"),
             deleted, property("010100010002000", "A0001", "ARANGO", "PEDRO", 91000002, "BARRIO 2"),
             property("000200010001000", "A0002", "PEÑA", "CARLOS", 10000004, "VEREDA 4"),
             property("01010001000100", "A0004", "BETANCUR", "SOFIA", 30000005, "CARRERA 5")});
        // The tags are built once the rows are in the file, so that they cover them.
        shell::TableSet set(program, classlib::testing::templateDefs());
        set.buildTags("IPMAE");
    }
    // One column's texts from top to bottom, in the order the list has at that moment.
    std::vector<std::string> column(const PropertyList& list, int c) {
        std::vector<std::string> out;
        for (size_t i = 0; i < list.size(); ++i) out.push_back(list.cellText(i, c));
        return out;
    }
};

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(Register, TheListOpensByAccountAndSortsByEachTagLeavingDeletedRowsOut) {
    PropertyList list(data());
    list.open();
    // Tags count from 1 and columns from 0: tag 5 orders column 4, the account.
    EXPECT_EQ(list.sortTag(), 5);
    EXPECT_EQ(column(list, 4), (Strings{"A0001", "A0002", "A0003", "A0004", "A0005"}));
    struct Case {
        int tag, column;
        Strings expected;
    } cases[] = {
        {1,
         0,
         {"000200010001000", "01010001000100", "010100010001000", "010100010002000",
          "010100010003000"}},
        {2, 1, {"ARANGO", "BETANCUR", "GOMEZ", "PEÑA", "PEÑA ROJAS"}},
        {3, 2, {"ANA MARÍA", "CARLOS", "LUIS PEÑA", "PEDRO", "SOFIA"}},
        {4, 3, {"7000001", "10000004", "30000005", "52000003", "91000002"}},
        {5, 4, {"A0001", "A0002", "A0003", "A0004", "A0005"}},
        {6, 5, {"AVENIDA 1", "BARRIO 2", "CALLE 3", "CARRERA 5", "VEREDA 4"}},
    };
    for (const Case& c : cases) {
        // Codes sort as text: 01010001000100 is the beginning of 010100010001000 and so comes
        // before it. Identifications sort as numbers: 7000001 comes before 10000004, where text
        // order would turn them round.
        list.sortBy(c.tag);
        EXPECT_EQ(column(list, c.column), c.expected) << "tag " << c.tag;
    }
    EXPECT_STREQ(propertyColumnCaption(0), "Código del Predio");
    EXPECT_STREQ(propertyColumnCaption(3), "No. Identificación");
    EXPECT_STREQ(propertyColumnCaption(5), "Direccion");
}

// A register of several read runs of a tag, with repeated keys and deleted rows scattered: each
// order is the tag's (equal keys by record number), and stays so built in memory once the tags
// are gone.
TEST_F(Register, ARegisterOfManyRowsSortsByEachTagWithOrWithoutTheTag) {
    const char* const surnames[] = {"PEÑA", "ARANGO", "ZULUAGA", "GOMEZ", "MUÑOZ", "BETANCUR"};
    std::vector<std::vector<Value>> rows;
    // A fixed seed repeats the same sequence of numbers in each run, so a failure can be
    // reproduced.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // Unsigned arithmetic wraps round on overflow by definition. The shift drops the low bits,
        // which vary least in a generator of this kind, and the remainder gives 0 to n-1.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 5000; ++i) {
        char code[24], account[16], address[24];
        // Two fixed digits and thirteen padded ones give the usual fifteen: 42 becomes
        // 010000000000042.
        std::snprintf(code, sizeof code, "01%013u", next(20000));
        std::snprintf(account, sizeof account, "C%04u", next(6000));
        // Only 300 addresses for 5000 rows, so long runs of equal keys are certain, and the order
        // within them is tested too.
        std::snprintf(address, sizeof address, "CALLE %u", next(300));
        auto row = property(code, account, surnames[next(6)], "NOMBRE " + std::to_string(next(90)),
                            double(next(5000)), address);
        // Marks rows 5, 102, 199 and so on up to 4952 as deleted, 52 in all.
        if (i % 97 == 5) row.insert(row.begin(), Value("*"));
        rows.push_back(std::move(row));
    }
    // Replaces the small register the fixture made, so the tags have to be built again for these
    // rows.
    makeTable(data(), "IPMAE", rows);
    shell::TableSet set(program, classlib::testing::templateDefs());
    set.buildTags("IPMAE");

    // The expected orders, from the rows themselves.
    std::vector<PropertyRow> live;
    {
        // The rows are read back through a list of their own, which gives them their record
        // numbers. The block ends that list before the table is opened exclusively further down.
        PropertyList all(data());
        all.open();
        for (size_t i = 0; i < all.size(); ++i) live.push_back(all.row(i));
    }
    // If deleted rows were let in or live ones lost, the orders computed from this list would be
    // wrong in the same way as the list under test. The count rules that out.
    ASSERT_EQ(live.size(), 5000u - 52u);
    auto expected = [&](int tag) {
        // Sorts a copy, so each tag starts from the same rows.
        std::vector<PropertyRow> sorted = live;
        std::sort(sorted.begin(), sorted.end(), [tag](const PropertyRow& a, const PropertyRow& b) {
            // The default branch serves tag 6. Tag 4 would also end there, but the comparisons
            // below do not ask for its key.
            auto key = [tag](const PropertyRow& r) {
                switch (tag) {
                    case 1:
                        return r.codpre;
                    case 2:
                        return r.apellidos;
                    case 3:
                        return r.nombres;
                    case 5:
                        return r.cuentapre;
                    default:
                        return r.direccion;
                }
            };
            // Compares the numeric value, not its text. Equal numbers fall through to the record
            // number.
            if (tag == 4 && a.numeroIdeValue != b.numeroIdeValue)
                return a.numeroIdeValue < b.numeroIdeValue;
            // Plain byte order is enough for the surnames: the six begin with different letters,
            // so the Ñ never decides.
            if (tag != 4 && key(a) != key(b)) return key(a) < key(b);
            // Record numbers are unique, so no two rows tie and it does not matter that std::sort
            // may reorder equal elements.
            return a.recno < b.recno;
        });
        std::vector<uint32_t> recnos;
        for (const PropertyRow& r : sorted) recnos.push_back(r.recno);
        return recnos;
    };
    // Record numbers are compared instead of texts, because rows with equal keys could swap places
    // without any text changing.
    auto shown = [](const PropertyList& list) {
        std::vector<uint32_t> recnos;
        for (size_t i = 0; i < list.size(); ++i) recnos.push_back(list.row(i).recno);
        return recnos;
    };
    // The pass with tags must come first, since the second one deletes them for good.
    for (bool withTags : {true, false}) {
        if (!withTags) {
            // By now the first pass's list has gone out of scope, and this handle closes at the
            // end of the block, before the next list opens.
            auto t = xbase::Table::open(data() / "IPMAE.DBF", xbase::OpenMode::Exclusive);
            for (const char* tag :
                 {"ipmaex1", "ipmaex2", "ipmaex3", "ipmaex4", "ipmaex5", "ipmaex6"})
                t->indexes()->deleteTag(tag);
        }
        PropertyList list(data());
        list.open();
        // Starts with the order the list already has after opening, and ends with tag 2 a second
        // time to check the return to an order used before.
        for (int tag : {5, 1, 2, 3, 4, 6, 2}) {
            list.sortBy(tag);
            EXPECT_EQ(shown(list), expected(tag))
                << "tag " << tag << (withTags ? "" : " in memory");
        }
    }
}

TEST_F(Register, TheSearchBoxMovesToTheFirstPropertyWhoseSearchFieldBeginsWithTheText) {
    PropertyList list(data());
    list.open();
    struct Case {
        int tag;
        std::string text;
        // Holds the code, not a position, since positions change with the order.
        std::optional<std::string> code;  // the property reached; nothing: the list stays
    } cases[] = {
        {5, "A0004", "01010001000100"},
        {5, "A00", "010100010002000"},  // the first account in account order
        {2, "PEÑA", "000200010001000"},
        {2, "PEÑA R", "010100010003000"},
        {3, "LUIS", "010100010001000"},
        {6, "CARR", "01010001000100"},
        {1, "0101000100010", "01010001000100"},
        {1, "010100010001000", "010100010001000"},
        // Sorted by identification, the search goes by cadastral code, in identification order.
        {4, "01010001000", "010100010001000"},
        {4, "7000001", std::nullopt},
        {2, "ZAPATA", std::nullopt},  // only a deleted row has it
        {2, "peña", std::nullopt},    // the box's text is upper case already
    };
    for (const Case& c : cases) {
        // The order must be set before the search, because the tag decides both the field compared
        // and which of several matches comes first.
        list.sortBy(c.tag);
        // Under tag 4, "01010001000" begins four codes, and the one with the lowest
        // identification, 7000001, is reached. Typing 7000001 itself finds nothing, as no code
        // begins so. Under tag 2, "PEÑA" stops at the plain surname, which sorts before PEÑA
        // ROJAS.
        auto at = list.search(c.text);
        if (!c.code) {
            EXPECT_FALSE(at) << c.text;
            continue;
        }
        // The position is dereferenced next, so a missing one must end the test here.
        ASSERT_TRUE(at) << c.text;
        EXPECT_EQ(list.row(*at).codpre, *c.code) << c.text;
    }
    // Blanks on both sides of the code are ignored. The position belongs to the order left by the
    // last case, by surname.
    EXPECT_EQ(list.row(*list.positionOfCode("  010100010002000 ")).cuentapre, "A0001");
    // Four codes begin with 0101, so a prefix match would have found one.
    EXPECT_FALSE(list.positionOfCode("0101"));  // equal, not a beginning
}

TEST_F(Register, FilteringKeepsPropertiesHoldingEveryWordInCodeSurnamesOrNames) {
    PropertyList list(data());
    list.open();
    struct Case {
        std::string text;
        Strings codes;  // in register order
    } cases[] = {
        // One surname: in the surnames of two, in the names of a third.
        {"peña", {"010100010003000", "010100010001000", "000200010001000"}},
        {"PEÑA+ANA", {"010100010003000"}},
        {" GOMEZ + LUIS ", {}},  // the words keep their inner blanks: " LUIS" is not in LUIS PEÑA
        {"GOMEZ+LUIS", {"010100010001000"}},
        {"0002+PEÑA", {"000200010001000"}},
        {"PEÑA+CARLOS+0002", {"000200010001000"}},
        {"CALLE", {}},  // addresses are not searched
        {"ZAPATA", {}},
        {"",
         {"010100010003000", "010100010001000", "010100010002000", "000200010001000",
          "01010001000100"}},
    };
    for (const Case& c : cases) {
        // Unlike the search, the filter ignores case. Words are joined by "+", and each may be
        // found in a different field: "0002" is in two codes, and adding PEÑA leaves out
        // 010100010002000, which belongs to ARANGO.
        list.filter(c.text);
        // An empty text also counts as a filter: it keeps the five rows, but in register order
        // instead of by account.
        EXPECT_TRUE(list.filtered());
        EXPECT_EQ(column(list, 0), c.codes) << c.text;
    }
    // A filter searches the whole register, never the earlier result; sorting and searching
    // wait until the window opens again.
    list.filter("GOMEZ");
    // Had this searched within the GOMEZ result, nothing would be left.
    list.filter("ARANGO");
    EXPECT_EQ(column(list, 1), Strings{"ARANGO"});
    list.sortBy(1);
    // The request to sort by code was ignored, so the tag is still the one set on opening.
    EXPECT_EQ(list.sortTag(), 5);
    // Under tag 5 the remaining account A0001 does begin with "A", so it is the filter that blocks
    // the search and not a lack of matches.
    EXPECT_FALSE(list.search("A"));
    // Opening again drops the filter and brings back the live rows.
    list.open();
    EXPECT_FALSE(list.filtered());
    EXPECT_EQ(list.size(), 5u);
}

TEST_F(Register, AcceptingWritesThePropertyIntoTheOpenerByPurpose) {
    PropertyList list(data());
    list.open();
    // A reference into the list, which is neither sorted nor filtered from here on. This property
    // has a name and an agreement date of its own, so the case that writes them has something to
    // show.
    const PropertyRow& row = list.row(*list.positionOfCode("010100010003000"));
    struct Case {
        const char* purpose;
        // Sets the further protocol values that choose among the destinations of one purpose. The
        // protocol is shared by the cases and keeps its values, so a case that depends on one sets
        // it itself.
        std::function<void()> selectors;
        std::string elfoco;
        std::map<std::string, std::string> before;  // the opener's controls
        std::map<std::string, std::string> after;   // those the choice must change
    };
    auto none = [] {};
    const Case cases[] = {
        {"LIQUIDACION",
         none,
         "",
         {{"FRMMVMTOS.IDCF41", "0101"}},
         {{"FRMMVMTOS.IDCF41", "010100010003000"}}},
        {"FACTURACION",
         none,
         "IDCF41",
         {{"FRMFACGRAL.IDCF41", ""},
          {"FRMFACGRAL.TEXT3", ""},
          {"FRMFACGRAL.IDCF42", ""},
          {"FRMFACGRAL.TEXT4", ""}},
         {{"FRMFACGRAL.IDCF41", "010100010003000"}, {"FRMFACGRAL.TEXT3", "A0003"}}},
        {"FACTURACION",
         none,
         "IDCF42",
         {{"FRMFACGRAL.IDCF41", ""},
          {"FRMFACGRAL.TEXT3", ""},
          {"FRMFACGRAL.IDCF42", ""},
          {"FRMFACGRAL.TEXT4", ""}},
         {{"FRMFACGRAL.IDCF42", "010100010003000"}, {"FRMFACGRAL.TEXT4", "A0003"}}},
        {"REPORFAC",
         none,
         "IDCF42",
         {{"FRMREPORFAC.IDCF41", ""}, {"FRMREPORFAC.IDCF42", ""}},
         {{"FRMREPORFAC.IDCF42", "010100010003000"}}},
        {"FICHAS", none, "", {{"FRMBUSCAR.IDCF41", ""}}, {{"FRMBUSCAR.IDCF41", "010100010003000"}}},
        {"PAGOS",
         [this] { protocol.setNombre("PAGOS"); },
         "",
         {{"FRMPRESCRIP.PREDIO", ""},
          {"FRMPRESCRIP.TEXT3", ""},
          {"FRMPRESCRIP.LABEL5", ""},
          {"FRMPRESCRIP.LABEL8", ""},
          {"FRMPRESCRIP.TEXT7", ""}},
         {{"FRMPRESCRIP.PREDIO", "010100010003000"},
          {"FRMPRESCRIP.TEXT3", "A0003"},
          {"FRMPRESCRIP.LABEL5", " CASA TRES "},
          {"FRMPRESCRIP.LABEL8", " PEÑA ROJAS ANA MARÍA "},
          {"FRMPRESCRIP.TEXT7", "17/05/2024"}}},
        {"PAGOS", [this] { protocol.setNombre(""); }, "", {{"FRMPRESCRIP.PREDIO", ""}}, {}},
        {"NUMPREDIO",
         [this] { protocol.setOpciones(false); },
         "",
         {{"FRMREVERSAR.NUMPREDIO", ""}},
         {{"FRMREVERSAR.NUMPREDIO", "010100010003000"}}},
        {"NUMPREDIO",
         [this] {
             // With opciones set, NUMPREDIO leaves the reversal screen and goes by foco: 2 writes
             // the account into the second box of FRMOPCREPORTE.
             protocol.setOpciones(true);
             protocol.setFoco(2);
         },
         "",
         {{"FRMOPCREPORTE.TEXT3", ""}, {"FRMOPCREPORTE.TEXT4", ""}},
         {{"FRMOPCREPORTE.TEXT4", "A0003"}}},
        {"NUMPREDIO",
         [this] {
             protocol.setOpciones(true);
             // With 3 the account goes to a different screen, PAGOSOPCIONES2, and into its first
             // box.
             protocol.setFoco(3);
         },
         "",
         {{"PAGOSOPCIONES2.TEXT1", ""}, {"PAGOSOPCIONES2.TEXT2", ""}},
         {{"PAGOSOPCIONES2.TEXT1", "A0003"}}},
        {"PAZ",
         none,
         "",
         {{"FRMPAZSALVO.TEXT1", ""}, {"FRMPAZSALVO.TEXT3", ""}},
         {{"FRMPAZSALVO.TEXT1", "A0003"}, {"FRMPAZSALVO.TEXT3", "010100010003000"}}},
        {"PRE2",
         none,
         "",
         {{"FRMINFPRESCRIP.TEXT2", ""}, {"FRMINFPRESCRIP.TEXT4", ""}, {"FRMINFPRESCRIP.TEXT1", ""}},
         {{"FRMINFPRESCRIP.TEXT2", "010100010003000"}, {"FRMINFPRESCRIP.TEXT4", "A0003"}}},
        {"ANUL1",
         none,
         "",
         {{"FRMINFANULACION.TEXT1", ""}, {"FRMINFANULACION.TEXT3", ""}},
         {{"FRMINFANULACION.TEXT1", "010100010003000"}, {"FRMINFANULACION.TEXT3", "A0003"}}},
        {"AVAL", none, "", {{"FRMCAMBIARAVALUO.TEXT1", ""}}, {{"FRMCAMBIARAVALUO.TEXT1", "A0003"}}},
        {"LIQOFIC",
         [this] { protocol.setCual(2); },
         "",
         {{"FRMLIQOFIC.RECIBO.REPORTE.TEXT2", ""},
          {"FRMLIQOFIC.RECIBO.REPORTE.TEXT5", ""},
          {"FRMLIQOFIC.RECIBO.REPORTE.TEXT1", ""}},
         {{"FRMLIQOFIC.RECIBO.REPORTE.TEXT2", "010100010003000"},
          {"FRMLIQOFIC.RECIBO.REPORTE.TEXT5", "A0003"}}},
        {"CAPTUSALDO",
         none,
         "",
         {{"FRMCAPTUSALDO.GRID1.COLUMN2", ""}},
         {{"FRMCAPTUSALDO.GRID1.COLUMN2", "010100010003000"}}},
        // The cancellations report fills its first box while it is empty, else the second.
        {"CANCELADO",
         none,
         "",
         {{"FRMCANCELADO.TEXT3", " "}, {"FRMCANCELADO.TEXT4", ""}},
         {{"FRMCANCELADO.TEXT3", "A0003"}}},
        {"CANCELADO",
         none,
         "",
         {{"FRMCANCELADO.TEXT3", "A0001"}, {"FRMCANCELADO.TEXT4", ""}},
         {{"FRMCANCELADO.TEXT4", "A0003"}}},
        {"CARTERA1",
         none,
         "",
         {{"FRMCARTERA.TXTPREDIODESDE", ""}, {"FRMCARTERA.TXTCUENTADESDE", ""}},
         {{"FRMCARTERA.TXTPREDIODESDE", "010100010003000"},
          {"FRMCARTERA.TXTCUENTADESDE", "A0003"}}},
        {"CARTERA2",
         none,
         "",
         {{"FRMCARTERA.TXTPREDIOHASTA", ""}, {"FRMCARTERA.TXTCUENTAHASTA", ""}},
         {{"FRMCARTERA.TXTPREDIOHASTA", "010100010003000"},
          {"FRMCARTERA.TXTCUENTAHASTA", "A0003"}}},
        {"TARJETAS", none, "", {{"LAFORMA.MITEXTBOX1", ""}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.purpose) + " " + c.elfoco);
        // New targets for each case, so a value written by an earlier one cannot pass for this
        // one's.
        MapTargets targets(program);
        // Declares the controls that exist. A write to any other path fails.
        for (const auto& [k, v] : c.before) targets.set(k, v);
        protocol.setF4de(c.purpose);
        c.selectors();
        // The count must equal the number of controls changed: five for PAGOS when nombre is
        // PAGOS, none when it is empty.
        EXPECT_EQ(acceptProperty(row, protocol, c.elfoco, targets), int(c.after.size()));
        // Goes through the controls declared before, not just those expected to change, so a write
        // into a neighbouring box is caught as well.
        for (const auto& [k, v] : c.before) {
            auto changed = c.after.find(k);
            EXPECT_EQ(targets.get(k), changed == c.after.end() ? v : changed->second) << k;
        }
    }
}

namespace {

// Runs the real window without a modal loop: the opener passed in the services hands the dialog to
// a script, which plays the user and returns.
class LookupScreens : public Register {
  protected:
    Services services() {
        // The dialog is not executed. When the script returns, the box carries on as if the user
        // had closed the window, so press and openLookup come back with the whole look-up done.
        return Services{program, ui, screens, [this](QDialog& d) {
                            ++opened;
                            if (script) script(d);
                        }};
    }
    desk::ScreenRegistry screens;
    // May be replaced between openings. While it is empty, a dialog is counted and left untouched.
    std::function<void(QDialog&)> script;
    int opened = 0;
};

std::string highlighted(FrmF4Predios& f) {
    // A negative current row means that nothing is highlighted, and it must be caught before the
    // cast to size_t would turn it into a huge index.
    return f.current() < 0 ? "" : f.list().row(size_t(f.current())).codpre;
}

}  // namespace

TEST_F(LookupScreens, TheBillingBoxOpensTheListOnItsCodeSortedByAccountAndEnterWritesTheChoice) {
    QDialog screen;
    screen.setObjectName("FRMMVMTOS");
    auto* box = new Idcf4(services(), &screen);
    // Spelled in mixed case on purpose: the write-back to IDCF41 must find the box all the same.
    box->setObjectName("Idcf41");
    // The write-back finds the opener by this name in the registry. Without the entry the chosen
    // code would have nowhere to go.
    screens.add("FRMMVMTOS", &screen);
    protocol.setF4de("LIQUIDACION");
    // The trailing blank must not keep the list from opening on this property.
    box->setText("010100010002000 ");
    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4Predios*>(&d);
        // A failed assertion inside the script leaves just the script, so the checks after the key
        // press still run.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), "Predios");
        EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
        // The flag is up while the look-up is open and must be down again once it returns, as
        // checked below.
        EXPECT_TRUE(box->f4());
        EXPECT_EQ(f->list().sortTag(), 5);
        EXPECT_EQ(highlighted(*f), "010100010002000");
        EXPECT_EQ(f->grid()->model()->headerData(4, Qt::Horizontal).toString(), "Cuenta");
        // A header click sorts by that column and keeps the property highlighted.
        f->grid()->horizontalHeader()->sectionClicked(1);
        EXPECT_EQ(f->list().sortTag(), 2);
        EXPECT_EQ(highlighted(*f), "010100010002000");
        // ARANGO is both the first surname and the highlighted property, so the highlight has
        // moved to the top row along with it.
        EXPECT_EQ(f->grid()->model()->index(0, 1).data().toString(), "ARANGO");
        // Typing moves the list; the text turns to upper case.
        type(f->searchBox(), "be");
        // The search distinguishes case, so it is this conversion that lets "be" reach BETANCUR.
        EXPECT_EQ(f->searchBox()->text(), "BE");
        EXPECT_EQ(highlighted(*f), "01010001000100");
        type(f->searchBox(), "X");  // no surname begins so: the list stays
        // The box now reads BEX, which matches nothing, and the highlight stays on the last
        // property found.
        EXPECT_EQ(highlighted(*f), "01010001000100");
        // Enter in the search box goes on to the list, where Enter chooses.
        press(f->searchBox(), Qt::Key_Return);
        // Zero is the result the dialog started with: this Enter has not accepted it.
        EXPECT_EQ(f->result(), 0);
        // Asks the window which child holds its focus, which works offscreen, where the window
        // need not be active.
        EXPECT_EQ(f->focusWidget(), f->grid());
        EXPECT_EQ(highlighted(*f), "01010001000100");
        press(f->grid(), Qt::Key_Return);
        EXPECT_EQ(f->result(), QDialog::Accepted);
    };
    press(box, Qt::Key_F4);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(box->f4());
    // The box held 010100010002000 before, so the new code proves that the choice was written.
    EXPECT_EQ(box->text(), "01010001000100");

    // Enter opens the list only from an empty box; Esc writes nothing.
    int left = 0;
    // Counts the times the box is left and returns true to agree to it. The comma yields the
    // second value.
    box->onLeave = [&](Idcf4&) { return ++left, true; };
    press(box, Qt::Key_Return);
    // The box has text, so Enter leaves it and opens nothing.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(left, 1);
    box->clear();
    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4Predios*>(&d);
        ASSERT_NE(f, nullptr);
        f->searchBox()->setText("PEÑA");
        // Called directly, without going through a key or a button. It uses the text of the search
        // box, and the three matches are two surnames and one first name.
        f->filtrar();
        EXPECT_EQ(f->list().size(), 3u);
        // Cancels with a property list still on show, so an empty box afterwards means that
        // nothing was written.
        press(f->grid(), Qt::Key_Escape);
    };
    press(box, Qt::Key_Return);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(left, 1);  // not left while the look-up was up
}

TEST_F(LookupScreens, TheRangeBoxesTellTheLookupWhichOfThemAsked) {
    QDialog screen;
    screen.setObjectName("FRMFACGRAL");
    auto* layout = new QVBoxLayout(&screen);
    auto* desde = new Idcf4(services(), &screen);
    // In lower case here, though the focus property below reports it in upper case, the form the
    // write-back compares with.
    desde->setObjectName("idcf41");
    auto* hasta = new Idcf4(services(), &screen);
    hasta->setObjectName("idcf42");
    auto* text3 = new QLineEdit(&screen);
    text3->setObjectName("TEXT3");
    auto* text4 = new QLineEdit(&screen);
    text4->setObjectName("TEXT4");
    // The casts give the list's elements one common type, without which the loop could not deduce
    // it.
    for (QWidget* w : {static_cast<QWidget*>(desde), static_cast<QWidget*>(hasta),
                       static_cast<QWidget*>(text3), static_cast<QWidget*>(text4)})
        layout->addWidget(w);
    screens.add("FRMFACGRAL", &screen);
    protocol.setF4de("FACTURACION");
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    // The event is sent by hand because the screen is never shown and its boxes get no focus by
    // themselves.
    QApplication::sendEvent(hasta, &in);
    // The box leaves its name on the screen that owns it, and the write-back later reads it there
    // to choose between the two pairs of boxes.
    EXPECT_EQ(screen.property("ELFOCO").toString(), "IDCF42");
    hasta->setText("000200010001000");
    script = [&](QDialog& d) {
        auto* f = qobject_cast<FrmF4Predios*>(&d);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(highlighted(*f), "000200010001000");
        // Accepts with the button, the other way to choose besides Enter in the list.
        f->aceptarButton()->click();
    };
    hasta->openLookup();
    EXPECT_EQ(hasta->text(), "000200010001000");
    // The code in the box was the same before, so it is the account that proves the write: A0002
    // belongs to 000200010001000.
    EXPECT_EQ(text4->text(), "A0002");
    // The first pair must stay empty. A write-back that ignored the focus would fill it.
    EXPECT_EQ(desde->text(), "");
    EXPECT_EQ(text3->text(), "");
}
