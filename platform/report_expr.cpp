#include "platform/report_expr.h"

#include <deque>
#include <map>

#include "xbase/expr/expression.h"

namespace platform {

namespace {

namespace ex = xbase::expr;

// Each distinct name an expression uses gets a slot; its value is asked of the report's scope
// on every read, so the same compiled expression follows the rows as they come.
class ScopeEnvironment : public ex::Environment {
  public:
    ScopeEnvironment(const ex::ProcedureRegistry* procs, ex::Clock clock)
        : procs_(procs), clock_(std::move(clock)) {}
    const ReportNames* names = nullptr;

    std::optional<int> resolve(const ex::NameRef& ref) override {
        std::string full = ref.alias.empty() || xbase::expr::nameKey(ref.alias) == "M"
                               ? std::string(ref.name)
                               : std::string(ref.alias) + "." + std::string(ref.name);
        const std::string key = ex::nameKey(full);
        if (auto it = slots_.find(key); it != slots_.end()) return it->second;
        const int slot = int(names_.size());
        names_.push_back(std::move(full));
        slots_.emplace(key, slot);
        return slot;
    }
    const xbase::Value* value(int slot) override {
        if (!names || slot < 0 || slot >= int(names_.size())) return nullptr;
        auto v = names->value(names_[slot]);
        if (!v) return nullptr;
        current_ = std::move(*v);
        return &current_;
    }
    const ex::Procedure* procedure(std::string_view name) const override {
        return procs_ ? procs_->find(name) : nullptr;
    }
    ex::ClockReading now() const override { return clock_ ? clock_() : ex::systemClock(); }

  private:
    const ex::ProcedureRegistry* procs_;
    ex::Clock clock_;
    std::deque<std::string> names_;
    std::map<std::string, int> slots_;
    xbase::Value current_;
};

class CompiledExpression : public ReportExpression {
  public:
    CompiledExpression(ex::Expression e, const ex::ProcedureRegistry* procs, ex::Clock clock)
        : expr_(std::move(e)), env_(procs, std::move(clock)) {}
    xbase::Value evaluate(const ReportNames& names) const override {
        env_.names = &names;
        try {
            return expr_.evaluate(env_);
        } catch (const ex::ExprError& e) {
            throw ReportError(expr_.text() + ": " + e.what());
        }
    }

  private:
    mutable ex::Expression expr_;
    mutable ScopeEnvironment env_;
};

}  // namespace

std::unique_ptr<ReportExpression> ExprReportEvaluator::compile(std::string_view text) const {
    try {
        return std::make_unique<CompiledExpression>(ex::Expression::compile(text), procedures_,
                                                    clock_);
    } catch (const ex::ExprError& e) {
        throw ReportError(std::string(text) + ": " + e.what());
    }
}

}  // namespace platform
