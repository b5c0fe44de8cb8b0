#pragma once
// A compiled expression of the xBase dialect: parsed once, bound to an environment on its first
// evaluation (names to slots, calls to functions and registered procedures), then evaluated as
// often as needed. Evaluation has no side effects beyond what a registered procedure does.
//
//   Expression cond = Expression::compile("XCOD_ESTRAT='01' .AND. XAVALUO>1000000");
//   bool applies = cond.evaluateLogical(env);
//
// Errors are ExprError with a code (syntax, unknown name, unknown function, type mismatch,
// division by zero …). One compiled expression is evaluated by one thread at a time.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/expr/environment.h"
#include "xbase/expr/error.h"
#include "xbase/value.h"

namespace xbase::expr {

// What the check mode found. `ok` false: the text has a syntax error, names something not
// defined, calls an unknown function, or mixes types (the "Error de sintaxis" case). `ok` true
// with `evaluated` false: the text is sound but the sample values hit a run-time fault such as a
// division by zero.
struct CheckResult {
    bool ok = false;
    bool evaluated = false;
    Value value;                     // the sample result when evaluated
    std::optional<ExprError> error;  // the fault found (static or run-time)
};

class Expression;
CheckResult check(std::string_view text, Environment& env);

class Expression {
  public:
    Expression();
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    // Parses the text; a syntax error (or a macro) throws here.
    static Expression compile(std::string_view text);

    const std::string& text() const;
    bool valid() const;  // false for a default-constructed expression

    // Binds now. Happens by itself on the first evaluation against an environment and again when
    // the environment or its binding epoch changes. Throws UnknownFunction, ArgumentCount, and
    // UnknownName for a field of an alias that has no such field.
    void bind(Environment& env);

    Value evaluate(Environment& env);
    // A condition: .NULL. counts as false; any other non-logical result is a type mismatch.
    bool evaluateLogical(Environment& env);
    // A number: any other result is a type mismatch.
    double evaluateNumber(Environment& env);

  private:
    friend CheckResult check(std::string_view text, Environment& env);
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Compiles, binds strictly (every name defined now, operand types that can agree) and evaluates
// once with the environment's current values, tolerating run-time faults.
CheckResult check(std::string_view text, Environment& env);

// Compiles and evaluates once; for one-off texts (TYPE(), command lines).
Value evaluateText(std::string_view text, Environment& env);

}  // namespace xbase::expr
