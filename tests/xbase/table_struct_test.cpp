// Structure changes and whole-table operations: add and drop fields, pack, zap, deleted marks,
// copies and removal with the memo and index files, exclusive use.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using tabletest::TempDir;

namespace {

// Ten rows "r1".."r10" with the amount i*1.5 and a memo; rows 2, 5 and 9 are deleted.
std::unique_ptr<Table> tenRows(const std::filesystem::path& p, uint8_t version = 0x30) {
    CreateOptions opt;
    opt.version = version;
    auto t = Table::create(
        p, {makeField("CODIGO", 'C', 6), makeField("MONTO", 'N', 8, 2), makeField("NOTA", 'M')},
        opt);
    for (int i = 1; i <= 10; ++i)
        t->append({Value("r" + std::to_string(i)), Value(i * 1.5),
                   Value("nota " + std::to_string(i) + std::string(size_t(i) * 40, '.'))});
    for (uint32_t r : {2u, 5u, 9u}) t->setDeleted(r, true);
    return t;
}

std::vector<std::string> codes(Table& t) {
    std::vector<std::string> out;
    t.scan([&](const RecordRef& r) {
        out.push_back((r.deleted() ? "*" : "") + r.text(0).substr(0, r.text(0).find(' ')));
        return true;
    });
    return out;
}

void expectCode(ErrorCode code, const std::function<void()>& f) {
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), code) << e.what();
    }
}

}  // namespace

TEST(TableStructure, AddFieldsKeepsRowsMemosAndDeletedMarks) {
    TempDir dir;
    for (uint8_t version : {uint8_t(0x30), uint8_t(0x03)}) {
        auto path = dir / ("ADD" + std::to_string(version) + ".DBF");
        tenRows(path, version)
            ->addFields({makeField("recibo", 'N', 10), makeField("persona", 'C', 3),
                         makeField("pagado", 'L')});
        auto t = Table::open(path, OpenMode::Exclusive);
        ASSERT_EQ(t->fieldCount(), 6);
        EXPECT_EQ(t->fields()[3].name, "RECIBO");
        EXPECT_EQ(t->recordCount(), 10u);
        EXPECT_EQ(codes(*t), (std::vector<std::string>{"r1", "*r2", "r3", "r4", "*r5", "r6", "r7",
                                                       "r8", "*r9", "r10"}));
        for (uint32_t r = 1; r <= 10; ++r) {
            EXPECT_EQ(t->get(r, 1).num(), r * 1.5);
            EXPECT_EQ(t->get(r, 2).str().substr(0, 7),
                      "nota " + std::to_string(r) + (r < 10 ? "." : ""));
            EXPECT_EQ(t->get(r, 3).num(), 0);
            EXPECT_EQ(t->get(r, 4).str(), "   ");
        }
        t->put(4, 3, Value(77.0));
        EXPECT_EQ(t->get(4, 3).num(), 77);
        expectCode(ErrorCode::Exists, [&] { t->addFields({makeField("Recibo", 'N', 3)}); });
    }
}

TEST(TableStructure, AddingTheFirstMemoFieldCreatesTheMemoFile) {
    TempDir dir;
    CreateOptions opt;
    opt.version = 0x03;
    {
        auto t = Table::create(dir / "IPDIR.DBF", {makeField("NOMBRE", 'C', 10)}, opt);
        t->append({Value("uno")});
        t->addFields({makeField("DIRECCION", 'M')});
        EXPECT_EQ(t->version(), 0x83);
        t->put(1, 1, Value("Calle 5 # 3-21"));
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "IPDIR.DBT"));
    auto t = Table::open(dir / "IPDIR.DBF");
    EXPECT_EQ(t->get(1, 1).str(), "Calle 5 # 3-21");
}

TEST(TableStructure, DropFieldsKeepsTheOthersInOrder) {
    TempDir dir;
    auto t = tenRows(dir / "DROP.DBF");
    t->addFields({makeField("A1", 'C', 2), makeField("A2", 'N', 3)});
    t->put(3, 4, Value(12.0));
    t->dropFields({"monto", "A1"});
    ASSERT_EQ(t->fieldCount(), 3);
    EXPECT_EQ(t->fields()[0].name, "CODIGO");
    EXPECT_EQ(t->fields()[1].name, "NOTA");
    EXPECT_EQ(t->fields()[2].name, "A2");
    EXPECT_EQ(t->recordLength(), 1 + 6 + 4 + 3);
    EXPECT_EQ(t->get(3, 2).num(), 12);
    EXPECT_EQ(t->get(10, 1).str().substr(0, 7), "nota 10");
    EXPECT_TRUE(t->isDeleted(9));
    expectCode(ErrorCode::NotFound, [&] { t->dropFields({"nada"}); });
    t.reset();
    auto again = Table::open(dir / "DROP.DBF");
    EXPECT_EQ(codes(*again).size(), 10u);
    EXPECT_EQ(again->get(3, 2).num(), 12);
}

