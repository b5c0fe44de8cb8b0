// The table set: the set-up pass, the template copy, the reorganise and reindex passes and the
// start-up upgrades, on data folders built from the templates.

#include "shell/table_set.h"

#include <gtest/gtest.h>

#include <set>

#include "shell/funciones.h"
#include "shell_support.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using testing::FolderFixture;
using testing::templateDefs;
using xbase::Table;
using xbase::Value;

// Drives TableSet and crea_fic over real folders: set-up from the templates, reorganise, reindex,
// and the upgrades that add newer fields to older tables. The usual path is a set-up pass, then
// damage to a table or an older copy from makeOlder, then the pass under test, and last a look at
// the files and messages. Handles matter throughout: a table left open stands for another
// workstation and blocks passes that need it alone, so most are temporaries that close at the end
// of their statement. Where index files cannot be written, some tests check less.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// Whether the engine writes compound index files yet.
bool indexesAvailable(const fs::path& scratch) {
    // Callers pass the root and not the data folder, so PROBE.DBF does not turn up in the file
    // lists compared with filesIn().
    auto t = Table::create(scratch / "PROBE.DBF", {xbase::makeField("a", 'C', 2)});
    try {
        xbase::createStructuralIndex(*t);
        return true;
    } catch (const xbase::Error&) {
        return false;
    }
}

// A table made from a template's definition less its last `drop` fields.
void makeOlder(const fs::path& data, const std::string& table, size_t drop) {
    const auto* def = templates::findTable(templateDefs(), table);
    // A failed ASSERT in a helper leaves the helper alone; the calling test carries on with the
    // table unchanged.
    ASSERT_NE(def, nullptr);
    // drop must not exceed the number of fields. With 0 the result is a table of the current
    // structure without rows.
    xbase::FieldList fields(def->fields.begin(), def->fields.end() - drop);
    // Replaces the table that set-up wrote, so its rows are lost. A test that needs rows adds them
    // after this call.
    Table::create(data / (table + ".DBF"), fields, {.version = def->version}, true);
}

class TableSetTest : public FolderFixture {
  protected:
    TableSet tables{program, templateDefs()};
};

TEST_F(TableSetTest, FirstSetupCreatesExactlyTheListedTablesAndBothMessages) {
    ASSERT_TRUE(tables.setupPass());
    std::set<std::string> expected;
    for (const auto& t : setupList()) expected.insert(t + ".DBF");
    // Counted before the other names go in. Since this is a set, 31 also shows that at least that
    // many different names are in the list.
    EXPECT_EQ(expected.size(), 31u);
    for (const char* t : {"IPDESESP", "IPCONLIQ", "IPLIQBAS", "IPRECIBO", "IPTRASAL", "KVTMPREF",
                          "IPDISTRI", "IPCONSEP", "IPDIR", "IPTRACON", "IPTRAPRE", "IPTRABAN"})
        expected.insert(std::string(t) + ".DBF");
    for (const char* f : {"IPDIR.DBT", "KVAUTO.PAN", "FORMATO1.NTX", "FORMATOS.CDX", "FORMATOS.DBF",
                          "FORMATOS.NTX"})
        expected.insert(f);
    bool indexed = indexesAvailable(root);
    if (indexed)
        for (const auto& t : tagTables()) expected.insert(t + ".CDX");
    // Equality of the whole sets, so a file too many fails as well as one missing.
    EXPECT_EQ(filesIn(data()), expected);

    std::vector<std::string> texts = ui.texts();
    if (indexed) {
        // The two texts differ in one capital: "finalizado" ends the set-up and reorganise passes,
        // "Finalizado" the reindex pass. Tests tell the passes apart by it.
        EXPECT_EQ(texts, (std::vector<std::string>{"Proceso finalizado", "Proceso Finalizado"}));
        for (const auto& m : ui.messages) {
            EXPECT_EQ(m.icon, Icon::None);
            EXPECT_EQ(m.title, kTitle);
        }
        auto t = Table::open(data() / "IPMAE.DBF");
        ASSERT_NE(t->indexes(), nullptr);
        EXPECT_EQ(t->indexes()->tagNames().size(), 6u);
        // Asked for in lower case here and in upper case below: the lookup of tags ignores case.
        ASSERT_NE(t->indexes()->tag("ipmaex5"), nullptr);
        std::string key = t->indexes()->tag("IPMAEX5")->keyExpression();
        // The key is compared without regard to case. The cast is needed because toupper is
        // undefined for negative char values.
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(key, "CUENTAPRE");
    } else {
        // Without index files the second message reports a failure whose wording is left open.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], "Proceso finalizado");
    }
    // The template rows come with the tables.
    EXPECT_EQ(Table::open(data() / "IPFCHVEN.DBF")->recordCount(), 12u);
    EXPECT_EQ(Table::open(data() / "IPPARAME.DBF")->recordCount(), 1u);
}

