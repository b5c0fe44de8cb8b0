#include <gtest/gtest.h>

#include <cmath>

#include "xbase/expr/expression.h"
#include "xbase/expr/value_ops.h"

using namespace xbase;
using namespace xbase::expr;

namespace {

Date ymd(int y, int m, int d) {
    return Date::fromYmd(y, m, d);
}

// Liquidation-style variables, one registered procedure and a fixed clock.
struct Fixture {
    Variables vars;
    ProcedureRegistry procs;
    BasicEnvironment env{
        vars, &procs, [] {
            return ClockReading{Date::fromYmd(2026, 12, 27), ((13 * 60 + 5) * 60 + 9) * 1000};
        }};
    Fixture() {
        vars.set("XAVALUO", Value(1200000.0));
        vars.set("XCOD_ESTRAT", Value("01"));
        vars.set("XCERO", Value(0.0));
        vars.set("XFECHA", Value(ymd(2015, 3, 31)));
        procs.add("CEROS", Procedure{[](std::span<const Value> a, Environment&) {
                                         std::string s = strNumber(a[0].num(), int(a[1].num()));
                                         for (char& c : s)
                                             if (c == ' ') c = '0';
                                         return Value(s);
                                     },
                                     2, 2});
    }
};

struct Case {
    const char* text;
    Value expected;
};

}  // namespace

