// Hostile input to the expression and command languages: stored formulas and table contents come
// from a shared drive. Each case is a minimal input that once crashed, hung, overflowed or wrote
// the wrong row; it must now give its value or a clean error, and the same again when evaluated
// a second time.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "context_fixture.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/expr/command.h"
#include "xbase/expr/context_host.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/value_ops.h"

using namespace xbase;
using namespace xbase::expr;
using xbase::testing::makeTable;
using xbase::testing::TempFolder;

namespace {

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

struct ExprCase {
    std::string text;
    std::optional<ExprErrorCode> error;  // the error expected, or
    Value value;                         // the value expected
};

const std::vector<ExprCase>& exprCases() {
    using C = ExprErrorCode;
    static const std::vector<ExprCase> cases = {
        // A call of an abbreviated name with a wrong argument count stays unbound.
        {"SUBS(\"abc\")", C::ArgumentCount, {}},
        {"SUBS()", C::ArgumentCount, {}},
        {"RIGH(\"x\")", C::ArgumentCount, {}},
        {"ALLT()", C::ArgumentCount, {}},
        {"TRAN(1,2,3)", C::ArgumentCount, {}},
        {"SUBS('abc',2)", std::nullopt, Value("bc")},
        // A text that evaluates itself through TYPE() ends at the nesting limit, at once.
        {"TYPE(xself)", C::Nesting, {}},
        {"TYPE(xtwice)", C::Nesting, {}},
        {"TYPE('TYPE(\"1\")')", std::nullopt, Value("C")},
        // Prefix operators count towards the height limit, before they deepen the parser.
        {repeated("!", 80000) + ".T.", C::Syntax, {}},
        {repeated(".NOT. ", 80000) + ".T.", C::Syntax, {}},
        {repeated("!", 499) + ".T.", std::nullopt, Value(false)},
        {repeated("-", 499) + "1", std::nullopt, Value(-1.0)},
        // STR() gives up at most the decimals it can show.
        {"STR(5,10,1e9)", std::nullopt, Value("5.00000000")},
        {"STR(5,10,20)", std::nullopt, Value("5.00000000")},
        // ROUND() with more decimals than a double has does no work per decimal.
        {"ROUND(1.25,1e9)", std::nullopt, Value(1.25)},
        {"ROUND(1.25,-1e9)", std::nullopt, Value(0.0)},
        {"ROUND(1.25,1)", std::nullopt, Value(1.3)},
        // Text sizes are capped before any work.
        {"LEN(PADL(\"x\",1e9))", C::InvalidArgument, {}},
        {"LEN(PADR(\"x\",1e9))", C::InvalidArgument, {}},
        {"LEN(PADC(\"x\",1e9,\"ñ\"))", C::InvalidArgument, {}},
        {"PADL(\"x\",3,\"*\")", std::nullopt, Value("**x")},
        {"REPLICATE(\"\", 1e9)", std::nullopt, Value("")},
        {"REPLICATE(\"ab\", 1e9)", C::InvalidArgument, {}},
        // Dates stay in the calendar.
        {"DTOS({^2015-03-31}+1e10)", C::InvalidArgument, {}},
        {"YEAR({^2015-03-31}+1e9)", C::InvalidArgument, {}},
        {"{^2015-03-31}-1e300", C::InvalidArgument, {}},
        {"1e10+{^2015-03-31}", C::InvalidArgument, {}},
        {"DTOS({^9999-12-31}+1)", C::InvalidArgument, {}},
        {"DTOS({^0001-01-01}-1)", C::InvalidArgument, {}},
        {"DTOS({^9999-12-30}+1)", std::nullopt, Value("99991231")},
        {"{^2015-03-31 10:00}+1e300", C::InvalidArgument, {}},
        {"DTOS({^2015-03-31 23:59:59}+1)", std::nullopt, Value("20150401")},
        // Infinity and NaN are a numeric overflow wherever they would appear.
        {"ROUND(1,1e400-1e400)", C::InvalidArgument, {}},
        {"TRANSFORM(1e400,\"999.99\")", C::InvalidArgument, {}},
        {"1e308*10", C::InvalidArgument, {}},
        {"-1e308-1e308", C::InvalidArgument, {}},
        {"VAL(\"1e400\")", C::InvalidArgument, {}},
        {"ROUND(1.7976931348623157e308,-308)", C::InvalidArgument, {}},
        {"xinfinito + 1", C::InvalidArgument, {}},
        {"INFINITO()", C::InvalidArgument, {}},
        {"TRANSFORM(1e300 / 1e-10, \"999.99\")", C::InvalidArgument, {}},
    };
    return cases;
}

}  // namespace

TEST(ExprHostile, EachReproducerGivesItsValueOrACleanErrorTwice) {
    Variables vars;
    ProcedureRegistry procs;
    procs.add("INFINITO", Procedure{[](std::span<const Value>, Environment&) {
                                        return Value(std::numeric_limits<double>::infinity());
                                    },
                                    0, 0});
    BasicEnvironment env(vars, &procs);
    vars.set("XSELF", Value("TYPE(xself)"));
    vars.set("XTWICE", Value("TYPE(xtwice) + TYPE(xtwice)"));
    vars.set("XINFINITO", Value(std::numeric_limits<double>::infinity()));
    for (const ExprCase& c : exprCases()) {
        std::string shown = c.text.substr(0, 60);
        std::optional<Expression> x;
        try {
            x = Expression::compile(c.text);
        } catch (const ExprError& e) {
            EXPECT_EQ(std::optional(e.code()), c.error) << shown << ": " << e.what();
            continue;
        }
        for (int round = 1; round <= 2; ++round) {
            try {
                Value v = x->evaluate(env);
                EXPECT_FALSE(c.error) << shown << " gave " << displayText(v);
                EXPECT_EQ(v, c.value) << shown << " (evaluation " << round << ")";
            } catch (const ExprError& e) {
                EXPECT_EQ(std::optional(e.code()), c.error)
                    << shown << " (evaluation " << round << "): " << e.what();
            }
        }
    }
}