TEST_F(TableSetTest, SetupLeavesExistingTablesAndTheirRows) {
    // Dropping nothing gives an empty table of the current structure, there before the set-up
    // pass; its one row must survive.
    makeOlder(data(), "IPAVALUO", 0);
    Table::open(data() / "IPAVALUO.DBF")->append({Value("A0001"), Value(2015), Value(1000)});
    ASSERT_TRUE(tables.setupPass());
    EXPECT_EQ(Table::open(data() / "IPAVALUO.DBF")->recordCount(), 1u);
}

TEST_F(TableSetTest, CreaFicAddsTheTemplatesNewerFieldsByPositionAndCount) {
    // Kept outside the data folder, as real templates are, with four fields A to D.
    fs::path tpl = root / "T.ORG";
    Table::create(tpl, {xbase::makeField("a", 'C', 5), xbase::makeField("b", 'N', 4),
                        xbase::makeField("c", 'N', 9, 2), xbase::makeField("d", 'C', 12)});
    struct Case {
        xbase::FieldList table;
        std::vector<std::string> names;  // after crea_fic
    } cases[] = {
        // Two fields fewer: both added at the end, with their widths and decimals.
        {{xbase::makeField("a", 'C', 5), xbase::makeField("b", 'N', 4)}, {"A", "B", "C", "D"}},
        // Names are not compared: position and count only.
        {{xbase::makeField("x", 'C', 1), xbase::makeField("y", 'C', 1)}, {"X", "Y", "C", "D"}},
        // More fields than the template: left as it is.
        {{xbase::makeField("a", 'C', 5), xbase::makeField("b", 'N', 4),
          xbase::makeField("c", 'N', 9, 2), xbase::makeField("d", 'C', 12),
          xbase::makeField("e", 'L')},
         {"A", "B", "C", "D", "E"}},
    };
    for (const auto& c : cases) {
        fs::path table = data() / "T.DBF";
        // The temporary handle closes at the end of this statement, before crea_fic works on the
        // file. The row gives a value for the first field alone.
        Table::create(table, c.table, {}, true)->append({Value("1")});
        crea_fic(tpl, table);
        auto t = Table::open(table);
        std::vector<std::string> names;
        for (const auto& f : t->fields()) names.push_back(f.name);
        // The names come back in upper case although makeField was given lower case.
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(t->recordCount(), 1u);
        // Both two-field cases gain the template's third and fourth fields, so positions 2 and 3
        // must have the sizes of c (9 with 2 decimals) and d (12).
        if (c.table.size() == 2) {
            EXPECT_EQ(t->fields()[2].width, 9);
            EXPECT_EQ(t->fields()[2].decimals, 2);
            EXPECT_EQ(t->fields()[3].width, 12);
        }
    }
    // A missing table is the template's copy, rows included.
    crea_fic(tpl, data() / "U.DBF");
    EXPECT_EQ(Table::open(data() / "U.DBF")->fieldCount(), 4);
}

TEST_F(TableSetTest, ReorganiseEmptiesTheStagingTablesAndKeepsTheRest) {
    ASSERT_TRUE(tables.setupPass());
    // One row in each of two staging tables and one in the register: the pass must empty the first
    // two and keep the third.
    Table::open(data() / "IPTRACON.DBF")->appendBlank();
    Table::open(data() / "IPDIR.DBF")->append({Value("A0001"), Value("X"), Value("memo")});
    Table::open(data() / "IPMAE.DBF")->appendBlank();
    ui.messages.clear();
    // One answer for the one question. A further question would find the queue empty and fail the
    // test in RecordingUi.
    ui.answers = {Answer::Yes};
    ASSERT_TRUE(tables.IMP52(true));
    EXPECT_EQ(Table::open(data() / "IPTRACON.DBF")->recordCount(), 0u);
    EXPECT_EQ(Table::open(data() / "IPDIR.DBF")->recordCount(), 0u);
    EXPECT_EQ(Table::open(data() / "IPMAE.DBF")->recordCount(), 1u);
    // The question and the closing text are all that appears: IMP52 alone does not add the reindex
    // pass's own message.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Desea Reorganizar");
    EXPECT_EQ(ui.messages[0].icon, Icon::Question);
    EXPECT_EQ(ui.messages[0].defaultButton, Answer::Yes);
    EXPECT_EQ(ui.messages[1].text, "Proceso finalizado");
}

