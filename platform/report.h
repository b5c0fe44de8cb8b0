#pragma once
// A report layout run over rows: the pages are laid out once (bands placed, expressions
// evaluated, totals kept) and painted on demand to the preview, a printer or a PDF file.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/report_document.h"
#include "platform/report_eval.h"
#include "platform/report_layout.h"
#include "xbase/value.h"

namespace platform {

// Rows for a report, by field name (the caller's working table or cursor, or the layout's table).
struct ReportRows {
    std::vector<std::string> names;
    std::vector<std::vector<xbase::Value>> rows;
};

// Whether a row of a layout's table is kept, given the table's field names.
using RowTest = std::function<bool(const std::vector<std::string>& names,
                                   const std::vector<xbase::Value>& row)>;

struct ReportInput {
    const ReportEvaluator* evaluator = nullptr;  // null: the expression language, no procedures
    // Program-wide values by name (ignoring case), read after the row's fields.
    std::function<std::optional<xbase::Value>(std::string_view)> programValues;
    // The caller's rows; when absent the layout's own table is read through openTable.
    std::optional<ReportRows> rows;
    std::function<ReportRows(const std::string& table)> openTable;
    // Preferred to openTable when given: only the fields the layout names are read (`fields`,
    // ignoring case; a field of the table named nowhere in the layout is left out) and the
    // layout's filter is applied while the table is read.
    std::function<ReportRows(const std::string& table, const std::vector<std::string>& fields,
                             const RowTest& keep)>
        openTableWhere;
};

// Every name a layout's expressions may read (filter, order, group, fields and sums), upper-cased:
// the identifiers of their texts, whatever they turn out to be.
std::vector<std::string> namesInLayout(const ReportLayout& layout);

// Lays out every page; throws ReportError or LayoutError naming the fault.
std::unique_ptr<ReportDocument> makeReport(const ReportLayout& layout, ReportInput input);

// The layout `name` of `folder` (ignoring case and extension) laid out over the input; throws
// LayoutError when there is no such layout.
std::unique_ptr<ReportDocument> reportByName(const std::filesystem::path& folder,
                                             std::string_view name, ReportInput input);
// The layout `name` as a screen runs it, looked for by resolveLayout; throws LayoutError with
// missingLayoutText(name) when no place holds it.
std::unique_ptr<ReportDocument> reportByName(const LayoutPlaces& places, std::string_view name,
                                             ReportInput input);

// A value as a report shows it, with a picture such as "999,999,999.99" or "@!".
std::string formatReportValue(const xbase::Value& v, std::string_view picture);

}  // namespace platform
