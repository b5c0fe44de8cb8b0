// Writes to a table with tags that cannot be completed leave rows, keys and structure as they were.
#include <gtest/gtest.h>

#include "table_support.h"
#include "xbase/error.h"
#include "xbase/index/structural.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

using namespace xbase;
using tabletest::TempDir;

namespace {

std::unique_ptr<Table> taggedTable(const TempDir& dir) {
    auto t = Table::create(
        dir / "LIBRO.DBF",
        {makeField("CODIGO", 'C', 6), makeField("NOMBRE", 'C', 10), makeField("VALOR", 'N', 8)});
    IndexSet& tags = createStructuralIndex(*t);
    tags.createTag("CODIGO", "codigo");
    tags.createTag("CODNOM", "CODIGO+nombre");
    for (int i = 0; i < 5; ++i) t->append({std::string("C") + char('0' + i), "N", i});
    return t;
}

}  // namespace

TEST(IndexGuard, AKeyChangeThatCannotLockTheHeaderChangesNothing) {
    TempDir dir;
    taggedTable(dir).reset();
    auto writer = Table::open(dir / "libro.dbf", OpenMode::Shared, LockPolicy{0});
    auto other = Table::open(dir / "LIBRO.DBF");
    {
        // The other user's append in a transaction holds the header until it ends.
        Transaction txn;
        txn.add(*other);
        other->append({"Z9", "OTRO", 9});
        EXPECT_THROW(
            {
                try {
                    writer->put(2, 0, Value("A0"));
                } catch (const Error& e) {
                    EXPECT_EQ(e.code(), ErrorCode::Locked);
                    throw;
                }
            },
            Error);
        txn.rollback();
    }
    EXPECT_EQ(writer->get(2, 0), Value("C1    "));
    EXPECT_TRUE(checkIndexes(*writer).empty());
    writer->put(2, 0, Value("A0"));
    EXPECT_EQ(writer->indexes()->tag("codigo")->first(), 2u);
    EXPECT_TRUE(checkIndexes(*writer).empty());
}

TEST(IndexGuard, DroppingAFieldOfAKeyIsRefusedBeforeTheStructureChanges) {
    TempDir dir;
    auto t = taggedTable(dir);
    for (const char* name : {"nombre", "CODIGO"}) {
        EXPECT_THROW(t->dropFields({"VALOR", name}), Error) << name;
        EXPECT_EQ(t->fieldCount(), 3) << name;
    }
    t->dropFields({"valor"});
    EXPECT_EQ(t->fieldCount(), 2);
    t.reset();
    auto again = Table::open(dir / "LIBRO.DBF", OpenMode::Exclusive);
    again->append({"B1", "X"});
    EXPECT_TRUE(checkIndexes(*again).empty());
}
