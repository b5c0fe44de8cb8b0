#include <gtest/gtest.h>

#include "context_fixture.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/expr/command.h"
#include "xbase/expr/context_host.h"
#include "xbase/expr/expression.h"

using namespace xbase;
using namespace xbase::expr;
using xbase::testing::makeTable;
using xbase::testing::TempFolder;

namespace {

struct Folder {
    TempFolder dir;
    Folder() {
        makeTable(dir.path(), "IPMAE.DBF",
                  {makeField("CODPRE", 'C', 6), makeField("COD_ESTRAT", 'C', 2),
                   makeField("AVALUO", 'N', 12, 2), makeField("NOMBRE", 'C', 20)},
                  {{Value("000001"), Value("01"), Value(1500000.0), Value("peña")},
                   {Value("000002"), Value("02"), Value(800000.0), Value("ruiz")},
                   {Value("000003"), Value("01"), Value(900000.0), Value("díaz")},
                   {Value("000004"), Value("03"), Value(50.0), Value("soto")}});
        makeTable(dir.path(), "IPESTRA.DBF",
                  {makeField("CODIGO", 'C', 2), makeField("FACTOR", 'N', 6, 3)},
                  {{Value("01"), Value(0.5)}, {Value("02"), Value(2.0)}});
    }
    std::vector<Value> column(const char* table, int field) {
        auto t = Table::open(dir.path() / table);
        std::vector<Value> out;
        for (uint32_t r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r)) out.push_back(t->get(r, field));
        return out;
    }
};

}  // namespace

TEST(ExprContext, ScriptOverRealTablesStopsAtTheFailingLine) {
    Folder f;
    TableContext ctx(f.dir.path());
    Variables vars;
    ContextEnvironment env(ctx, vars);
    ContextCommandHost host(env);
    CommandRunner run(host);
    try {
        run.runScript(
            "USE ipmae\n"
            "REPLACE avaluo WITH avaluo * 2, nombre WITH UPPER(nombre) FOR cod_estrat = '01'\n"
            "USE ipestra IN 0 ALIAS est\n"
            "SELECT est\n"
            "LOCATE FOR codigo = '02'\n"
            "xfactor = factor\n"
            "SELECT ipmae\n"
            "REPLACE avaluo WITH avaluo * xfactor FOR codpre = '000002'\n"
            "GO BOTTOM\n"
            "xultimo = codpre + '/' + est->codigo\n"
            "DELETE FOR avaluo < 1000\n"
            "PACK\n"  // the table is open shared: refused, and the script stops here
            "REPLACE avaluo WITH 0 ALL\n");
        FAIL() << "PACK on a shared table should fail";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.line(), 12) << e.what();
        EXPECT_FALSE(e.isExprError());
    }
    EXPECT_EQ(*vars.get("XFACTOR"), Value(2.0));
    EXPECT_EQ(*vars.get("XULTIMO"), Value("000004/02"));
    ctx.closeAll();
    EXPECT_EQ(f.column("IPMAE.DBF", 2),
              (std::vector<Value>{Value(3000000.0), Value(1600000.0), Value(1800000.0)}));
    EXPECT_EQ(f.column("IPMAE.DBF", 3)[0], Value("PEÑA" + std::string(16, ' ')));

    // Exclusive use lets PACK run; the deleted row is gone from the file.
    run.runScript("USE ipmae EXCLUSIVE\nPACK\nCLOSE ALL\n");
    EXPECT_EQ(Table::open(f.dir.path() / "IPMAE.DBF")->recordCount(), 3u);
}

TEST(ExprContext, BareNamesFollowTheCurrentWorkArea) {
    Folder f;
    TableContext ctx(f.dir.path());
    Variables vars;
    vars.set("CODIGO", Value("variable"));
    ContextEnvironment env(ctx, vars);
    ContextCommandHost host(env);
    CommandRunner run(host);
    run.runLine("USE ipmae");
    run.runLine("USE ipestra IN 0");
    Expression code = Expression::compile("codigo");
    Expression both = Expression::compile("ipmae.codpre + ipestra->codigo + codpre");
    EXPECT_EQ(code.evaluate(env), Value("variable"));  // IPMAE has no CODIGO
    EXPECT_EQ(both.evaluate(env), Value("00000101000001"));
    run.runLine("SELECT ipestra");
    EXPECT_EQ(code.evaluate(env), Value("01"));
    EXPECT_THROW(both.evaluate(env), ExprError);  // no CODPRE in IPESTRA, nor a variable
    run.runLine("SKIP");
    EXPECT_EQ(code.evaluate(env), Value("02"));
    CheckResult r = check("factor * 2 > 1 .AND. ipmae.avaluo > 0", env);
    EXPECT_TRUE(r.ok && r.evaluated);
    EXPECT_EQ(r.value, Value(true));
    run.runLine("CLOSE TABLES ALL");
    EXPECT_EQ(code.evaluate(env), Value("variable"));
}

TEST(ExprContext, IndexOnBuildsATagOfTheRealCompoundIndex) {
    Folder f;
    TableContext ctx(f.dir.path());
    Variables vars;
    ContextEnvironment env(ctx, vars);
    ContextCommandHost host(env);
    CommandRunner run(host);
    run.runScript(
        "USE ipmae EXCLUSIVE\n"
        "INDEX ON UPPER(nombre) TAG nom\n"
        "GO TOP\n"
        "xprimero = codpre\n"
        "SET ORDER TO\n"
        "GO TOP\n"
        "xnatural = codpre\n"
        "SET ORDER TO nom\n"
        "REINDEX\n"
        "GO BOTTOM\n"
        "xultimo = codpre\n"
        "CLOSE ALL\n");
    EXPECT_EQ(*vars.get("XPRIMERO"), Value("000003"));  // díaz
    EXPECT_EQ(*vars.get("XNATURAL"), Value("000001"));
    EXPECT_EQ(*vars.get("XULTIMO"), Value("000004"));  // soto
    auto t = Table::open(f.dir.path() / "ipmae.dbf");
    ASSERT_NE(t->indexes(), nullptr);
    EXPECT_NE(t->indexes()->tag("NOM"), nullptr);
}
