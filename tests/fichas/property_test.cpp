// The property record's rules over a small register: the next account, the save checks, the
// valuation grid, and the record bar's store, delete and moves, without windows.

#include <gtest/gtest.h>

#include "classlib/record_bar.h"
#include "fichas_support.h"
#include "register/property.h"
#include "xbase/transaction.h"

namespace {

using fichas::testing::makeTable;
using fichas::testing::property;
using fichas::testing::RegisterFixture;
using reg::PropertyRegister;
using reg::Valuation;
using xbase::Value;

// Takes the window's place for the record bar's callbacks. The grid calls are counted, so a test
// can tell that Nuevo cleared the grid exactly once.
struct CountingHost : classlib::RecordBarHost {
    int grids = 0, cleared = 0;
    void actualizagrid() override { ++grids; }
    void limpiargrid() override { ++cleared; }
    void refreshControls() override {}
};

// One workstation's window: its own context, the register over it, the record bar.
struct Window {
    // IPMAE is put in use first, since mae() and the tests reach the current property through that
    // area. The working year defaults to 2013, which decides how many of the fixture's valuations
    // the grid shows.
    Window(const std::filesystem::path& folder, desk::Ui& ui, double periodo = 2013)
        : context(folder) {
        context.use("IPMAE");
        reg = std::make_unique<PropertyRegister>(context, periodo);
        bar = std::make_unique<classlib::RecordBar>(context, "IPMAE", ui, host);
    }
    xbase::WorkArea& mae() { return context.area("IPMAE"); }
    // Character fields come back padded to their width, so trailing blanks are cut before
    // comparing. For an all-blank field find_last_not_of gives npos, npos + 1 wraps to 0, and the
    // result is an empty string.
    std::string text(const char* field) {
        Value v = mae().get(field);
        std::string s = v.str();
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // Nuevo as the window does it: the bar's append, then the next account.
    void nuevo(const std::string& codpre) {
        // A failed ASSERT in a helper returns from the helper alone; the calling test runs on with
        // no new row.
        ASSERT_TRUE(bar->nuevo());
        // This account is provisional: save() may store another one if a second window has taken
        // it meanwhile.
        mae().replace("cuentapre", Value(reg->nextAccount()));
        // The sample row is built without an account, and the loops below copy named fields from
        // it. cuentapre is not among them, so the account just written survives.
        auto row = property(codpre, "");
        for (const char* f : {"codpre", "direccion", "estrato", "apellidos", "nombres"})
            mae().replace(f, row[size_t(mae().fieldIndex(f))]);
        for (const char* f : {"clase_pre", "tipo_ident", "numero_ide", "persona"})
            mae().replace(f, row[size_t(mae().fieldIndex(f))]);
    }
    // Members are destroyed in reverse order, so the bar and the register go before the host and
    // the context they were built on. Keep the context and host declared above them.
    xbase::TableContext context;
    CountingHost host;
    std::unique_ptr<PropertyRegister> reg;
    std::unique_ptr<classlib::RecordBar> bar;
};

// Reads IPAVALUO through a fresh handle, so the tests see what was stored and not what a window
// still buffers. Gives account, then year and value, in record order; a newly appended value is
// therefore at the back.
std::vector<std::pair<std::string, std::vector<double>>> valuationsOnDisk(
    const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::vector<double>>> out;
    auto t = xbase::Table::open(folder / "IPAVALUO.DBF");
    // Record numbers start at 1, and deleted records keep their number, so they are skipped here
    // and not left out of the count.
    for (uint32_t r = 1; r <= t->recordCount(); ++r) {
        if (t->isDeleted(r)) continue;
        out.push_back({t->get(r, 0).str(), {t->get(r, 1).num(), t->get(r, 2).num()}});
    }
    return out;
}

// An empty optional has two meanings: as input, no account exists yet; as result, the letter has
// run out. A9999 therefore gives nothing and does not roll over to B0001.
TEST(NextAccount, FollowsTheGreatestAccountAndStopsAtTheLetterEnd) {
    struct Case {
        std::optional<std::string> greatest, next;
    } cases[] = {
        {std::nullopt, "A0001"}, {"A0009", "A0010"}, {"B0123", "B0124"},
        {"A0999", "A1000"},      {"C9998", "C9999"}, {"A9999", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<std::string_view> g;
        // The view borrows the string held in cases, which outlives the call.
        if (c.greatest) g = *c.greatest;
        EXPECT_EQ(reg::accountAfter(g), c.next) << c.greatest.value_or("none");
    }
}

TEST_F(RegisterFixture, NextAccountSkipsEveryAccountAnyTableHolds) {
    // A deleted property, an assessed value and a ledger row each hold an account above A0003.
    struct Case {
        const char* table;
        std::vector<Value> row;
        const char* expected;
    } cases[] = {
        {"IPMAE", {}, "A0004"},
        {"IPMAE", {"*", "020200020002000", "A0007"}, "A0008"},
        {"IPAVALUO", {"A0010", 2013, 5.0}, "A0011"},
        {"IPTRAIDC", {"IMPRE", "B0002"}, "B0003"},
        {"IPMAE", {"030300030003000", "B001"}, "A0004"},  // four characters take no part
    };
    for (const Case& c : cases) {
        // Starts again from the fixture's register for every case. Without this the B0002 stored
        // by the ledger case would still be the greatest account when the last case expects A0004.
        SetUp();
        if (!c.row.empty()) {
            auto t = xbase::Table::open(data() / (std::string(c.table) + ".DBF"),
                                        xbase::OpenMode::Exclusive);
            std::vector<Value> row = c.row;
            // A leading "*" is this test's own mark for a row to be deleted after the append. It
            // is taken off before the values are matched to the table's fields.
            const bool deleted = row[0] == Value("*");
            if (deleted) row.erase(row.begin());
            // The case gives values for the leading fields; the rest are filled with blanks, so
            // the appended row has one value per field.
            std::vector<Value> full;
            for (const auto& f : t->fields()) full.push_back(xbase::blankValue(f));
            for (size_t i = 0; i < row.size(); ++i) full[i] = row[i];
            uint32_t r = t->append(full);
            if (deleted) t->setDeleted(r, true);
            // Gives up the exclusive handle before the register has to read the same folder.
            t.reset();
            tag();
        }
        xbase::TableContext ctx(data());
        ctx.use("IPMAE");
        PropertyRegister reg(ctx, 2013);
        EXPECT_EQ(reg.nextAccount(), c.expected) << c.table;
    }
}

// IPAVALUO is emptied along with IPMAE because accounts held by assessed values count too: the
// fixture's values for A0001 alone would push the answer past A0001.
TEST_F(RegisterFixture, AnEmptyRegisterStartsAtA0001AndAFullLetterIsRefused) {
    makeTable(data(), "IPMAE", {});
    makeTable(data(), "IPAVALUO", {});
    tag();
    {
        xbase::TableContext ctx(data());
        ctx.use("IPMAE");
        PropertyRegister reg(ctx, 2013);
        EXPECT_EQ(reg.nextAccount(), "A0001");
    }
    // IPAVALUO is still empty from above, so Z9999 comes from the property table. It is the last
    // number of its letter, and nextAccount() throws instead of returning an account.
    makeTable(data(), "IPMAE", {property("1", "Z9999")});
    tag();
    xbase::TableContext ctx(data());
    ctx.use("IPMAE");
    PropertyRegister reg(ctx, 2013);
    try {
        reg.nextAccount();
        // Reached when nothing was thrown; without it a missing error would let the test pass.
        FAIL() << "no error";
    } catch (const reg::AccountError& e) {
        EXPECT_STREQ(e.what(), "No quedan cuentas disponibles para la letra Z");
    }
}

TEST_F(RegisterFixture, EachSaveCheckStopsAtItsFieldInOrder) {
    struct Case {
        const char* field;
        Value empty;
        const char* line;
    } cases[] = {
        {"codpre", "", "El campo Predio Número"},
        {"clase_pre", 0, "El campo Clase de Predio"},
        {"estrato", "", "El campo Estrato"},
        {"direccion", "  ", "El campo Dirección del Predio"},
        {"apellidos", "", "El campo Apellidos del Propietario"},
        {"nombres", "", "El campo Nombres del Propietario"},
        {"tipo_ident", 0, "El campo Tipo de Identificación del Propietario"},
        {"numero_ide", 0, "El campo Número de Identificación"},
        {"persona", 0, "El Tipo de Persona del Propietario"},
    };
    Window w(data(), ui);
    EXPECT_FALSE(w.reg->failedCheck().has_value());
    w.bar->editar();
    // Empties one field, expects that field's message, then restores it, so a message can come
    // from no other field. Blanks count as empty: direccion is given two spaces, not an empty
    // string.
    for (const Case& c : cases) {
        w.mae().replace(c.field, c.empty);
        auto failed = w.reg->failedCheck();
        ASSERT_TRUE(failed.has_value()) << c.field;
        EXPECT_EQ(failed->line, c.line);
        // The earlier checks still pass, the later fields stay filled: restore for the next.
        w.mae().replace(c.field, property("x", "x")[size_t(w.mae().fieldIndex(c.field))]);
        // The restore above writes the placeholder "x" when the field is codpre, so the real code
        // is put back here.
        w.mae().replace("codpre", Value("010100010001000"));
    }
    // A new row fails the first check at once.
    w.bar->deshacer();
    ASSERT_TRUE(w.bar->nuevo());
    EXPECT_EQ(w.reg->failedCheck()->line, "El campo Predio Número");
}

TEST_F(RegisterFixture, TheGridShowsYearsUpToTheWorkingYearNewestFirst) {
    Window w(data(), ui);
    // A0001 also has a 2014 value on disk, which stays out because the window works in 2013.
    // A0002's 2013 value shows that the working year itself is included.
    EXPECT_EQ(w.reg->valuations("A0001"),
              (std::vector<Valuation>{{2012, 1100000}, {2011, 1000000}}));
    EXPECT_EQ(w.reg->valuations("A0002"), (std::vector<Valuation>{{2013, 2000000}}));
    EXPECT_TRUE(w.reg->valuations("A0009").empty());
    // Co-owners are looked up by property code, not by account. The size is asserted first because
    // the next line indexes the result.
    ASSERT_EQ(w.reg->coOwners("010100010001000").size(), 1u);
    EXPECT_EQ(w.reg->coOwners("010100010001000")[0].apellidos, "MUÑOZ");
}

TEST_F(RegisterFixture, SavingANewPropertyStoresItsRowAndValuesTogether) {
    Window w(data(), ui);
    w.nuevo("020200020002000");
    EXPECT_EQ(w.text("cuentapre"), "A0004");
    // A value of zero is still a value: the row for 2013 has to be stored, not skipped as empty.
    EXPECT_EQ(w.reg->save(*w.bar, {{2013, 0}}, ui), PropertyRegister::SaveResult::Stored);
    EXPECT_FALSE(w.bar->editMode());
    EXPECT_EQ(w.text("codpre"), "020200020002000");  // the new row is current, and last
    EXPECT_TRUE(w.bar->endFile());
    auto v = valuationsOnDisk(data());
    // The fixture holds five values, so six means one was added. The ASSERT also guards the calls
    // to back() below.
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v.back().first, "A0004");
    EXPECT_EQ(v.back().second, (std::vector<double>{2013, 0}));
    EXPECT_TRUE(ui.messages().empty());
}

TEST_F(RegisterFixture, EditingAYearStoresTheNewYearAndLeavesTheOthers) {
    Window w(data(), ui);
    w.bar->editar();
    // 2012 retyped as 2010, 2011 given a new value; 2014 is not in the grid.
    EXPECT_EQ(w.reg->save(*w.bar, {{2010, 1100000}, {2011, 999}}, ui),
              PropertyRegister::SaveResult::Stored);
    // Keyed by year, so the comparison does not depend on the order of the records.
    std::map<double, double> a1;
    for (auto& [acc, v] : valuationsOnDisk(data()))
        if (acc == "A0001") a1[v[0]] = v[1];
    EXPECT_EQ(a1, (std::map<double, double>{
                      {2010, 1100000}, {2011, 999}, {2012, 1100000}, {2014, 1300000}}));
}

TEST_F(RegisterFixture, AnotherWorkstationsChangeAsksOnceAndNoStoresNothing) {
    for (desk::Answer answer : {desk::Answer::No, desk::Answer::Yes}) {
        SetUp();
        Window w(data(), ui);
        // Moves to record 2, account A0002, the same record the other handle writes below.
        w.bar->navigate("NEXT");
        w.bar->editar();
        w.mae().replace("nombre_pre", Value("MIO"));
        {
            // The other workstation changes a different field of the same record. The question
            // still comes up, so a conflict is judged by the row and not by the field.
            auto other = xbase::Table::open(data() / "IPMAE.DBF");
            other->put(2, other->fieldIndex("observacio"), Value("DEL OTRO"));
        }
        // The answer has to be waiting before save(), which asks its question while it runs.
        ui.answer(answer);
        auto r = w.reg->save(*w.bar, {{2013, 777}}, ui);
        ASSERT_EQ(ui.messages().size(), 1u);
        EXPECT_EQ(ui.messages()[0].text,
                  "Data has been changed by another user. Overwrite changes with your edits?");
        EXPECT_EQ(ui.messages()[0].icon, desk::Icon::Exclamation);
        EXPECT_FALSE(ui.messages()[0].title.has_value());
        // Edit mode ends with either answer; after No the user's edits are gone, unlike a refused
        // code, which keeps them.
        EXPECT_FALSE(w.bar->editMode());
        auto t = xbase::Table::open(data() / "IPMAE.DBF");
        const std::string name = t->get(2, t->fieldIndex("nombre_pre")).str();
        double a2 = 0;
        for (auto& [acc, v] : valuationsOnDisk(data()))
            if (acc == "A0002") a2 = v[1];
        if (answer == desk::Answer::No) {
            EXPECT_EQ(r, PropertyRegister::SaveResult::Failed);
            EXPECT_EQ(name.substr(0, 7), "SEGUNDO");
            EXPECT_EQ(a2, 2000000);  // neither the row nor its values
        } else {
            EXPECT_EQ(r, PropertyRegister::SaveResult::Stored);
            EXPECT_EQ(name.substr(0, 3), "MIO");
            EXPECT_EQ(a2, 777);
        }
        // Drops this round's message, so that the next round again counts exactly one.
        ui.clear();
    }
}

TEST_F(RegisterFixture, ARowLockedElsewhereFailsTheStoreAndDiscardsTheEdits) {
    Window w(data(), ui);
    w.bar->editar();
    w.mae().replace("nombre_pre", Value("MIO"));
    // This handle must live until after save(), since it holds the lock on record 1 that makes the
    // store fail.
    auto other = xbase::Table::open(data() / "IPMAE.DBF");
    ASSERT_TRUE(other->lockRecord(1));
    // The lock is on the property row alone, yet the 2012 value must not change either: row and
    // values are stored together or not at all.
    EXPECT_EQ(w.reg->save(*w.bar, {{2012, 5}}, ui), PropertyRegister::SaveResult::Failed);
    ASSERT_EQ(ui.messages().size(), 1u);
    EXPECT_EQ(ui.messages()[0].text, "Failed to update table: Record in use by another user");
    // The window shows the stored name again, not MIO, so the buffered edit was dropped.
    EXPECT_EQ(w.text("nombre_pre"), "PRIMERO");
    for (auto& [acc, v] : valuationsOnDisk(data())) {
        if (acc == "A0001" && v[0] == 2012) {
            EXPECT_EQ(v[1], 1100000);
        }
    }
}

// Each window has its own ui, and the two codes differ so that the duplicate-code check stays out
// of the way.
TEST_F(RegisterFixture, TwoWorkstationsAddingAtOnceGetTwoAccounts) {
    desk::ScriptedUi ui2;
    Window a(data(), ui), b(data(), ui2);
    a.nuevo("030300030003000");
    b.nuevo("040400040004000");
    EXPECT_EQ(a.text("cuentapre"), "A0004");
    EXPECT_EQ(b.text("cuentapre"), "A0004");  // shown at Nuevo; taken at Grabar
    EXPECT_EQ(a.reg->save(*a.bar, {{2013, 1}}, ui), PropertyRegister::SaveResult::Stored);
    EXPECT_EQ(b.reg->save(*b.bar, {{2013, 2}}, ui2), PropertyRegister::SaveResult::Stored);
    // The second save found A0004 taken and moved on to A0005. Its value must follow to the new
    // account, which the last two records confirm.
    EXPECT_EQ(b.text("cuentapre"), "A0005");
    auto v = valuationsOnDisk(data());
    EXPECT_EQ(v[v.size() - 2], (std::pair<std::string, std::vector<double>>{"A0004", {2013, 1}}));
    EXPECT_EQ(v.back(), (std::pair<std::string, std::vector<double>>{"A0005", {2013, 2}}));
}

TEST_F(RegisterFixture, ACodeStoredElsewhereMeanwhileIsRefusedAtTheSave) {
    desk::ScriptedUi ui2;
    Window a(data(), ui), b(data(), ui2);
    a.nuevo("050500050005000");
    b.nuevo("050500050005000");
    EXPECT_EQ(a.reg->save(*a.bar, {{2013, 1}}, ui), PropertyRegister::SaveResult::Stored);
    // Refused is a different result from Failed: nothing is stored, but the window stays in edit
    // mode with its row. Six values on disk, five plus the first window's, show that the second
    // value was not written.
    EXPECT_EQ(b.reg->save(*b.bar, {{2013, 2}}, ui2), PropertyRegister::SaveResult::Refused);
    ASSERT_EQ(ui2.messages().size(), 1u);
    EXPECT_EQ(ui2.messages()[0].text, "Número de Predio ya Existe");
    EXPECT_EQ(ui2.messages()[0].icon, desk::Icon::Stop);
    EXPECT_TRUE(b.bar->editMode());  // the edits stay for the user to mend
    EXPECT_EQ(valuationsOnDisk(data()).size(), 6u);
}

TEST_F(RegisterFixture, DeletingAPropertyRemovesItsValuesAndKeepsItsCoOwners) {
    Window w(data(), ui);
    ui.answer(desk::Answer::No);
    EXPECT_FALSE(w.bar->borrar());
    EXPECT_EQ(ui.lastMessage().text, "Desea eliminar el registro?");
    EXPECT_EQ(ui.lastMessage().title, "Impuesto Predial");
    EXPECT_EQ(ui.lastMessage().icon, desk::Icon::Question);
    ui.answer(desk::Answer::Yes);
    // The callback receives the bar's own transaction, so the assessed values are deleted together
    // with the property row.
    EXPECT_TRUE(
        w.bar->borrar([&](xbase::Transaction& txn) { w.reg->deleteValuations("A0001", txn); }));
    EXPECT_EQ(w.text("cuentapre"), "A0002");
    for (auto& [acc, v] : valuationsOnDisk(data())) EXPECT_NE(acc, "A0001");
    // Three of the fixture's five values belonged to A0001, which leaves two.
    EXPECT_EQ(valuationsOnDisk(data()).size(), 2u);
    EXPECT_EQ(w.reg->coOwners("010100010001000").size(), 1u);
    // Deleting the last row leaves the previous one current; the deleted account stays taken.
    w.bar->navigate("END");
    ui.answer(desk::Answer::Yes);
    EXPECT_TRUE(w.bar->borrar());
    EXPECT_EQ(w.text("cuentapre"), "A0002");
    EXPECT_EQ(w.reg->nextAccount(), "A0004");
}

TEST_F(RegisterFixture, TheButtonsFollowThePointerAndTheMode) {
    Window w(data(), ui);
    // One letter per enabled button and a dash for a disabled one: first, next, edit, delete,
    // browse. "-NEDB" is the first row, where there is nothing to go back to.
    auto state = [&] {
        return std::string(w.bar->canFirst() ? "F" : "-") + (w.bar->canNext() ? "N" : "-") +
               (w.bar->canEdit() ? "E" : "-") + (w.bar->canDelete() ? "D" : "-") +
               (w.bar->canBrowseOnly() ? "B" : "-");
    };
    EXPECT_EQ(state(), "-NEDB");
    w.bar->navigate("NEXT");
    EXPECT_EQ(state(), "FNEDB");
    // Lower case on purpose: move names are accepted in either case.
    w.bar->navigate("next");
    EXPECT_EQ(state(), "F-EDB");
    EXPECT_EQ(w.text("cuentapre"), "A0003");
    w.bar->navigate("TOP");
    EXPECT_EQ(w.text("cuentapre"), "A0001");
    // Nuevo on a middle row, then Deshacer: the middle row again, and the new row gone.
    w.bar->navigate("NEXT");
    ASSERT_TRUE(w.bar->nuevo());
    // While a new row is being edited, only the edit button stays enabled among these five,
    // because it now serves as Deshacer.
    EXPECT_EQ(state(), "--E--");
    EXPECT_EQ(w.bar->addTooltip(), "Grabar");
    EXPECT_EQ(w.bar->editTooltip(), "Deshacer");
    EXPECT_EQ(w.host.cleared, 1);
    w.bar->deshacer();
    EXPECT_EQ(w.text("cuentapre"), "A0002");
    EXPECT_EQ(w.mae().visibleCount(), 3u);
    EXPECT_EQ(w.bar->addTooltip(), "Nuevo");
}

TEST_F(RegisterFixture, AnEmptyOrOneRowTableDisablesTheMoves) {
    makeTable(data(), "IPMAE", {});
    tag();
    {
        // The inner scope closes this window before the table is made anew below.
        Window w(data(), ui);
        EXPECT_FALSE(w.bar->canFirst() || w.bar->canNext() || w.bar->canEdit() ||
                     w.bar->canDelete());
        EXPECT_TRUE(w.bar->canAdd() && w.bar->canBrowseOnly());
        ASSERT_TRUE(w.bar->nuevo());
        // Undoing the append on an empty table must leave no record behind, not even a deleted
        // one, and the pointer at end of file.
        w.bar->deshacer();
        EXPECT_TRUE(w.mae().eof());
        EXPECT_EQ(w.mae().recordCount(), 0u);
    }
    makeTable(data(), "IPMAE", {property("1", "A0001")});
    tag();
    Window w(data(), ui);
    EXPECT_FALSE(w.bar->canFirst() || w.bar->canNext());
    EXPECT_TRUE(w.bar->canEdit() && w.bar->canDelete());
}

}  // namespace

namespace {

// Separate processes share no memory, so the accounts can be kept apart only through the files in
// the data folder.
TEST_F(RegisterFixture, TwoProcessesAddingAtOnceNeverShareAnAccount) {
    const std::string child = std::string(IP_TEST_BINARY_DIR) + "/fichas_child " + data().string();
    FILE* a = popen((child + " 11 25").c_str(), "r");
    // Both children are started before either is read, so their saves can overlap. The second
    // one's output waits in its pipe while the first is read to its end.
    FILE* b = popen((child + " 22 25").c_str(), "r");
    ASSERT_TRUE(a && b);
    std::vector<std::string> accounts;
    for (FILE* f : {a, b}) {
        char line[64];
        while (fgets(line, sizeof line, f)) accounts.push_back(std::string(line, 5));
    }
    // pclose waits for the child and returns its exit status, so a child that failed is noticed
    // even if it printed its lines.
    EXPECT_EQ(pclose(a), 0);
    EXPECT_EQ(pclose(b), 0);
    ASSERT_EQ(accounts.size(), 50u);
    std::sort(accounts.begin(), accounts.end());
    // After sorting, equal accounts would be neighbours, so finding no equal pair proves all 50
    // differ. With A0004 first and A0053 last, 53 - 4 + 1 = 50, so no number was skipped either.
    EXPECT_EQ(std::adjacent_find(accounts.begin(), accounts.end()), accounts.end());
    EXPECT_EQ(accounts.front(), "A0004");
    EXPECT_EQ(accounts.back(), "A0053");
    // Every property and every assessed value landed, each value under its own account.
    auto t = xbase::Table::open(data() / "IPMAE.DBF");
    EXPECT_EQ(t->recordCount(), 53u);
    // Five values from the fixture plus one for each of the 50 new properties.
    EXPECT_EQ(valuationsOnDisk(data()).size(), 55u);
}

}  // namespace
