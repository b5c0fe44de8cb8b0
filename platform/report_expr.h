#pragma once
// The xBase expression language behind report layouts: field expressions, filters, orders and
// groups are compiled once and evaluated per row. Names resolve through the report's scope (the
// row's fields, then the program-wide values, then `_PAGENO`); the system's shared procedures
// are callable when a registry is given.

#include "platform/report_eval.h"
#include "xbase/expr/environment.h"

namespace platform {

class ExprReportEvaluator : public ReportEvaluator {
  public:
    explicit ExprReportEvaluator(const xbase::expr::ProcedureRegistry* procedures = nullptr,
                                 xbase::expr::Clock clock = {})
        : procedures_(procedures), clock_(std::move(clock)) {}
    std::unique_ptr<ReportExpression> compile(std::string_view text) const override;

  private:
    const xbase::expr::ProcedureRegistry* procedures_;
    xbase::expr::Clock clock_;
};

}  // namespace platform
