// Fuzz target: the expression compiler and evaluator. The input's first line is an expression;
// each further line is the text of a variable (XA, XB, XC), so that texts that evaluate texts
// (TYPE(), a procedure such as EVALUA) are reached as a stored formula would reach them. Every
// compiled expression is evaluated twice, then checked. Only ExprError may come out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/value_ops.h"

using namespace xbase;
using namespace xbase::expr;

namespace {

void evaluateTwice(std::string_view text, Environment& env) {
    Expression x;
    try {
        x = Expression::compile(text);
    } catch (const ExprError&) {
        return;
    }
    for (int round = 0; round < 2; ++round) {
        try {
            fuzz::checkValue(x.evaluate(env));
        } catch (const ExprError&) {
        }
    }
    try {
        (void)x.evaluateLogical(env);
    } catch (const ExprError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    size_t eol = in.find('\n');
    std::string_view text = in.substr(0, eol);

    Variables vars;
    vars.set("XAVALUO", Value(1200000.5));
    vars.set("XCOD_ESTRAT", Value("01"));
    vars.set("XCERO", Value(0.0));
    vars.set("XFECHA", Value(Date::fromYmd(2015, 3, 31)));
    vars.set("XHORA", Value(DateTime{Date::fromYmd(2015, 3, 31).jdn, 3600000}));
    vars.set("XSI", Value(true));
    vars.set("XNULO", Value());
    const char* names[] = {"XA", "XB", "XC"};
    for (const char* name : names) {
        if (eol == std::string_view::npos) break;
        std::string_view rest = in.substr(eol + 1);
        size_t next = rest.find('\n');
        vars.set(name, Value(rest.substr(0, next)));
        eol = next == std::string_view::npos ? next : eol + 1 + next;
    }

    ProcedureRegistry procs;
    // A procedure of the system that evaluates a stored text, as the shared procedures do.
    procs.add("EVALUA", Procedure{[](std::span<const Value> a, Environment& env) {
                                      if (!a[0].isCharacter())
                                          throw ExprError(ExprErrorCode::TypeMismatch, "texto");
                                      return evaluateText(a[0].str(), env);
                                  },
                                  1, 1});
    procs.add("CEROS", Procedure{[](std::span<const Value> a, Environment&) {
                                     if (!a[0].isNumeric() || !a[1].isNumeric())
                                         throw ExprError(ExprErrorCode::TypeMismatch, "número");
                                     double n = a[1].num();
                                     int len = n > 64 ? 64 : n < 0 ? 0 : static_cast<int>(n);
                                     std::string s = strNumber(a[0].num(), len);
                                     for (char& c : s)
                                         if (c == ' ') c = '0';
                                     return Value(s);
                                 },
                                 2, 2});
    BasicEnvironment env(vars, &procs, [] {
        return ClockReading{Date::fromYmd(2026, 12, 27), ((13 * 60 + 5) * 60 + 9) * 1000};
    });

    evaluateTwice(text, env);
    CheckResult r = check(text, env);
    if (r.evaluated) fuzz::checkValue(r.value);
    return 0;
}