TEST(Expr, EvaluatesTheTableOfCases) {
    const Case cases[] = {
        // Arithmetic and precedence.
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"7/2", 3.5},
        {"2**3", 8},
        {"2^3^2", 64},
        {"-2**2", 4},
        {"- -3", 3},
        {"+4", 4},
        {".5+1.5", 2.0},
        {"10%3", 1},
        {"-7%3", 2},
        {"7%-3", -2},
        {"MOD(-7,3)", 2},
        {"MOD(7,-3)", -2},
        {"MOD(7.5,2)", 1.5},
        {"2+3*4^2/8-1", 7},
        // Logical operators: .NOT. above .AND. above .OR.
        {".T. .OR. .F. .AND. .F.", true},
        {"(.T. .OR. .F.) .AND. .F.", false},
        {".NOT. 1=2", true},
        {"!.F.", true},
        {".not. .t. .or. .y.", true},
        {".N.", false},
        {"1+2=3 .AND. 2*2=4", true},
        {"!1>2 .AND. 3>2", true},
        // Relational on numbers, dates, logicals.
        {"1<2", true},
        {"2<=2", true},
        {"3>2", true},
        {"3>=4", false},
        {"1#2", true},
        {"1!=1", false},
        {"1<>2", true},
        {"1==1", true},
        {".F.<.T.", true},
        // Strings under SET EXACT OFF, and == exact.
        {"'ABC'='AB'", true},
        {"'AB'='ABC'", false},
        {"'X'=''", true},
        {"''='X'", false},
        {"'AB'=='AB'", true},
        {"'AB '=='AB'", false},
        {"'AB'=='ABC'", false},
        {"'AB '='AB'", true},
        {"'AB'='AB '", false},
        {"'ABC'<>'AB'", false},
        {"'ABC'#'ABD'", true},
        {"'ABC'>'AB'", false},
        {"'ABC'>='AB'", true},
        {"'AB'<'ABC'", true},
        {"'B'>'A'", true},
        {"'a'>'Z'", true},
        // Windows-1252 order, not UTF-8 order: € is byte 0x80, É 0xC9, ñ 0xF1.
        {"'€'<'É'", true},
        {"'É'>'Z'", true},
        {"'ñ'>'n'", true},
        {"'Œ'<'ª'", true},
        // Concatenation and substring.
        {"'AB'+'CD'", "ABCD"},
        {"'AB  '-'CD'", "ABCD  "},
        {"[hola]+\"!\"", "hola!"},
        {"'BC' $ 'ABCD'", true},
        {"'X' $ 'ABCD'", false},
        {"'' $ 'ABC'", false},
        {"'ñ' $ 'Peña'", true},
        // Dates.
        {"{^2015-03-31}+1", ymd(2015, 4, 1)},
        {"1+{^2015-03-31}", ymd(2015, 4, 1)},
        {"{^2015-03-01}-1", ymd(2015, 2, 28)},
        {"{^2015-04-01}-{^2015-03-01}", 31},
        {"DTOC({^2015-03-31}+1)", "01/04/2015"},
        {"{01/04/2015}", ymd(2015, 4, 1)},
        {"{^2015/04/01}", ymd(2015, 4, 1)},
        {"{}", Date{}},
        {"{  /  /    }", Date{}},
        {"DTOC({})", "  /  /    "},
        {"{^2015-03-31}<{^2015-04-01}", true},
        {"CTOD('01/04/2015')", ymd(2015, 4, 1)},
        {"CTOD('31/02/2015')", Date{}},
        {"CTOD('')", Date{}},
        {"DTOS({^2015-04-01})", "20150401"},
        {"DTOS({})", "        "},
        {"DTOC({^2015-04-01},1)", "20150401"},
        {"DAY(XFECHA)", 31},
        {"MONTH(XFECHA)", 3},
        {"YEAR(XFECHA)", 2015},
        {"DOW({^2015-03-29})", 1},
        {"DOW({^2015-04-04})", 7},
        {"GOMONTH({^2015-01-31},1)", ymd(2015, 2, 28)},
        {"GOMONTH({^2015-03-31},-13)", ymd(2014, 2, 28)},
        {"GOMONTH({^2016-01-31},1)", ymd(2016, 2, 29)},
        {"DATE()", ymd(2026, 12, 27)},
        {"DATE(2015,4,1)", ymd(2015, 4, 1)},
        {"TIME()", "13:05:09"},
        {"XFECHA - {^2015-01-01}", 89},
        // IIF evaluates only the chosen branch.
        {"IIF(1>2,'a','b')", "b"},
        {"IIF(.T.,1,1/0)", 1},
        {"IIF(.F.,1/0,2)", 2},
        {"IIF(.NULL.,1,2)", 2},
        // BETWEEN, INLIST, MAX, MIN.
        {"BETWEEN(5,1,10)", true},
        {"BETWEEN(11,1,10)", false},
        {"BETWEEN('B','A','C')", true},
        {"BETWEEN(XFECHA,{^2015-01-01},{^2015-12-31})", true},
        {"INLIST(2,1,2,3)", true},
        {"INLIST('b','a','c')", false},
        {"INLIST('ABC','X','AB')", true},
        {"MAX(1,5,3)", 5},
        {"MIN('b','a')", "a"},
        {"MAX({^2015-01-01},{^2014-01-01})", ymd(2015, 1, 1)},
        {"MIN(3,-1)", -1},
        // ROUND half away from zero on the 15-digit decimal form, d = -3 … 2.
        {"ROUND(2.675,2)", 2.68},
        {"ROUND(0.285*100,0)", 29},
        {"ROUND(2.5,0)", 3},
        {"ROUND(-2.5,0)", -3},
        {"ROUND(1500,-3)", 2000},
        {"ROUND(1499,-3)", 1000},
        {"ROUND(-1500,-3)", -2000},
        {"ROUND(499,-3)", 0},
        {"ROUND(1234.5678,-2)", 1200},
        {"ROUND(1250,-2)", 1300},
        {"ROUND(1234.5678,-1)", 1230},
        {"ROUND(1234.5678,1)", 1234.6},
        {"ROUND(1.005,2)", 1.01},
        {"ROUND(-1234.565,2)", -1234.57},
        {"ROUND(0.045,2)", 0.05},
        {"ROUND(12345678*0.004,-2)", 49400},
        {"ROUND(0,2)", 0},
        // Other numeric functions.
        {"INT(-2.7)", -2},
        {"INT(2.7)", 2},
        {"CEILING(2.1)", 3},
        {"FLOOR(-2.1)", -3},
        {"ABS(-3)", 3},
        // STR, VAL, TRANSFORM.
        {"STR(123)", "       123"},
        {"STR(2.5)", "         3"},
        {"STR(-2.5)", "        -3"},
        {"STR(3.14159,6,2)", "  3.14"},
        {"STR(1234.567,6,2)", "1234.6"},
        {"STR(123456,5)", "*****"},
        {"STR(2.675,5,2)", " 2.68"},
        {"STR(0,3)", "  0"},
        {"STR(-0.4)", "         0"},
        {"VAL('  12.5abc')", 12.5},
        {"VAL('abc')", 0},
        {"VAL('-3')", -3},
        {"VAL('.5')", 0.5},
        {"VAL('1,234')", 1},
        {"VAL('')", 0},
        {"TRANSFORM(1234567.891,'999,999,999.99')", "  1,234,567.89"},
        {"TRANSFORM(1234.5,'999,999.99')", "  1,234.50"},
        {"TRANSFORM(-1234.5,'999,999.99')", " -1,234.50"},
        {"TRANSFORM(12,'999,999.99')", "     12.00"},
        {"TRANSFORM(1234567,'999,999')", "*******"},
        {"TRANSFORM(0,'@Z 999,999')", "       "},
        {"TRANSFORM(5,'@L 999')", "005"},
        {"TRANSFORM(12.5)", "12.5"},
        {"TRANSFORM(1234.5,'@B 999,999.99')", "1,234.50  "},
        {"TRANSFORM(-5,'@( 999')", "(5)"},
        {"TRANSFORM('12345678','@R 99.999.999')", "12.345.678"},
        {"TRANSFORM('12345','@R 999.99.99.9999')", "123.45"},
        {"TRANSFORM('abc','@!')", "ABC"},
        {"TRANSFORM('peña','!!!!')", "PEÑA"},
        {"TRANSFORM({^2015-04-01})", "01/04/2015"},
        {"TRANSFORM(.T.)", ".T."},
        // Padding and trimming.
        {"PADL('ab',5)", "   ab"},
        {"PADR('ab',5,'*')", "ab***"},
        {"PADC('ab',6)", "  ab  "},
        {"PADL('abcdef',3)", "abc"},
        {"PADL(5,3)", "  5"},
        {"PADL('ñ',3,'·')", "··ñ"},
        {"ALLTRIM('  a b  ')", "a b"},
        {"LTRIM('  a ')", "a "},
        {"RTRIM('  a ')", "  a"},
        {"TRIM('a  ')", "a"},
        // Characters, not bytes.
        {"UPPER('peña')", "PEÑA"},
        {"LOWER('ÁRBOL')", "árbol"},
        {"LEFT('ñandú',2)", "ña"},
        {"RIGHT('ñandú',2)", "dú"},
        {"SUBSTR('ñandú',2,3)", "and"},
        {"SUBSTR('ñandú',4)", "dú"},
        {"SUBSTR('abc',5)", ""},
        {"LEN('ñandú')", 5},
        {"LEN('')", 0},
        {"AT('b','abcb')", 2},
        {"AT('b','abcb',2)", 4},
        {"RAT('b','abcb')", 4},
        {"AT('x','abc')", 0},
        {"AT('dú','ñandú')", 4},
        {"SPACE(3)", "   "},
        {"REPLICATE('ab',3)", "ababab"},
        {"CHR(65)", "A"},
        {"CHR(241)", "ñ"},
        {"CHR(128)", "€"},
        {"ASC('ñ')", 241},
        {"ASC('€')", 128},
        {"STRTRAN('a-b-c','-','+')", "a+b+c"},
        {"STRTRAN('a-b-c','-')", "abc"},
        {"STRTRAN('a-b-c','-','+',2)", "a-b+c"},
        {"OCCURS('a','banana')", 3},
        // EMPTY of each type, TYPE.
        {"EMPTY('  ')", true},
        {"EMPTY(0)", true},
        {"EMPTY(.F.)", true},
        {"EMPTY({})", true},
        {"EMPTY('a')", false},
        {"EMPTY(XFECHA)", false},
        {"EMPTY(.NULL.)", false},
        {"TYPE('1+1')", "N"},
        {"TYPE('XAVALUO')", "N"},
        {"TYPE('XCOD_ESTRAT')", "C"},
        {"TYPE('NOPE')", "U"},
        {"TYPE('(1')", "U"},
        {"TYPE('XFECHA')", "D"},
        // Variables, names case-insensitive, m. and m->.
        {"XAVALUO*0.008", 9600},
        {"XCOD_ESTRAT='01' .AND. XAVALUO>1000000", true},
        {"xavaluo", 1200000},
        {"m.XAVALUO", 1200000},
        {"M->xAvAlUo", 1200000},
        // Abbreviated function names, registered procedures.
        {"SUBS('abcdef',2,2)", "bc"},
        {"ALLT(' x ')", "x"},
        {"TRAN(5,'99')", " 5"},
        {"CEROS(7,3)", "007"},
        {"ceros(XAVALUO/100000,2)", "12"},
        // .NULL. propagates.
        {".NULL.+1", Value()},
        {".NULL.+.NULL.", Value()},
        {".NULL.=1", Value()},
        {".F. .AND. .NULL.", false},
        {".T. .OR. .NULL.", true},
        {".T. .AND. .NULL.", Value()},
        {"UPPER(.NULL.)", Value()},
    };
    Fixture f;
    for (const Case& c : cases) {
        try {
            Value got = Expression::compile(c.text).evaluate(f.env);
            if (got.isNumeric() && c.expected.isNumeric())
                EXPECT_DOUBLE_EQ(got.num(), c.expected.num()) << c.text;
            else
                EXPECT_EQ(got, c.expected) << c.text << " gave " << displayText(got);
        } catch (const ExprError& e) {
            ADD_FAILURE() << c.text << " threw " << e.what();
        }
    }
}

