#include <gtest/gtest.h>

#include "context_fixture.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/memindex.h"

using namespace xbase;
using xbase::testing::makeTable;
using xbase::testing::TempFolder;

namespace {

FieldList clientFields() {
    return {makeField("CODIGO", 'C', 5), makeField("NOMBRE", 'C', 20),
            makeField("SALDO", 'N', 10, 2)};
}

// Five rows, the first and the fourth marked deleted.
void makeClients(const std::filesystem::path& folder) {
    makeTable(folder, "Clientes.dbf", clientFields(),
              {{"B20", "Ana", 1.0},
               {"A10", "Beto", 2.0},
               {"A11", "Carla", 3.0},
               {"C30", "Dario", 4.0},
               {"A11", "Elsa", 5.0}},
              {1, 4});
}

std::vector<int64_t> walkForward(WorkArea& a) {
    std::vector<int64_t> seen;
    for (a.goTop(); !a.eof(); a.skip()) seen.push_back(a.recno());
    return seen;
}

std::vector<int64_t> walkBackward(WorkArea& a) {
    std::vector<int64_t> seen;
    for (a.goBottom(); !a.bof(); a.skip(-1)) seen.push_back(a.recno());
    return seen;
}

}  // namespace

TEST(Context, NavigatesVisibleRowsWithBofAndEof) {
    TempFolder dir;
    makeClients(dir.path());
    struct Case {
        bool hidden;
        std::vector<int64_t> forward;
        uint32_t visible;
    } cases[] = {{true, {2, 3, 5}, 3}, {false, {1, 2, 3, 4, 5}, 5}};
    for (const auto& c : cases) {
        TableContext ctx(dir.path());
        ctx.setDeletedHidden(c.hidden);
        WorkArea& a = ctx.use("CLIENTES");  // the file is Clientes.dbf
        EXPECT_EQ(walkForward(a), c.forward) << c.hidden;
        std::vector<int64_t> back(c.forward.rbegin(), c.forward.rend());
        EXPECT_EQ(walkBackward(a), back) << c.hidden;
        EXPECT_EQ(a.visibleCount(), c.visible);
        EXPECT_EQ(a.recordCount(), 5u);
    }

    TableContext ctx(dir.path());
    WorkArea& a = ctx.use("clientes");
    a.goBottom();
    EXPECT_FALSE(a.skip());  // past the end: recordCount() + 1, blank fields
    EXPECT_TRUE(a.eof());
    EXPECT_EQ(a.recno(), 6);
    EXPECT_EQ(a.get("codigo"), Value("     "));
    EXPECT_TRUE(a.skip(-1));  // back from the end onto the last visible row
    EXPECT_EQ(a.recno(), 5);
    a.goTop();
    EXPECT_FALSE(a.skip(-1));  // before the start: stays on the first visible row
    EXPECT_TRUE(a.bof());
    EXPECT_EQ(a.recno(), 2);
    EXPECT_FALSE(a.skip(-1));
    a.skip(2);
    EXPECT_EQ(a.recno(), 5);
    a.go(4);  // GO reaches a deleted row
    EXPECT_TRUE(a.deleted());
    EXPECT_EQ(a.get("NOMBRE"), Value("Dario               "));
    EXPECT_THROW(a.go(6), Error);
}

TEST(Context, EmptyOrAllDeletedTableIsBothBofAndEof) {
    TempFolder dir;
    makeTable(dir.path(), "VACIA.DBF", clientFields(), {});
    makeTable(dir.path(), "BORRADA.DBF", clientFields(), {{"X", "X", 0.0}}, {1});
    TableContext ctx(dir.path());
    for (const char* name : {"VACIA", "BORRADA"}) {
        WorkArea& a = ctx.use(name);
        for (auto move : {&WorkArea::goTop, &WorkArea::goBottom}) {
            (a.*move)();
            EXPECT_TRUE(a.bof() && a.eof()) << name;
            EXPECT_EQ(a.recno(), static_cast<int64_t>(a.recordCount()) + 1) << name;
        }
        EXPECT_EQ(a.visibleCount(), 0u);
        EXPECT_THROW(a.replace("CODIGO", Value("Z")), Error);
    }
}