TEST_F(TableSetTest, ReorganiseStopsWhileAStagingTableIsInUse) {
    ASSERT_TRUE(tables.setupPass());
    // Takes away the last field, anodscto. If it is still missing at the end, the pass stopped
    // before changing any structure.
    makeOlder(data(), "IPPARAME", 1);  // a change the pass would make
    Table::open(data() / "IPTRACON.DBF")->appendBlank();
    // This handle stays open through IMP52, unlike the temporary one above, and that is enough to
    // make the pass refuse.
    auto posting = Table::open(data() / "IPTRACON.DBF");  // another workstation's posting
    ui.messages.clear();
    EXPECT_FALSE(tables.IMP52(false));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("IPTRACON"), std::string::npos);
    EXPECT_EQ(ui.messages[0].icon, Icon::Stop);
    posting.reset();
    EXPECT_EQ(Table::open(data() / "IPTRACON.DBF")->recordCount(), 1u);
    EXPECT_FALSE(Table::open(data() / "IPPARAME.DBF")->hasField("anodscto"));
}

TEST_F(TableSetTest, NoToEitherQuestionChangesNothingAndSaysNothingMore) {
    ASSERT_TRUE(tables.setupPass());
    Table::open(data() / "IPTRACON.DBF")->appendBlank();
    ui.messages.clear();
    // The first No goes to the reorganise question, the second to the reindex one. Both calls
    // return false, and neither shows a closing message.
    ui.answers = {Answer::No, Answer::No};
    EXPECT_FALSE(tables.IMP52(true));
    EXPECT_FALSE(tables.IMP53(true));
    EXPECT_EQ(ui.texts(),
              (std::vector<std::string>{"Desea Reorganizar", "Desea Reindexar los archivos"}));
    EXPECT_EQ(Table::open(data() / "IPTRACON.DBF")->recordCount(), 1u);
}

TEST_F(TableSetTest, ReindexPacksDeletedRows) {
    ASSERT_TRUE(tables.setupPass());
    {
        auto t = Table::open(data() / "IPCONCEP.DBF");
        // appendBlank returns the new record's number. A row marked as deleted still counts in
        // recordCount until the table is packed.
        t->setDeleted(t->appendBlank(), true);
    }
    uint32_t before = Table::open(data() / "IPCONCEP.DBF")->recordCount();
    ui.messages.clear();
    // The result is not checked, since the pass can succeed only where index files can be written;
    // the test below decides what to expect.
    tables.IMP53(false);
    if (indexesAvailable(root)) {
        EXPECT_EQ(ui.texts(), std::vector<std::string>{"Proceso Finalizado"});
        // Exactly the one marked row has gone.
        EXPECT_EQ(Table::open(data() / "IPCONCEP.DBF")->recordCount(), before - 1);
    }
}