TEST(Expr, ReportsEachKindOfError) {
    const struct {
        const char* text;
        ExprErrorCode code;
    } cases[] = {
        {"(1+2", ExprErrorCode::Syntax},
        {"1+2)", ExprErrorCode::Syntax},
        {"((1)", ExprErrorCode::Syntax},
        {"ROUND(1,2", ExprErrorCode::Syntax},
        {"1 +", ExprErrorCode::Syntax},
        {"'abc", ExprErrorCode::Syntax},
        {"1 2", ExprErrorCode::Syntax},
        {"", ExprErrorCode::Syntax},
        {"@", ExprErrorCode::Syntax},
        {"{^2015-02-30}", ExprErrorCode::Syntax},
        {"12abc", ExprErrorCode::Syntax},
        {"NOPE+1", ExprErrorCode::UnknownName},
        {"XAVALUO + NOPE", ExprErrorCode::UnknownName},
        {"OTRA.CAMPO", ExprErrorCode::UnknownName},
        {"FOO(1)", ExprErrorCode::UnknownFunction},
        {"1+'a'", ExprErrorCode::TypeMismatch},
        {"'a'*2", ExprErrorCode::TypeMismatch},
        {"UPPER(1)", ExprErrorCode::TypeMismatch},
        {".T. .AND. 1", ExprErrorCode::TypeMismatch},
        {".NOT. 'x'", ExprErrorCode::TypeMismatch},
        {"-'x'", ExprErrorCode::TypeMismatch},
        {"{^2015-01-01}+{^2015-01-01}", ExprErrorCode::TypeMismatch},
        {"'a' $ 1", ExprErrorCode::TypeMismatch},
        {"XCOD_ESTRAT > 1", ExprErrorCode::TypeMismatch},
        {"MAX(1,'a')", ExprErrorCode::TypeMismatch},
        {"IIF(1,2,3)", ExprErrorCode::TypeMismatch},
        {"1/0", ExprErrorCode::DivisionByZero},
        {"XAVALUO/XCERO", ExprErrorCode::DivisionByZero},
        {"MOD(1,0)", ExprErrorCode::DivisionByZero},
        {"5%0", ExprErrorCode::DivisionByZero},
        {"SPACE(-1)", ExprErrorCode::InvalidArgument},
        {"CHR(300)", ExprErrorCode::InvalidArgument},
        {"ROUND(1)", ExprErrorCode::ArgumentCount},
        {"CEROS(1)", ExprErrorCode::ArgumentCount},
        {"&x", ExprErrorCode::NotAllowed},
    };
    Fixture f;
    for (const auto& c : cases) {
        try {
            Value v = Expression::compile(c.text).evaluate(f.env);
            ADD_FAILURE() << c.text << " gave " << displayText(v);
        } catch (const ExprError& e) {
            EXPECT_EQ(e.code(), c.code) << c.text << ": " << e.what();
        }
    }
}