TEST(Context, OrderWalksKeysAndSeeksPrefixExactAndSoft) {
    // The same walk and seeks over a tag of the compound index file and over a memory order.
    for (bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "compound index tag" : "memory order");
        TempFolder dir;
        makeClients(dir.path());
        if (onDisk) {
            auto t = Table::open(dir.path() / "CLIENTES.DBF", OpenMode::Exclusive);
            createStructuralIndex(*t).createTag("CODIGO", "CODIGO");
        }
        TableContext ctx(dir.path());
        WorkArea& a = ctx.use("CLIENTES");
        if (!onDisk) MemoryIndex::attach(a.table()).createTag("codigo", "codigo");
        a.setOrder("codigo");
        EXPECT_EQ(a.orderName(), "CODIGO");
        // A10 (row 2) is visible; B20 (row 1) and C30 (row 4) are deleted; equal keys A11 keep
        // record order.
        EXPECT_EQ(walkForward(a), (std::vector<int64_t>{2, 3, 5}));

        struct Case {
            const char* key;
            bool exact;
            bool soft;
            bool found;
            int64_t recno;  // 6: past the end
        } cases[] = {
            {"A1", false, false, true, 2}, {"A11", false, false, true, 3},
            {"A", false, false, true, 2},  {"A1", true, false, false, 6},
            {"A11", true, false, true, 3}, {"B", false, false, false, 6},  // B20 is deleted
            {"B", false, true, false, 6},  {"A105", false, true, false, 3},
            {"Z", false, true, false, 6},
        };
        for (const auto& c : cases) {
            ctx.setExact(c.exact);
            EXPECT_EQ(a.seek(Value(c.key), c.soft), c.found) << c.key << c.exact << c.soft;
            EXPECT_EQ(a.found(), c.found);
            EXPECT_EQ(a.recno(), c.recno) << c.key << c.exact << c.soft;
        }
        ctx.setExact(false);

        ctx.setDeletedHidden(false);
        EXPECT_TRUE(a.seek(Value("B")));
        EXPECT_EQ(a.recno(), 1);

        a.setOrder("");  // natural order again; the pointer stays
        EXPECT_EQ(a.recno(), 1);
        a.skip();
        EXPECT_EQ(a.recno(), 2);
        EXPECT_THROW(a.setOrder("NOHAY"), Error);
        EXPECT_THROW(a.seek(Value("A")), Error);
    }
}

TEST(Context, OneTableUnderTwoAliasesKeepsTwoPointers) {
    TempFolder dir;
    makeClients(dir.path());
    TableContext ctx(dir.path());
    WorkArea& a = ctx.use("CLIENTES");
    WorkArea& b = ctx.use("CLIENTES", "otra");
    EXPECT_EQ(a.number(), 1);
    EXPECT_EQ(b.number(), 2);
    EXPECT_EQ(ctx.currentAlias(), "OTRA");
    EXPECT_THROW(ctx.use("CLIENTES", "Otra"), Error);  // alias in use, ignoring case

    b.goBottom();
    EXPECT_EQ(a.recno(), 2);
    EXPECT_EQ(b.recno(), 5);
    b.go(2);
    b.replace("NOMBRE", Value("Bruno"));
    EXPECT_EQ(a.get("NOMBRE"), Value("Bruno               "));
    EXPECT_EQ(ctx.fieldValue("clientes", "saldo"), Value(2.0));
    EXPECT_EQ(ctx.fieldValue("codigo"), Value("A10  "));  // current alias OTRA, row 2
    EXPECT_THROW(ctx.fieldValue("nohay", "codigo"), Error);
    EXPECT_THROW(ctx.fieldValue("nohay"), Error);

    ctx.select("Clientes");
    EXPECT_EQ(ctx.currentNumber(), 1);
    ctx.close("CLIENTES");  // the current area is left empty
    EXPECT_EQ(ctx.current(), nullptr);
    EXPECT_EQ(ctx.currentAlias(), "");
    ctx.select(0);  // lowest free area
    EXPECT_EQ(ctx.currentNumber(), 1);
    ctx.select("OTRA");
    EXPECT_EQ(ctx.use("CLIENTES", "TERCERA").number(), 1);  // reuses the free area
    EXPECT_EQ(ctx.aliases(), (std::vector<std::string>{"TERCERA", "OTRA"}));
    ctx.close(2);
    EXPECT_FALSE(ctx.isOpen("otra"));
    ctx.closeAll();
    EXPECT_TRUE(ctx.aliases().empty());
    EXPECT_EQ(ctx.currentNumber(), 1);
}