// A table whose index file is missing, empty or damaged gets its tags again from the template's
// list; the rows stay as they were.
TEST_F(TableSetTest, ReindexBuildsTheTagsOfAMissingEmptyOrDamagedIndexFile) {
    ASSERT_TRUE(tables.setupPass());
    const auto* def = templates::findTable(templateDefs(), "IPCONCEP");
    ASSERT_NE(def, nullptr);
    // Without tags in the definition the comparison of counts below would prove nothing.
    ASSERT_FALSE(def->tags.empty());
    // All three kinds of damage hit the same table in turn, so each round starts from the index
    // that the round before rebuilt.
    for (const char* damage : {"missing", "empty", "damaged"}) {
        SCOPED_TRACE(damage);
        {
            // The row is added while the index is still whole, and the block closes the handle
            // before the file is damaged. It is not marked as deleted, so packing must keep it.
            auto t = Table::open(data() / "IPCONCEP.DBF");
            t->appendBlank();
        }
        uint32_t rows = Table::open(data() / "IPCONCEP.DBF")->recordCount();
        fs::path cdx = data() / "IPCONCEP.CDX";
        ASSERT_TRUE(fs::exists(cdx));
        if (std::string(damage) == "missing") {
            fs::remove(cdx);
        } else if (std::string(damage) == "empty") {
            fs::resize_file(cdx, 0);
        } else {
            fs::resize_file(cdx, 1700);  // the directory's header, not its tags
        }
        ui.messages.clear();
        EXPECT_TRUE(tables.IMP53(false));
        auto t = Table::open(data() / "IPCONCEP.DBF");
        EXPECT_EQ(t->recordCount(), rows);
        ASSERT_NE(t->indexes(), nullptr);
        EXPECT_EQ(t->indexes()->tagNames().size(), def->tags.size());
        // checkIndexes returns a list of problems; an empty one means that the rebuilt tags agree
        // with the rows, which the tag count alone would not show.
        EXPECT_EQ(xbase::checkIndexes(*t), std::vector<std::string>{});
    }
}

// A file planted under a journal's name is set aside by the engine's recovery, and the user is
// told which.
TEST_F(TableSetTest, AFileRecoveryCannotUseIsNamedToTheUser) {
    ASSERT_TRUE(tables.setupPass());
    // The link's target does not exist, so there is no journal to read behind the name.
    fs::create_symlink(root / "nowhere", data() / "~IPTX9-a.JRN");
    ui.messages.clear();
    // Opening any table in the folder is enough to start the recovery; this one has nothing to do
    // with the planted file.
    Table::open(data() / "IPCONCEP.DBF");
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_NE(ui.texts().front().find("~IPTX9-a.JRN"), std::string::npos) << ui.texts().front();
    // is_symlink looks at the link itself. exists would follow it and be false in any case, as the
    // target is missing.
    EXPECT_FALSE(fs::is_symlink(data() / "~IPTX9-a.JRN"));
}

TEST_F(TableSetTest, MissingTemplateIsNamedAndNothingIsCreated) {
    fs::remove(programDir / "IPZONAS.ORG");
    EXPECT_FALSE(tables.setupPass());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find((programDir / "IPZONAS.ORG").string()), std::string::npos);
    // Not even the tables whose templates are present were written, so the templates are checked
    // before the first copy.
    EXPECT_TRUE(filesIn(data()).empty());
}

// Starts each test from a complete, current data folder, which the tests then make older table by
// table.
class Upgrades : public FolderFixture {
  protected:
    void SetUp() override {
        // Must come first: it creates the folders and gives them to the program, which the set-up
        // pass relies on. The messages are cleared afterwards so that tests see those of the
        // upgrades alone.
        FolderFixture::SetUp();
        TableSet(program, templateDefs()).setupPass();
        ui.messages.clear();
    }
    bool has(const std::string& table, const std::string& field) {
        // Opens and closes the table on each call, so it reads what is on disk. Field names are
        // found whatever their case.
        return Table::open(data() / (table + ".DBF"))->hasField(field);
    }
};

TEST_F(Upgrades, CurrentFolderNeedsNothingAndSaysNothing) {
    EXPECT_TRUE(TableSet(program, templateDefs()).upgrades());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Upgrades, BudgetCodeGroupsAreAddedToTheLinesAndTheLedger) {
    // Twelve fields are two groups of six, the in_ group and then the an_ group, at the end of
    // both tables.
    makeOlder(data(), "IPMLQPRV", 12);
    makeOlder(data(), "IPTRAIDC", 12);
    EXPECT_TRUE(TableSet(program, templateDefs()).upgrades());
    for (const char* t : {"IPMLQPRV", "IPTRAIDC"})
        for (const char* f : {"in_prc", "in_prcoc", "an_prc", "an_prcoc"}) EXPECT_TRUE(has(t, f));
    auto lines = Table::open(data() / "IPMLQPRV.DBF");
    EXPECT_EQ(lines->fields()[lines->fieldIndex("an_prdo")].width, 40);
    // New fields go to the end in the template's order, so the last one here is also the
    // template's last.
    EXPECT_EQ(lines->fields().back().name, "AN_PRCOC");
    // One notice for each missing group, not for each table, and then a single reminder about the
    // budget codes: 2 + 1.
    ASSERT_EQ(ui.messages.size(), 3u);
    const std::string structure =
        "La Estructura de la Base de Datos ha Cambiado \rEl Programa procederá a Crear los "
        "nuevos Campos\rEste Proceso durará algunos segundos ...Espere Porfavor";
    EXPECT_EQ(ui.messages[0].text, structure);
    EXPECT_EQ(ui.messages[0].icon, Icon::Exclamation);
    EXPECT_FALSE(ui.messages[0].title.has_value());
    EXPECT_EQ(ui.messages[1].text, structure);
    EXPECT_EQ(ui.messages[2].text,
              "Revisar los Códigos Presupuestales de Vigencia Actual, Anterior e Intereses\r"
              "                En Devodu--->Edición de Tablas--->TABCO\r"
              "           Para una Correcta Integración con Presupuesto");
    EXPECT_EQ(ui.messages[2].title, kTitle);
}