// Columns dropped and added in one rebuild: one dropped comes back under its name, blank; the
// others keep their values, memos and deleted marks; a refused change leaves the table as it was.
TEST(TableStructure, RestructureDropsAndAddsInOneRebuild) {
    TempDir dir;
    for (uint8_t version : {uint8_t(0x30), uint8_t(0x03)}) {
        auto path = dir / ("RE" + std::to_string(version) + ".DBF");
        tenRows(path, version)->addFields({makeField("A1", 'C', 2), makeField("A2", 'N', 3)});
        auto t = Table::open(path, OpenMode::Exclusive);
        t->put(3, 3, Value("xy"));
        t->put(3, 4, Value(12.0));
        const std::string before = t->rawRecord(3);
        struct Refused {
            std::vector<std::string> drop;
            FieldList add;
            ErrorCode code;
        } refused[] = {{{"A1", "nada"}, {makeField("B", 'C', 1)}, ErrorCode::NotFound},
                       {{"A1"}, {makeField("a2", 'C', 1)}, ErrorCode::Exists},
                       {{}, {makeField("B", 'C', 1), makeField("b", 'N', 2)}, ErrorCode::Exists},
                       {{"CODIGO", "MONTO", "NOTA", "A1", "A2"}, {}, ErrorCode::Invalid}};
        for (const Refused& r : refused) {
            expectCode(r.code, [&] { t->restructure(r.drop, r.add); });
            EXPECT_EQ(t->fieldCount(), 5);
            EXPECT_EQ(t->rawRecord(3), before);
        }
        t->restructure({"a1", "MONTO"}, {makeField("A1", 'C', 4), makeField("B", 'L')});
        t.reset();
        t = Table::open(path);
        std::vector<std::string> names;
        for (const auto& f : t->fields()) names.push_back(f.name);
        EXPECT_EQ(names, (std::vector<std::string>{"CODIGO", "NOTA", "A2", "A1", "B"}));
        EXPECT_EQ(t->recordLength(), 1 + 6 + (version == 0x30 ? 4 : 10) + 3 + 4 + 1);
        EXPECT_EQ(codes(*t), (std::vector<std::string>{"r1", "*r2", "r3", "r4", "*r5", "r6", "r7",
                                                       "r8", "*r9", "r10"}));
        for (uint32_t r = 1; r <= 10; ++r) {
            EXPECT_EQ(t->get(r, 1).str().substr(0, 7),
                      "nota " + std::to_string(r) + (r < 10 ? "." : ""));
            EXPECT_EQ(t->get(r, 2).num(), r == 3 ? 12 : 0);
            EXPECT_EQ(t->get(r, 3).str(), "    ");
            EXPECT_NE(t->get(r, 4), Value(true));
        }
        EXPECT_FALSE(std::filesystem::exists(dir / (path.filename().string() + ".rebuild")));
    }
}

TEST(TableStructure, PackRemovesDeletedRowsAndZapEmpties) {
    TempDir dir;
    auto t = tenRows(dir / "PACK.DBF");
    t->put(4, 2, Value(std::string(900, 'g')));  // its old chain becomes dead space
    auto memoBefore = std::filesystem::file_size(dir / "PACK.FPT");
    t->pack();
    EXPECT_EQ(t->recordCount(), 7u);
    EXPECT_LT(std::filesystem::file_size(dir / "PACK.FPT"), memoBefore);
    EXPECT_EQ(t->get(3, 2).str(), std::string(900, 'g'));
    EXPECT_EQ(t->get(2, 2).str(), "nota 3" + std::string(120, '.'));
    EXPECT_EQ(codes(*t), (std::vector<std::string>{"r1", "r3", "r4", "r6", "r7", "r8", "r10"}));
    EXPECT_EQ(t->get(7, 2).str().substr(0, 7), "nota 10");
    EXPECT_EQ(std::filesystem::file_size(dir / "PACK.DBF"), 32u + 3 * 32 + 1 + 263 + 7 * 19 + 1);
    t->zap();
    EXPECT_EQ(t->recordCount(), 0u);
    EXPECT_EQ(std::filesystem::file_size(dir / "PACK.FPT"), 512u);
    EXPECT_EQ(t->append({Value("z"), Value(1.0), Value("m")}), 1u);
    EXPECT_EQ(t->get(1, 2).str(), "m");
}

