#pragma once
// A small relational layer over the tables, for the set queries the system runs (no SQL text):
// scans with a predicate, projections and computed columns, stable sort, distinct, grouping with
// sums, counts, max and min that keep the first row's other fields, hash joins, union, scalar
// aggregates, and results written "into" a DBF with the column types and widths given.
//
// A Relation is anything that yields rows of Values under column descriptors: a Rowset held in
// memory, or a TableScan streaming a table in file order. Column descriptors are FieldDefs, so a
// result carries the types and widths it will have in a DBF. Column names ignore case; column
// lists are vectors built at run time (one column per concept code is normal). Predicates and
// computed columns are lambdas; user-typed filters arrive here as compiled expressions wrapped in
// one, never as text.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/field.h"
#include "xbase/table.h"
#include "xbase/value.h"

namespace xbase {

class WorkArea;

using Row = std::vector<Value>;

// Order of values for sorting and MAX/MIN: null first; text by its Windows-1252 bytes (the
// family's machine order), numbers, dates and logicals by value; different types by type.
int compareValues(const Value& a, const Value& b);

class Relation {
  public:
    virtual ~Relation() = default;
    virtual const FieldList& columns() const = 0;
    // Calls `fn` with each row in order until it returns false.
    virtual void forEach(const std::function<bool(const Row&)>& fn) = 0;

    int column(std::string_view name) const;    // ignoring case; -1 when missing
    int columnOf(std::string_view name) const;  // throws Error(NotFound) when missing
};

class Rowset : public Relation {
  public:
    Rowset() = default;
    explicit Rowset(FieldList columns) : columns_(std::move(columns)) {}

    const FieldList& columns() const override { return columns_; }
    void forEach(const std::function<bool(const Row&)>& fn) override;

    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Row& operator[](size_t i) const { return rows_[i]; }
    const Value& at(size_t row, std::string_view column) const;
    std::vector<Row>& rows() { return rows_; }
    const std::vector<Row>& rows() const { return rows_; }
    void add(Row row);  // a row of the wrong length throws Error(Invalid)

  private:
    FieldList columns_;
    std::vector<Row> rows_;
};

// Streams a table in file order, leaving deleted rows out unless asked. It reads the file, not a
// work area's pending buffer, as the family's set queries do. The predicate sees the
// raw record (RecordRef) so that a scan decodes only the fields it tests and the columns it
// keeps: the fast path over million-row ledgers.
class TableScan : public Relation {
  public:
    // `fields`: the table's fields to keep, in that order; empty keeps every field.
    explicit TableScan(Table& table, const std::vector<std::string>& fields = {});
    // The work area's table, with the context's deleted-row setting.
    explicit TableScan(WorkArea& area, const std::vector<std::string>& fields = {});

    TableScan& where(std::function<bool(const RecordRef&)> predicate);
    TableScan& includeDeleted(bool include = true);
    // A further column computed from the raw record.
    TableScan& add(FieldDef column, std::function<Value(const RecordRef&)> fn);

    int field(std::string_view name) const;  // the table's field position; throws when missing
    Table& table() { return table_; }

    const FieldList& columns() const override { return columns_; }
    void forEach(const std::function<bool(const Row&)>& fn) override;

