#pragma once
// How a report layout evaluates its field expressions, filters, orders and groups. The layout
// compiles each text once and evaluates it per row against the names in scope: the current
// row's fields, the program-wide values the caller hands in, and the page number `_PAGENO`.
// The xBase expression language serves behind ReportEvaluator (platform/report_expr.h);
// SimpleEvaluator reads names and literals alone.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xbase/value.h"

namespace platform {

class ReportNames {
  public:
    virtual ~ReportNames() = default;
    // The value of a name ignoring case (`campo`, `alias.campo`, `alias->campo`, a program-wide
    // value), or nothing when it is not defined.
    virtual std::optional<xbase::Value> value(std::string_view name) const = 0;
};

class ReportExpression {
  public:
    virtual ~ReportExpression() = default;
    // Throws ReportError when a name is not defined.
    virtual xbase::Value evaluate(const ReportNames& names) const = 0;
};

class ReportEvaluator {
  public:
    virtual ~ReportEvaluator() = default;
    // Throws ReportError for a text that is not an expression.
    virtual std::unique_ptr<ReportExpression> compile(std::string_view text) const = 0;
};

class ReportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Names and literals: 12, 1.5, 'text', "text", [text], .T., .F., {^2026-03-31}, {}.
class SimpleEvaluator : public ReportEvaluator {
  public:
    std::unique_ptr<ReportExpression> compile(std::string_view text) const override;
};

}  // namespace platform