TEST(TableStructure, WholeTableOperationsNeedExclusiveUse) {
    TempDir dir;
    tenRows(dir / "EXC.DBF");
    auto t = Table::open(dir / "EXC.DBF");
    expectCode(ErrorCode::NeedsExclusive, [&] { t->pack(); });
    expectCode(ErrorCode::NeedsExclusive, [&] { t->zap(); });
    expectCode(ErrorCode::NeedsExclusive, [&] { t->addFields({makeField("X", 'C', 1)}); });
    expectCode(ErrorCode::NeedsExclusive, [&] { t->dropFields({"MONTO"}); });
    expectCode(ErrorCode::NeedsExclusive,
               [&] { t->restructure({"MONTO"}, {makeField("MONTO", 'C', 1)}); });
    // Another handle in this process is another user: exclusive use is refused while it is open.
    expectCode(ErrorCode::InUse, [&] { Table::open(dir / "EXC.DBF", OpenMode::Exclusive); });
    auto second = Table::open(dir / "exc.dbf");
    t.reset();
    expectCode(ErrorCode::InUse, [&] { Table::open(dir / "EXC.DBF", OpenMode::Exclusive); });
    second.reset();
    auto ex = Table::open(dir / "EXC.DBF", OpenMode::Exclusive);
    expectCode(ErrorCode::InUse, [&] { Table::open(dir / "EXC.DBF"); });
    expectCode(ErrorCode::InUse, [&] { Table::removeFiles(dir / "EXC.DBF"); });
}

TEST(TableFiles, CopyTakesMemoAndIndexAndRemoveDeletesThem) {
    TempDir dir;
    tenRows(dir / "IPTRAIDC.DBF");
    { std::ofstream(dir / "IPTRAIDC.CDX") << "index bytes"; }
    std::filesystem::create_directory(dir / "sig");
    // A stale index at the destination would be taken for the copy's own.
    { std::ofstream(dir / "sig" / "iphistor.cdx") << "stale"; }
    { std::ofstream(dir / "sig" / "IPHISTOR.FPT") << "stale"; }
    Table::copyFiles(dir / "iptraidc.dbf", dir / "sig" / "IPHISTOR.DBF");
    auto bytes = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(bytes(dir / "sig" / "IPHISTOR.DBF"), bytes(dir / "IPTRAIDC.DBF"));
    EXPECT_EQ(bytes(dir / "sig" / "IPHISTOR.FPT"), bytes(dir / "IPTRAIDC.FPT"));
    EXPECT_EQ(bytes(dir / "sig" / "IPHISTOR.CDX"), "index bytes");
    EXPECT_FALSE(std::filesystem::exists(dir / "sig" / "iphistor.cdx"));
    Table::copyFiles(dir / "IPTRAIDC.DBF", dir / "sig");
    EXPECT_TRUE(std::filesystem::exists(dir / "sig" / "IPTRAIDC.FPT"));
    EXPECT_EQ(Table::open(dir / "sig" / "IPHISTOR.DBF")->get(10, 2).str().substr(0, 7), "nota 10");

    Table::removeFiles(dir / "sig" / "iphistor.dbf");
    EXPECT_FALSE(std::filesystem::exists(dir / "sig" / "IPHISTOR.DBF"));
    EXPECT_FALSE(std::filesystem::exists(dir / "sig" / "IPHISTOR.FPT"));
    EXPECT_FALSE(std::filesystem::exists(dir / "sig" / "IPHISTOR.CDX"));
    EXPECT_TRUE(std::filesystem::exists(dir / "sig" / "IPTRAIDC.DBF"));
}