  private:
    Table& table_;
    FieldList columns_;
    std::vector<int> fields_;
    std::vector<std::function<Value(const RecordRef&)>> computed_;
    std::function<bool(const RecordRef&)> where_;
    bool includeDeleted_ = false;
};

Rowset materialize(Relation& source);
Rowset filter(Relation& source, const std::function<bool(const Row&)>& predicate);

// Projection: each output column is a source column (possibly renamed or retyped) or computed.
struct Projection {
    FieldDef column;
    std::function<Value(const Row&)> fn;
};
Projection col(const Relation& source, std::string_view name, std::string_view as = {});
Projection computed(FieldDef column, std::function<Value(const Row&)> fn);
Rowset project(Relation& source, const std::vector<Projection>& columns);

// Stable sort: rows with equal keys stay in the order in which they came.
struct SortKey {
    std::string column;
    bool descending = false;
};
void sortRows(Rowset& rows, const std::vector<SortKey>& keys);
Rowset sorted(Relation& source, const std::vector<SortKey>& keys);

// Whole-row distinct; the first of equal rows stays, in its place.
Rowset distinct(Relation& source);

// Grouping. Groups come in the order of their first row. Every source column keeps the value of
// the group's first row, except where an aggregate's output column has its name: that column
// takes the aggregate (with the aggregate's type and width). Aggregates with new names are added
// after the source columns. HAVING is a filter over the result.
enum class AggKind { Sum, Count, Max, Min };
struct Aggregate {
    AggKind kind;
    std::string source;  // the column aggregated (unused by Count)
    FieldDef column;     // the result column
};
// Sums go into N(20) with the source's decimals unless `column` says otherwise; counts into
// N(10); max and min keep the source column's type and width. An empty name reuses the source's.
Aggregate sumAgg(const Relation& source, std::string_view column, std::string_view as = {},
                 int width = 20);
Aggregate countAgg(std::string_view as);
Aggregate maxAgg(const Relation& source, std::string_view column, std::string_view as = {});
Aggregate minAgg(const Relation& source, std::string_view column, std::string_view as = {});
Rowset groupBy(Relation& source, const std::vector<std::string>& keys,
               const std::vector<Aggregate>& aggregates);

// Hash joins on keys computed from each side's row (columns, or any expression: a number on one
// side may meet VAL() of a text on the other). Output: the left columns, then the right ones; a
// right column whose name the left has is renamed NAME_B. Rows come in left order, each left
// row's matches in right order. A left join gives null right values where nothing matches; a
// null key matches nothing.
using KeyFn = std::function<Row(const Row&)>;
KeyFn keyColumns(const Relation& source, const std::vector<std::string>& columns);
Rowset innerJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey);
Rowset leftJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey);

// IN / NOT IN a subquery: the left rows that have (semi) or have not (anti) a match on the
// right, each once, in left order, with the left columns only. A null key has no match.
Rowset semiJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey);
Rowset antiJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey);

// Union by column position; column names and types come from the first, widths are the wider of
// the two (text padded with blanks to it). Without `all`, equal rows appear once (the first one,
// in its place).
Rowset unionOf(Relation& first, Relation& second, bool all = false);

// Scalar aggregates and existence; MAX/MIN are empty over no rows. exists stops at the first row.
double sumOf(Relation& source, std::string_view column);
size_t countOf(Relation& source);
std::optional<Value> maxOf(Relation& source, std::string_view column);
std::optional<Value> minOf(Relation& source, std::string_view column);
bool exists(Relation& source);
// The first row (the scan stops there), the last row, and the first n rows, in source order.
std::optional<Row> firstRow(Relation& source);
std::optional<Row> lastRow(Relation& source);
Rowset firstRows(Relation& source, size_t n);

// "Into": writes a relation as a new DBF with its columns as fields (names upper-case, types and
// widths as the columns say), replacing a file of that name (ignoring case). Null values are
// written as the field's blank. A name without extension gets ".DBF". The table is returned open
// in exclusive use.
struct IntoOptions {
    bool overwrite = true;
    CreateOptions create;
};
std::unique_ptr<Table> into(Relation& source, const std::filesystem::path& path,
                            const IntoOptions& options = {});
// A working table: `name` (the run-private name the caller was given) in `folder`.
std::unique_ptr<Table> into(Relation& source, const std::filesystem::path& folder,
                            std::string_view name, const IntoOptions& options = {});
// Appends a relation's rows to an existing table, matching columns to fields by name; fields the
// relation lacks stay blank. Returns the number of rows appended.
size_t appendRows(Relation& source, Table& table);

}  // namespace xbase