TEST(Context, ContextsHaveTheirOwnSettingsAndTables) {
    TempFolder dir;
    makeClients(dir.path());
    TableContext shared(dir.path());
    TableContext screen(dir.path());
    screen.setDeletedHidden(false);
    screen.setLockRetries(0);
    WorkArea& s = shared.use("CLIENTES");
    WorkArea& p = screen.use("CLIENTES");
    EXPECT_EQ(s.visibleCount(), 3u);
    EXPECT_EQ(p.visibleCount(), 5u);
    EXPECT_EQ(s.table().lockPolicy().retries, -1);  // until free by default
    EXPECT_EQ(p.table().lockPolicy().retries, 0);

    // The record bar's way: save the settings, change them, restore them.
    ContextSettings saved = screen.settings();
    screen.setLockRetries(3);
    EXPECT_EQ(p.table().lockPolicy().retries, 3);
    screen.setSettings(saved);
    EXPECT_EQ(p.table().lockPolicy().retries, 0);

    {
        TableContext brief(dir.path());
        brief.use("CLIENTES", {}, OpenMode::Shared);
    }  // closing a context closes its tables: exclusive use is possible again
    screen.closeAll();
    shared.closeAll();
    EXPECT_NO_THROW(TableContext(dir.path()).use("CLIENTES", {}, OpenMode::Exclusive));
}

TEST(Context, AppendDeleteRecallWriteThroughWhenUnbuffered) {
    TempFolder dir;
    makeClients(dir.path());
    TableContext ctx(dir.path());
    WorkArea& a = ctx.use("CLIENTES");
    EXPECT_EQ(a.appendBlank(), 6);
    EXPECT_EQ(a.recno(), 6);
    a.replace("CODIGO", Value("D40"));
    a.go(2);
    a.deleteRecord();
    EXPECT_TRUE(a.deleted());  // the pointer stays on the row it deleted
    a.go(1);
    a.recall();

    auto other = Table::open(dir.path() / "CLIENTES.DBF");
    EXPECT_EQ(other->recordCount(), 6u);
    EXPECT_EQ(other->get(6, 0), Value("D40  "));
    EXPECT_TRUE(other->isDeleted(2));
    EXPECT_FALSE(other->isDeleted(1));
    EXPECT_EQ(walkForward(a), (std::vector<int64_t>{1, 3, 5, 6}));
}

TEST(Context, MemoryOrderFollowsAppendsAndKeyChanges) {
    TempFolder dir;
    makeClients(dir.path());
    TableContext ctx(dir.path());
    ctx.setDeletedHidden(false);
    WorkArea& a = ctx.use("CLIENTES");
    MemoryIndex::attach(a.table()).createTag("NOMCOD", "nombre + codigo");
    a.setOrder("nomcod");
    a.appendBlank();  // row 6, blank key: first in the order
    a.replace("NOMBRE", Value("Beto"));
    a.replace("CODIGO", Value("A00"));  // row 6 now sorts before Beto/A10 (row 2)
    a.go(1);
    a.replace("NOMBRE", Value("Zoe"));  // row 1 moves to the end
    EXPECT_EQ(walkForward(a), (std::vector<int64_t>{6, 2, 3, 4, 5, 1}));
    EXPECT_TRUE(a.seek(Value("Beto                A1")));
    EXPECT_EQ(a.recno(), 2);
}