TEST_F(Upgrades, AGroupCountsAsPresentByItsFirstField) {
    // Lines with in_prc but without the other five: nothing is added at start-up.
    const auto* def = templates::findTable(templateDefs(), "IPMLQPRV");
    // Of the last twelve fields this keeps the first, in_prc, and leaves out eleven.
    xbase::FieldList fields(def->fields.begin(), def->fields.end() - 11);
    Table::create(data() / "IPMLQPRV.DBF", fields, {}, true);
    // Dropping six keeps the whole first group, so both tables lack the second group and the
    // notice comes once: 1 + 1 messages.
    makeOlder(data(), "IPTRAIDC", 6);
    EXPECT_TRUE(TableSet(program, templateDefs()).upgrades());
    EXPECT_TRUE(has("IPMLQPRV", "in_prc"));
    EXPECT_FALSE(has("IPMLQPRV", "in_prdo"));
    EXPECT_TRUE(has("IPMLQPRV", "an_prc"));  // the second group was missing
    EXPECT_TRUE(has("IPTRAIDC", "an_prcoc"));
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(Upgrades, AMissingTableIsNamedAndNothingIsChanged) {
    makeOlder(data(), "IPMLQPRV", 12);
    fs::remove(data() / "IPEBADE.DBF");
    EXPECT_FALSE(TableSet(program, templateDefs()).upgrades());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("IPEBADE.DBF"), std::string::npos);
    // The table was due for an upgrade and still lacks the field: the search for missing tables
    // comes before any change.
    EXPECT_FALSE(has("IPMLQPRV", "in_prc"));
}

