#include <gtest/gtest.h>

#include "table_support.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/record_env.h"
#include "xbase/table.h"

using namespace xbase;
using namespace xbase::expr;

// A condition typed by a user, compiled once and run over the rows of a real DBF file.
TEST(ExprTable, ConditionsReadTheFieldsOfEachScannedRow) {
    tabletest::TempDir dir;
    auto t = Table::create(
        dir / "IPMAE.DBF",
        {makeField("CODPRE", 'C', 6), makeField("COD_ESTRAT", 'C', 2),
         makeField("AVALUO", 'N', 12, 2), makeField("ACTIVO", 'L'), makeField("FECHA", 'D')});
    t->append({Value("000001"), Value("01"), Value(1500000.0), Value(true),
               Value(Date::fromYmd(2015, 3, 31))});
    t->append({Value("000002"), Value("02"), Value(800000.0), Value(true),
               Value(Date::fromYmd(2016, 1, 1))});
    t->append({Value("000003"), Value("01"), Value(900000.0), Value(false), Value(Date{})});
    t->append({Value("000004"), Value("01"), Value(2000000.0), Value(true),
               Value(Date::fromYmd(2014, 6, 1))});

    Variables vars;
    vars.set("XMINIMO", Value(1000000.0));
    vars.set("AVALUO", Value(-1.0));  // a field of the row comes first
    RecordEnvironment env(*t, vars, nullptr, "predios");
    Expression cond = Expression::compile(
        "cod_estrat = '01' .AND. avaluo >= XMINIMO .AND. activo .AND. ipmae.fecha < {^2016-01-01}");
    Expression label = Expression::compile("ALLTRIM(predios->codpre) + '-' + DTOC(fecha)");
    std::vector<std::string> hits;
    t->scan([&](const RecordRef& r) {
        env.setRecord(r);
        if (cond.evaluateLogical(env)) hits.push_back(label.evaluate(env).str());
        return true;
    });
    EXPECT_EQ(hits, (std::vector<std::string>{"000001-31/03/2015", "000004-01/06/2014"}));

    EXPECT_TRUE(check("avaluo > XMINIMO", env).ok);
    CheckResult bad = check("avaluo > nocampo", env);
    ASSERT_FALSE(bad.ok);
    EXPECT_EQ(bad.error->code(), ExprErrorCode::UnknownName);
    EXPECT_THROW(Expression::compile("otra.avaluo").evaluate(env), ExprError);
}