TEST(TableRows, DeleteRecallAndRecordNumbers) {
    TempDir dir;
    auto t = tenRows(dir / "DEL.DBF");
    EXPECT_TRUE(t->isDeleted(5));
    t->setDeleted(5, false);
    EXPECT_FALSE(t->isDeleted(5));
    EXPECT_EQ(t->rawRecord(9)[0], '*');
    expectCode(ErrorCode::Invalid, [&] { t->get(0, 0); });
    expectCode(ErrorCode::Invalid, [&] { t->get(11, 0); });
    expectCode(ErrorCode::Invalid, [&] { t->put(11, 0, Value("x")); });
    // Rows appended and not yet flushed read back like any other, and survive the close.
    uint32_t r = t->append({Value("nuevo"), Value(2.5)});
    EXPECT_EQ(r, 11u);
    t->put(r, 1, Value(3.25));
    EXPECT_EQ(t->get(r, 1).num(), 3.25);
    t.reset();
    auto again = Table::open(dir / "DEL.DBF");
    EXPECT_EQ(again->recordCount(), 11u);
    EXPECT_EQ(again->get(11, 1).num(), 3.25);
    EXPECT_FALSE(again->isDeleted(5));
}

TEST(TableFiles, CopySeesUnflushedAppendsAndCreateDropsOrphans) {
    TempDir dir;
    auto t = tenRows(dir / "HOLD.DBF");  // open in exclusive use, appends still in memory
    Table::copyFiles(dir / "HOLD.DBF", dir / "COPIA.DBF");
    EXPECT_EQ(Table::open(dir / "COPIA.DBF")->recordCount(), 10u);

    { std::ofstream(dir / "nuevo.cdx") << "left by a deleted table"; }
    auto fresh = Table::create(dir / "NUEVO.DBF", {makeField("A", 'C', 1)});
    EXPECT_FALSE(std::filesystem::exists(dir / "nuevo.cdx"));
}

TEST(TableStructure, RebuildsAreNotPartOfATransaction) {
    TempDir dir;
    auto t = tenRows(dir / "TXN.DBF");
    {
        Transaction txn;
        t->joinTransaction(&txn);
        expectCode(ErrorCode::Invalid, [&] { t->pack(); });
        expectCode(ErrorCode::Invalid, [&] { t->dropFields({"MONTO"}); });
        t->joinTransaction(nullptr);
    }
    EXPECT_EQ(t->fieldCount(), 3);
    t->pack();
    EXPECT_EQ(t->recordCount(), 7u);
    EXPECT_FALSE(std::filesystem::exists(dir / "TXN.DBF.rebuild"));
}

TEST(TableFiles, AReadOnlyFileOpensReadOnlyInSharedUse) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    TempDir dir;
    tenRows(dir / "PLANTILLA.ORG");
    std::filesystem::permissions(dir / "PLANTILLA.ORG", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::group_read);
    auto t = Table::open(dir / "plantilla.org");
    EXPECT_EQ(t->mode(), OpenMode::ReadOnly);
    EXPECT_EQ(t->get(1, 1).num(), 1.5);
    expectCode(ErrorCode::ReadOnly, [&] { t->put(1, 1, Value(2.0)); });
}

// A pack that died between its commit point and its last rename: the next open finishes it,
// whether the memo file had been put in place or not. A "<table>.ready" file no rebuild
// recorded is set aside, never taken for the table.
TEST(TableStructure, AnOpenFinishesAPackInterruptedPastItsCommitPoint) {
    for (size_t renamed : {0u, 1u}) {
        TempDir dir;
        tenRows(dir / "T.DBF");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Transaction::setStepHook([&](Transaction::Step step, size_t index) {
                if (step == Transaction::Step::RebuildRenamed && index == renamed) ::_exit(0);
            });
            try {
                Table::open(dir / "T.DBF", OpenMode::Exclusive)->pack();
            } catch (...) {
            }
            ::_exit(3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        auto t = Table::open(dir / "t.dbf");
        EXPECT_EQ(t->recordCount(), 7u) << renamed;
        EXPECT_EQ(t->get(7, 2).str().substr(0, 7), "nota 10");
        EXPECT_FALSE(std::filesystem::exists(dir / "T.DBF.rebuild"));
        EXPECT_FALSE(std::filesystem::exists(dir / "T.FPT.rebuild"));
    }
    TempDir dir;
    tenRows(dir / "T.DBF");
    tenRows(dir / "OTRA.DBF")->pack();
    std::filesystem::copy_file(dir / "OTRA.DBF", dir / "T.DBF.ready");
    auto t = Table::open(dir / "T.DBF");
    EXPECT_EQ(t->recordCount(), 10u);
    EXPECT_FALSE(std::filesystem::exists(dir / "T.DBF.ready"));
    EXPECT_TRUE(std::filesystem::exists(dir / "T.DBF.ready.UNUSABLE"));
}