TEST_F(Upgrades, ReceiptFlagOfTheCashBoxes) {
    // The flag is the last field of the table. It is added without a message, unlike the budget
    // code groups.
    makeOlder(data(), "IPEBADE", 1);
    ASSERT_FALSE(has("IPEBADE", "recibo"));
    EXPECT_TRUE(TableSet(program, templateDefs()).upgrades());
    EXPECT_TRUE(has("IPEBADE", "recibo"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Upgrades, PersonTypeAndCheckDigitFilledFromTheRows) {
    // Leaves out persona and digveri, the last two fields, which the upgrade must add and then
    // fill from the rows.
    makeOlder(data(), "IPMAE", 2);
    {
        auto t = Table::open(data() / "IPMAE.DBF");
        int tipo = t->fieldIndex("tipo_ident"), num = t->fieldIndex("numero_ide");
        for (auto [kind, id] : {std::pair{2, 800197268.0}, {1, 79123456.0}, {2, 860034313.0}}) {
            uint32_t r = t->appendBlank();
            t->put(r, tipo, Value(kind));
            t->put(r, num, Value(id));
        }
    }
    EXPECT_TRUE(TableSet(program, templateDefs()).upgrades());
    auto t = Table::open(data() / "IPMAE.DBF");
    int persona = t->fieldIndex("persona"), digveri = t->fieldIndex("digveri");
    ASSERT_GE(persona, 0);
    ASSERT_GE(digveri, 0);
    EXPECT_EQ(t->fields()[digveri].width, 1);
    // persona follows tipo_ident. The digits fit the Colombian tax number rule, with weights 3, 7,
    // 13, 17, 19, 23, 29, 37, 41 from the right: 800197268 gives 733, remainder 7 by 11, and 11 -
    // 7 = 4. 860034313 gives 730, remainder 4, so 7. 79123456 gives 737, which 11 divides, so 0.
    double expectPersona[] = {2, 1, 2}, expectDv[] = {4, 0, 7};
    for (uint32_t r = 1; r <= 3; ++r) {
        EXPECT_EQ(t->get(r, persona).num(), expectPersona[r - 1]) << r;
        EXPECT_EQ(t->get(r, digveri).num(), expectDv[r - 1]) << r;
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Upgrades, TheRegisterIsTakenForItselfOnlyWhenAFieldIsMissing) {
    // An open handle does no harm while the structure is current, because the register is then not
    // needed exclusively.
    auto other = Table::open(data() / "IPMAE.DBF");  // another workstation
    EXPECT_TRUE(TableSet(program, templateDefs()).upgrades());
    EXPECT_TRUE(ui.messages.empty());
    // Released so that the older copy can replace the table, then opened again to stand in the way
    // of the upgrade.
    other.reset();
    makeOlder(data(), "IPMAE", 1);
    other = Table::open(data() / "IPMAE.DBF");
    EXPECT_FALSE(TableSet(program, templateDefs()).upgrades());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find("IPMAE"), std::string::npos);
    other.reset();
    EXPECT_FALSE(has("IPMAE", "digveri"));
}

TEST_F(Upgrades, UserTablesOnlyWhenTheUserTableIsMissing) {
    fs::remove(data() / "IPUSUARI.DBF");
    // A missing IPUSUARI does not count: the call succeeds and creates nothing. It is the
    // reorganise pass below that brings that table back.
    EXPECT_TRUE(TableSet(program, templateDefs()).createUserTables());
    EXPECT_FALSE(fs::exists(data() / "IPUSUARI.DBF"));
    TableSet(program, templateDefs()).IMP52(false);
    EXPECT_TRUE(fs::exists(data() / "IPUSUARI.DBF"));
    // IPPASSWO is the table that decides. When it is missing, the call creates it and also leaves
    // IPREGIST empty, which the row added next makes visible.
    Table::removeFiles(data() / "IPPASSWO.DBF");
    Table::open(data() / "IPREGIST.DBF")->appendBlank();
    EXPECT_TRUE(TableSet(program, templateDefs()).createUserTables());
    EXPECT_TRUE(fs::exists(data() / "IPPASSWO.DBF"));
    EXPECT_EQ(Table::open(data() / "IPREGIST.DBF")->recordCount(), 0u);
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

std::string runCommand(const std::string& command) {
    std::string out;
    // The deleter closes the pipe on every way out. If popen fails the pointer is null, the loop
    // does not run and the result is empty. The command's exit status is not passed on.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buf[4096];
    while (pipe && fgets(buf, sizeof buf, pipe.get())) out += buf;
    return out;
}

// Every table the set-up pass writes reads back in an independent reader with the fields of its
// definition, in order.
TEST_F(TableSetTest, EveryTableWrittenReadsBackWithItsDefinedFields) {
    ASSERT_TRUE(tables.setupPass());
    const std::string script = std::string(IP_TEST_SOURCE_DIR) + "/templates/dbf_dump.py";
    for (const auto& e : fs::directory_iterator(data())) {
        std::string file = e.path().filename().string();
        // Set-up also puts FORMATOS.DBF here, but it is not checked against a table definition.
        if (e.path().extension() != ".DBF" || file == "FORMATOS.DBF") continue;
        std::string table = file.substr(0, file.size() - 4);
        const auto* def = templates::findTable(templateDefs(), table);
        ASSERT_NE(def, nullptr) << table;
        // Error output is joined to the rest, so if the reader fails, its complaint appears in the
        // assertion's text.
        std::string out = runCommand(std::string(IP_DEBIAN_PYTHON) + " '" + script + "' '" +
                                     e.path().string() + "' 2>&1");
        std::string expected;
        for (const auto& f : def->fields)
            expected += "field " + f.name + " " + f.type + " " + std::to_string(f.width) + " " +
                        std::to_string(f.decimals) + "\n";
        // Compares the stretch from the first field line up to the memo line, leaving out what the
        // script prints around it. If no memo line comes, the length is cut at the end of the
        // output.
        size_t from = out.find("field ");
        size_t to = out.find("memo ");
        ASSERT_NE(from, std::string::npos) << table << ": " << out;
        EXPECT_EQ(out.substr(from, to - from), expected) << table;
    }
}

}  // namespace
}  // namespace shell
