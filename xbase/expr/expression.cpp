#include "xbase/expr/expression.h"

#include "xbase/expr/ast.h"

namespace xbase::expr {

struct Expression::Impl {
    std::string text;
    NodePtr root;
    const Environment* boundTo = nullptr;
    uint64_t epoch = 0;
};

namespace {

// The heights of the expressions being bound or evaluated on this thread, one inside another
// (TYPE() and the system's procedures evaluate texts of their own, which may come from the
// tables): their sum bounds the stack that evaluation takes, as the height limit bounds it for
// one expression. Kept per thread because it measures the thread's own stack.
thread_local int tNestedHeight = 0;

class NestingGuard {
  public:
    explicit NestingGuard(const Node& root) : height_(root.height()) {
        if (tNestedHeight + height_ > kMaxHeight)
            fail(ExprErrorCode::Nesting,
                 "La expresión está demasiado anidada: un texto evaluado dentro de otro", 0);
        tNestedHeight += height_;
    }
    ~NestingGuard() { tNestedHeight -= height_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

  private:
    int height_;
};

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression Expression::compile(std::string_view text) {
    Expression e;
    e.d_ = std::make_unique<Impl>();
    e.d_->text = std::string(text);
    e.d_->root = parseExpression(text);
    return e;
}

const std::string& Expression::text() const {
    static const std::string kEmpty;
    return d_ ? d_->text : kEmpty;
}

bool Expression::valid() const {
    return d_ && d_->root;
}

void Expression::bind(Environment& env) {
    if (!valid()) fail(ExprErrorCode::Syntax, "Error de sintaxis: expresión vacía", 0);
    d_->boundTo = nullptr;
    NestingGuard nesting(*d_->root);
    Binder b{env, false};
    d_->root->bind(b);
    d_->boundTo = &env;
    d_->epoch = env.bindingEpoch();
}

Value Expression::evaluate(Environment& env) {
    if (!valid() || d_->boundTo != &env || d_->epoch != env.bindingEpoch()) bind(env);
    NestingGuard nesting(*d_->root);
    Eval e{env};
    return toValue(d_->root->eval(e));
}

bool Expression::evaluateLogical(Environment& env) {
    if (!valid() || d_->boundTo != &env || d_->epoch != env.bindingEpoch()) bind(env);
    NestingGuard nesting(*d_->root);
    Eval e{env};
    Cell c = d_->root->eval(e);
    if (c.type == ValueType::Logical) return c.b;
    if (c.type == ValueType::Null) return false;
    fail(ExprErrorCode::TypeMismatch,
         "Tipos de datos incompatibles: la condición da un valor " + typeName(c.type) +
             ", no lógico",
         0);
}

double Expression::evaluateNumber(Environment& env) {
    if (!valid() || d_->boundTo != &env || d_->epoch != env.bindingEpoch()) bind(env);
    NestingGuard nesting(*d_->root);
    Eval e{env};
    Cell c = d_->root->eval(e);
    if (c.type != ValueType::Numeric)
        fail(ExprErrorCode::TypeMismatch,
             "Tipos de datos incompatibles: la expresión da un valor " + typeName(c.type) +
                 ", no numérico",
             0);
    return c.n;
}

CheckResult check(std::string_view text, Environment& env) {
    CheckResult r;
    try {
        Expression x = Expression::compile(text);
        Binder b{env, true};
        {
            NestingGuard nesting(*x.d_->root);
            x.d_->root->bind(b);
        }
        x.d_->boundTo = &env;
        x.d_->epoch = env.bindingEpoch();
        r.ok = true;
        r.value = x.evaluate(env);
        r.evaluated = true;
    } catch (const ExprError& e) {
        r.ok = r.ok && !e.isStatic();
        r.error = e;
    }
    return r;
}

Value evaluateText(std::string_view text, Environment& env) {
    return Expression::compile(text).evaluate(env);
}

}  // namespace xbase::expr
