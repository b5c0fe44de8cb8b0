#pragma once
// The expression and command languages over a table context: fields of the current rows by alias
// (a bare name reads the current work area), then the variables; and the commands acting on the
// context's work areas, with tables named inside the context's data folder.

#include <cstdint>
#include <string>
#include <vector>

#include "xbase/context.h"
#include "xbase/expr/command.h"
#include "xbase/expr/environment.h"

namespace xbase::expr {

class ContextEnvironment : public BasicEnvironment {
  public:
    ContextEnvironment(TableContext& context, Variables& vars,
                       const ProcedureRegistry* procs = nullptr, Clock clock = {})
        : BasicEnvironment(vars, procs, std::move(clock)), context_(context) {}

    TableContext& context() { return context_; }

    // Bound expressions bind again after a table was opened, closed or selected. Changes made
    // through ContextCommandHost are seen by themselves; code that opens or closes tables of the
    // context directly, keeping the same current area, calls tablesChanged().
    uint64_t bindingEpoch() const override;
    void tablesChanged() { ++epoch_; }

  protected:
    std::optional<int> resolveField(std::string_view alias, std::string_view name) override;
    const Value* fieldValue(int slot) override;

  private:
    struct FieldSlot {
        int area;
        const WorkArea* workArea;
        int field;
        Value value;
    };
    TableContext& context_;
    std::vector<FieldSlot> slots_;
    uint64_t epoch_ = 0;
};

class ContextCommandHost : public CommandHost {
  public:
    explicit ContextCommandHost(ContextEnvironment& env) : env_(env), context_(env.context()) {}

    Environment& environment() override { return env_; }
    Variables& variables() override { return env_.variables(); }

    void use(const UseRequest& request) override;
    void closeCurrent() override;
    void closeAll() override;
    void select(const std::string& aliasOrArea) override;

    void goTop() override { area().goTop(); }
    void goBottom() override { area().goBottom(); }
    void goTo(uint32_t recno) override { area().go(recno); }
    void skip(int64_t n) override { area().skip(n); }
    bool eof() override { return area().eof(); }
    uint32_t recno() override;

    void replace(const std::string& field, const Value& v) override;
    void setDeleted(bool deleted) override;
    void appendBlank() override { area().appendBlank(); }

    void pack() override;
    void zap() override;
    void index(const std::string& keyExpression, const std::string& tag) override;
    void reindex() override;
    void setOrder(const std::string& tag) override;
    void setDeletedHidden(bool hidden) override { context_.setDeletedHidden(hidden); }

  private:
    WorkArea& area();  // the current one; none open throws Error(NotFound)
    int areaNumber(const std::string& aliasOrArea);

    ContextEnvironment& env_;
    TableContext& context_;
};

}  // namespace xbase::expr