TEST(Expr, RefusesTreesTooDeepToEvaluateSafely) {
    Fixture f;
    std::string sum = "1";
    for (int k = 0; k < 100; ++k) sum += "+1";
    EXPECT_EQ(Expression::compile(sum).evaluate(f.env), Value(101.0));
    for (int k = 0; k < 1000; ++k) sum += "+1";
    std::string nested = std::string(100000, '(') + "1" + std::string(100000, ')');
    std::string negated(100000, '-');
    negated += "1";
    for (const std::string& text : {sum, nested, negated}) {
        try {
            Expression::compile(text);
            ADD_FAILURE() << "accepted " << text.size() << " characters";
        } catch (const ExprError& e) {
            EXPECT_EQ(e.code(), ExprErrorCode::Syntax);
        }
    }
}

TEST(Expr, CompiledOnceSeesLaterValuesAndReleasedNames) {
    Fixture f;
    Expression total = Expression::compile("IMPRE + XAVALUO*0.001");
    try {
        total.evaluate(f.env);
        ADD_FAILURE() << "IMPRE is not defined yet";
    } catch (const ExprError& e) {
        EXPECT_EQ(e.code(), ExprErrorCode::UnknownName);
    }
    f.vars.set("impre", Value(100.0));
    EXPECT_DOUBLE_EQ(total.evaluateNumber(f.env), 1300);
    f.vars.set("XAVALUO", Value(2000.0));
    EXPECT_DOUBLE_EQ(total.evaluateNumber(f.env), 102);
    f.vars.release("IMPRE");
    EXPECT_THROW(total.evaluate(f.env), ExprError);

    Expression cond = Expression::compile("XAVALUO > 1000");
    EXPECT_TRUE(cond.evaluateLogical(f.env));
    EXPECT_THROW(Expression::compile("XAVALUO").evaluateLogical(f.env), ExprError);
    EXPECT_FALSE(Expression::compile(".NULL.").evaluateLogical(f.env));
}