namespace {

// Two rows; the command reproducers run over the real table engine.
struct TwoRows {
    TempFolder dir;
    TableContext ctx{dir.path()};
    Variables vars;
    ContextEnvironment env{ctx, vars};
    ContextCommandHost host{env};
    CommandRunner run{host};
    TwoRows() {
        makeTable(dir.path(), "IPMAE.DBF",
                  {makeField("CODPRE", 'C', 6), makeField("AVALUO", 'N', 12, 2),
                   makeField("NOMBRE", 'C', 20)},
                  {{Value("000001"), Value(1500000.0), Value("peña")},
                   {Value("000002"), Value(800000.0), Value("ruiz")}});
        run.runLine("USE ipmae EXCLUSIVE");
    }
    std::string nombre(uint32_t recno) {
        return std::string(trimmed(ctx.current()->table().get(recno, 2).str()));
    }
    static std::string_view trimmed(std::string_view s) {
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

}  // namespace

TEST(ExprHostile, CommandCountsAndRecordNumbersAreCheckedNotWrapped) {
    const struct {
        const char* line;
        ExprErrorCode code;
    } cases[] = {
        {"SKIP 1e300", ExprErrorCode::InvalidArgument},
        {"SKIP -1e300", ExprErrorCode::InvalidArgument},
        {"REPLACE NEXT 1e300 nombre WITH \"cambiado\"", ExprErrorCode::InvalidArgument},
        {"REPLACE RECORD 4294967297 nombre WITH \"cambiado\"", ExprErrorCode::InvalidArgument},
        {"REPLACE nombre WITH \"cambiado\" RECORD 4294967297", ExprErrorCode::InvalidArgument},
        {"DELETE RECORD 4294967298", ExprErrorCode::InvalidArgument},
        {"GO 4294967297", ExprErrorCode::InvalidArgument},
        {"GO RECORD 1e300", ExprErrorCode::InvalidArgument},
        {"SKIP 1e400", ExprErrorCode::InvalidArgument},
    };
    TwoRows t;
    t.run.runLine("GO 2");
    for (const auto& c : cases) {
        try {
            t.run.runLine(c.line);
            ADD_FAILURE() << c.line << " ran";
        } catch (const ExprError& e) {
            EXPECT_EQ(e.code(), c.code) << c.line << ": " << e.what();
        }
        EXPECT_EQ(t.host.recno(), 2u) << c.line;
        EXPECT_EQ(t.nombre(1), "peña") << c.line;
        EXPECT_FALSE(t.ctx.current()->table().isDeleted(2)) << c.line;
    }
    // Work-area and order numbers too large for the context are the tables' errors.
    for (const char* line :
         {"SELECT 42949672967297", "USE ipmae IN 99999999999", "SET ORDER TO 99999999999"})
        EXPECT_THROW(t.run.runLine(line), Error) << line;
    EXPECT_EQ(t.host.recno(), 2u);
    // A record past the end of the table is refused by the table, as before.
    EXPECT_THROW(t.run.runLine("REPLACE RECORD 3 nombre WITH \"cambiado\""), std::exception);
    // Counts that fit still work: NEXT larger than the table runs to its end.
    t.run.runLine("GO TOP");
    t.run.runLine("REPLACE NEXT 1e15 nombre WITH UPPER(nombre)");
    EXPECT_EQ(t.nombre(1), "PEÑA");
    EXPECT_EQ(t.nombre(2), "RUIZ");
    t.run.runLine("GO TOP");
    t.run.runLine("SKIP 1e15");
    EXPECT_TRUE(t.host.eof());
}

TEST(ExprHostile, TableContentsCannotRecurseOrHangTheLanguages) {
    TwoRows t;
    // A field that holds a call of TYPE() on itself.
    t.run.runLine("REPLACE ALL nombre WITH \"TYPE(NOMBRE)\"");
    t.run.runLine("GO TOP");
    try {
        t.run.runLine("x = TYPE(nombre)");
        ADD_FAILURE() << "a field evaluating itself gave " << displayText(*t.vars.get("X"));
    } catch (const ExprError& e) {
        EXPECT_EQ(e.code(), ExprErrorCode::Nesting) << e.what();
    }
    // A key that names nothing defined is refused before an index file is made for it.
    EXPECT_THROW(t.run.runLine("INDEX ON s TAG m"), ExprError);
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "IPMAE.CDX"));
    // An index key that asks STR() for a billion decimals is built at once; "1500000.0000"
    // sorts before "800000.00000".
    t.run.runLine("INDEX ON STR(avaluo,12,1e9) TAG x");
    t.run.runLine("GO TOP");
    t.run.runLine("xclave = STR(avaluo,12,1e9)");
    EXPECT_EQ(*t.vars.get("XCLAVE"), Value("1500000.0000"));
}