TEST(Expr, CheckModeTellsFaultsFromFalseOrZero) {
    Fixture f;
    struct {
        const char* text;
        bool ok;
        bool evaluated;
        ExprErrorCode code;  // when !ok or !evaluated
    } cases[] = {
        {"XAVALUO > 1000000", true, true, {}},
        {"XAVALUO > 99999999", true, true, {}},  // false is a result, not a fault
        {"XAVALUO * 0", true, true, {}},
        {"XAVALUO / XCERO > 1", true, false, ExprErrorCode::DivisionByZero},
        // The unknown name behind the run-time fault is still found.
        {"XAVALUO / XCERO > 1 .AND. NOPE", false, false, ExprErrorCode::UnknownName},
        {"IIF(XAVALUO > 0, 1, NOPE)", false, false, ExprErrorCode::UnknownName},
        {"(XAVALUO > 1", false, false, ExprErrorCode::Syntax},
        {"XAVALUO + XCOD_ESTRAT > 1", false, false, ExprErrorCode::TypeMismatch},
        // A type fault in the branch the sample data did not take.
        {"IIF(XAVALUO > 0, 1, UPPER(2))", false, false, ExprErrorCode::TypeMismatch},
        {"NOEXISTE(XAVALUO)", false, false, ExprErrorCode::UnknownFunction},
        {"CEROS(XAVALUO, 12) = '000001200000'", true, true, {}},
    };
    for (const auto& c : cases) {
        CheckResult r = check(c.text, f.env);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_EQ(r.evaluated, c.evaluated) << c.text;
        if (!c.ok || !c.evaluated) {
            ASSERT_TRUE(r.error.has_value()) << c.text;
            EXPECT_EQ(r.error->code(), c.code) << c.text << ": " << r.error->what();
        }
    }
    EXPECT_EQ(check("XAVALUO > 99999999", f.env).value, Value(false));
    // A check does not leave reserved names behind as defined.
    EXPECT_FALSE(f.vars.defined("NOPE"));
}

TEST(Expr, RoundsOnTheDecimalForm) {
    // The doubles nearest these values lie just below the half.
    EXPECT_LT(static_cast<long double>(2.675), 2.675L);
    EXPECT_LT(0.285 * 100, 28.5);
    EXPECT_EQ(roundHalfAway(2.675, 2), 2.68);
    EXPECT_EQ(roundHalfAway(0.285 * 100, 0), 29);
    EXPECT_EQ(roundHalfAway(1e20, 2), 1e20);
    EXPECT_EQ(roundHalfAway(-0.0004, 3), 0);
    EXPECT_EQ(formatFixed(-0.0004, 3), "0.000");
    EXPECT_EQ(strNumber(1e9, 12, 2), "1000000000.0");
}
