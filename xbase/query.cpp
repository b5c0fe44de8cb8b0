/*
 * Runs relational operations over row sources that push their rows, one at a time, into a callback
 * that returns false to stop early. A TableScan turns a table's records into rows; filters,
 * projections, sorting, grouping, joins and unions read a source and build an in-memory Rowset,
 * which can be read as a source in turn; into() and appendRows() write the rows back to a table.
 * Two notions of sameness are at work: ordering, maxima and minima go through compareValues, while
 * grouping, distinct rows, joins and unions encode values as bytes with appendKey and look them up
 * in a KeyTable. Column names are resolved to positions before the rows run, so an unknown name
 * throws before a row is read.
 */
#include "xbase/query.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "xbase/buffer.h"
#include "xbase/codepage.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/file.h"

namespace xbase {

// ---------------------------------------------------------------------------------------------
// Values

namespace {

// UTF-8 keeps code-point order, which is the code page's order for ASCII and for U+00A0..U+00FF
// but not for the characters Windows-1252 puts at 0x80..0x9F: past the first difference, text
// outside ASCII is compared in the code page.
int compareText(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    // One text is the beginning of the other, so the shorter sorts first: "AB" before "ABC".
    // Trailing blanks are not ignored.
    if (i == n) return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    // Two ASCII bytes order alike in UTF-8 and in the code page, so the common case ends here
    // without a conversion.
    if (x < 0x80 && y < 0x80) return x < y ? -1 : 1;
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
    // The first difference may lie inside a multi-byte character, so i has been moved back to its
    // lead byte; a conversion from the middle would see a broken character. Example: the euro sign
    // (E2 82 AC) and the low quote U+201A (E2 80 9A) differ at their second byte. By UTF-8 bytes
    // the euro would come last, but in the code page it is 0x80 against 0x82 and comes first.
    std::string ca = utf8ToCp1252(std::string_view(a).substr(i));
    std::string cb = utf8ToCp1252(std::string_view(b).substr(i));
    for (size_t k = 0; k < std::min(ca.size(), cb.size()); ++k) {
        auto p = static_cast<unsigned char>(ca[k]);
        auto q = static_cast<unsigned char>(cb[k]);
        if (p != q) return p < q ? -1 : 1;
    }
    return ca.size() == cb.size() ? 0 : ca.size() < cb.size() ? -1 : 1;
}

// Builds the three-way result from operator< alone, so it also serves logicals, where false sorts
// before true.
template <typename T>
int cmp(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// Rows as hash keys: one byte string per row, so that hashing and comparing cost a memcmp
// instead of a walk over variants. Equal encodings are equal values, type included.
void appendKey(std::string& out, const Value& v) {
    // The type byte comes first, so a number and a text can't share an encoding whatever bytes
    // follow.
    out.push_back(static_cast<char>(v.type()));
    // Copies the value's bytes as they lie in memory. The keys are compared only within one run,
    // so byte order does not matter.
    auto raw = [&out](const auto& x) {
        char b[sizeof x];
        std::memcpy(b, &x, sizeof x);
        out.append(b, sizeof x);
    };
    switch (v.type()) {
        case ValueType::Null:
            break;
        case ValueType::Character:
            // The length in front marks where the text ends. Without it, text that happens to
            // contain a type byte could run into the next column and make two different rows
            // encode alike. Text is taken byte for byte, so "A" and "A " are different keys.
            raw(static_cast<uint32_t>(v.str().size()));
            out += v.str();
            break;
        case ValueType::Numeric:
            // Negative zero equals zero but has other bits; writing 0.0 for both keeps them one
            // key.
            raw(v.num() == 0 ? 0.0 : v.num());
            break;
        case ValueType::Date:
            raw(v.date().jdn);
            break;
        case ValueType::DateTime:
            raw(v.dateTime().jdn);
            raw(v.dateTime().msec);
            break;
        case ValueType::Logical:
            out.push_back(v.logical() ? 1 : 0);
            break;
    }
}

// Returns `buf` itself, so the result holds until the next call with the same buffer. Callers
// reuse one buffer for all their rows, and KeyTable::insert copies the bytes it keeps.
const std::string& rowKey(std::string& buf, const Row& r) {
    buf.clear();
    for (const Value& v : r) appendKey(buf, v);
    return buf;
}

// Distinct keys numbered in the order they first came, in flat arrays: an open-addressing table
// of (number, part of the hash), the keys' bytes one after another and each key's hash. A look-up
// touches the table's slot and the key's bytes, so the cost a row stays flat as the table grows
// past the caches (a table of nodes would chase three or four pointers a row).
class KeyTable {
  public:
    // Returned by find() for an absent key; hashJoin also uses it to end its chains of rows.
    static constexpr uint32_t kNone = UINT32_MAX;

    size_t size() const { return hashes_.size(); }

    // The key's number, and whether it is new.
    std::pair<uint32_t, bool> insert(std::string_view key) {
        // Growing before the search keeps the table at most half full, so a probe always meets an
        // empty slot and ends. With 64 slots, 32 keys fit; the next insert finds (32 + 1) * 2 = 66
        // > 64 and doubles the table first.
        if ((hashes_.size() + 1) * 2 > slots_.size()) grow();
        const uint64_t h = hashOf(key);
        size_t i = h & mask_;
        for (;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.id == 0) break;
            // The tag is tested first, so the key's bytes are read only when the upper half of the
            // hash already agrees.
            if (s.tag == tagOf(h) && keyAt(s.id - 1) == key) return {s.id - 1, false};
        }
        // Numbers run from 0 without gaps, which lets callers use them as indexes into arrays of
        // their own that grow by one element per new key.
        const auto id = static_cast<uint32_t>(hashes_.size());
        slots_[i] = {id + 1, tagOf(h)};
        hashes_.push_back(h);
        bytes_.append(key);
        ends_.push_back(bytes_.size());
        return {id, true};
    }

    uint32_t find(std::string_view key) const {
        // Before the first insert there are no slots at all, and probing slot 0 would read past
        // the empty vector.
        if (hashes_.empty()) return kNone;
        const uint64_t h = hashOf(key);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.id == 0) return kNone;
            if (s.tag == tagOf(h) && keyAt(s.id - 1) == key) return s.id - 1;
        }
    }

  private:
    struct Slot {
        uint32_t id;  // number + 1; 0 is empty
        uint32_t tag;
    };
    static uint64_t hashOf(std::string_view key) {
        uint64_t h = std::hash<std::string_view>{}(key);
        return h ^ (h >> 29) ^ (h << 17);  // spread the low bits the slot is chosen by
    }
    // The upper half of the hash, while the slot is chosen by the lower bits, so keys that collide
    // on a slot can usually still be told apart by tag.
    static uint32_t tagOf(uint64_t h) { return static_cast<uint32_t>(h >> 32); }
    // A key runs from the end of the one before it to its own end. After "AB" and "CDE", ends_ is
    // {2, 5} and key 1 is the bytes from 2 up to 5. The view points into bytes_ and must not be
    // kept across an insert.
    std::string_view keyAt(uint32_t id) const {
        const size_t begin = id == 0 ? 0 : ends_[id - 1];
        return std::string_view(bytes_).substr(begin, ends_[id] - begin);
    }
    // The capacity stays a power of two, so that `& mask_` can stand for a remainder. Keys are
    // placed again from their stored hashes without comparing bytes, since they are already known
    // to be distinct; their numbers do not change.
    void grow() {
        const size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
        slots_.assign(capacity, Slot{0, 0});
        mask_ = capacity - 1;
        for (uint32_t id = 0; id < hashes_.size(); ++id) {
            size_t i = hashes_[id] & mask_;
            while (slots_[i].id != 0) i = (i + 1) & mask_;
            slots_[i] = {id + 1, tagOf(hashes_[id])};
        }
    }

    // Empty until the first insert, then a power of two in size.
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    // One hash per key, indexed by number; its size is the number of keys, and grow() rehashes
    // from it.
    std::vector<uint64_t> hashes_;
    std::string bytes_;
    std::vector<size_t> ends_;
};

}  // namespace

// Values of different types are ordered by the numeric value of their ValueType, so a mixed column
// can still be sorted without an error. Two nulls are equal here, whereas joins never match them.
int compareValues(const Value& a, const Value& b) {
    if (a.type() != b.type()) return cmp(static_cast<int>(a.type()), static_cast<int>(b.type()));
    switch (a.type()) {
        case ValueType::Null:
            return 0;
        case ValueType::Character:
            return compareText(a.str(), b.str());
        case ValueType::Numeric:
            return cmp(a.num(), b.num());
        case ValueType::Date:
            return cmp(a.date().jdn, b.date().jdn);
        case ValueType::DateTime:
            // The day decides first; the milliseconds count only within the same day.
            return a.dateTime().jdn != b.dateTime().jdn ? cmp(a.dateTime().jdn, b.dateTime().jdn)
                                                        : cmp(a.dateTime().msec, b.dateTime().msec);
        case ValueType::Logical:
            return cmp(a.logical(), b.logical());
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Relations

int Relation::column(std::string_view name) const {
    // The first match wins when two columns share a name; -1 means none, which groupBy and
    // hashJoin use as a plain test for a name already taken.
    const FieldList& cols = columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (sameName(cols[i].name, name)) return static_cast<int>(i);
    return -1;
}

// The strict form of column(): a missing name throws, so callers may cast the result to size_t
// without a check.
int Relation::columnOf(std::string_view name) const {
    int c = column(name);
    if (c < 0) throw Error(ErrorCode::NotFound, "Column '" + std::string(name) + "' is not found");
    return c;
}

// The callback receives the stored rows themselves, not copies, so it must not add rows to this
// same Rowset while the loop runs.
void Rowset::forEach(const std::function<bool(const Row&)>& fn) {
    for (const Row& r : rows_)
        if (!fn(r)) return;
}

// Looks the column up by name on each call, so a loop over many rows does better with a position
// from columnOf(). An unknown column throws Error, a row past the end std::out_of_range.
const Value& Rowset::at(size_t row, std::string_view column) const {
    return rows_.at(row).at(static_cast<size_t>(columnOf(column)));
}

// Operators in this file push into rows() directly and skip this check, so they must build rows of
// the right width themselves.
void Rowset::add(Row row) {
    if (row.size() != columns_.size())
        throw Error(ErrorCode::Invalid, "Row does not have the relation's column count");
    rows_.push_back(std::move(row));
}

// An empty list means all the table's fields in their own order; otherwise the fields come in the
// order named, and an unknown name throws here.
TableScan::TableScan(Table& table, const std::vector<std::string>& fields) : table_(table) {
    if (fields.empty()) {
        for (int f = 0; f < table.fieldCount(); ++f) fields_.push_back(f);
    } else {
        for (const std::string& name : fields) fields_.push_back(field(name));
    }
    for (int f : fields_) columns_.push_back(table.fields()[f]);
}

TableScan::TableScan(WorkArea& area, const std::vector<std::string>& fields)
    : TableScan(area.table(), fields) {
    // The setting is read once, at construction; changing it later does not affect this scan, but
    // includeDeleted() does.
    includeDeleted_ = !area.context().settings().deletedHidden;
}

// Replaces an earlier predicate rather than adding to it. It is given the record, not the finished
// row, so it can test fields that are not among the scan's columns.
TableScan& TableScan::where(std::function<bool(const RecordRef&)> predicate) {
    where_ = std::move(predicate);
    return *this;
}

TableScan& TableScan::includeDeleted(bool include) {
    includeDeleted_ = include;
    return *this;
}

// The definition and its function are added together, and computed values follow the table's
// fields in each row, so columns_ and the row keep the same order.
TableScan& TableScan::add(FieldDef column, std::function<Value(const RecordRef&)> fn) {
    columns_.push_back(std::move(column));
    computed_.push_back(std::move(fn));
    return *this;
}

int TableScan::field(std::string_view name) const {
    int f = table_.fieldIndex(name);
    if (f < 0)
        throw Error(ErrorCode::NotFound,
                    "Field '" + std::string(name) + "' is not found in " + table_.name());
    return f;
}

void TableScan::forEach(const std::function<bool(const Row&)>& fn) {
    // One Row is refilled for each record to save allocations, so a callback that wants to keep a
    // row must copy it.
    Row row;
    row.reserve(columns_.size());
    table_.scan([&](const RecordRef& r) {
        // Returning true passes over the record and goes on with the scan. Hidden deleted records
        // are dropped before where_ runs, so the predicate does not see them.
        if (!includeDeleted_ && r.deleted()) return true;
        if (where_ && !where_(r)) return true;
        row.clear();
        for (int f : fields_) row.push_back(r.value(f));
        for (const auto& c : computed_) row.push_back(c(r));
        return fn(row);
    });
}

// Copies each row, as it must: a source such as TableScan reuses its row for the next record.
Rowset materialize(Relation& source) {
    Rowset out(source.columns());
    source.forEach([&](const Row& r) {
        out.rows().push_back(r);
        return true;
    });
    return out;
}

Rowset filter(Relation& source, const std::function<bool(const Row&)>& predicate) {
    Rowset out(source.columns());
    source.forEach([&](const Row& r) {
        if (predicate(r)) out.rows().push_back(r);
        return true;
    });
    return out;
}

// Binds the column's position now and keeps no reference to `source`, so the projection fits only
// rows laid out like that source's.
Projection col(const Relation& source, std::string_view name, std::string_view as) {
    int c = source.columnOf(name);
    FieldDef def = source.columns()[static_cast<size_t>(c)];
    if (!as.empty()) def.name = upperText(as);
    return {def, [c](const Row& r) { return r[static_cast<size_t>(c)]; }};
}

Projection computed(FieldDef column, std::function<Value(const Row&)> fn) {
    column.name = upperText(column.name);
    return {std::move(column), std::move(fn)};
}

// Each function is given the source row, not the row being built, so one projection can't read
// another's result.
Rowset project(Relation& source, const std::vector<Projection>& columns) {
    FieldList defs;
    for (const Projection& p : columns) defs.push_back(p.column);
    Rowset out(defs);
    source.forEach([&](const Row& r) {
        Row o;
        o.reserve(columns.size());
        for (const Projection& p : columns) o.push_back(p.fn(r));
        out.rows().push_back(std::move(o));
        return true;
    });
    return out;
}

void sortRows(Rowset& rows, const std::vector<SortKey>& keys) {
    // Names are resolved before anything moves, so an unknown key column throws and leaves the
    // rows as they were.
    std::vector<std::pair<size_t, bool>> idx;
    for (const SortKey& k : keys)
        idx.emplace_back(static_cast<size_t>(rows.columnOf(k.column)), k.descending);
    // Rows equal in all keys keep their order, since the sort is stable. A descending key turns
    // the test round instead of reversing the result, so ties stay in order there too.
    std::stable_sort(rows.rows().begin(), rows.rows().end(), [&](const Row& a, const Row& b) {
        for (const auto& [c, desc] : idx) {
            int d = compareValues(a[c], b[c]);
            if (d != 0) return desc ? d > 0 : d < 0;
        }
        return false;
    });
}

Rowset sorted(Relation& source, const std::vector<SortKey>& keys) {
    Rowset out = materialize(source);
    sortRows(out, keys);
    return out;
}

// Keeps the first of equal rows, in source order. Rows are equal when the encodings of all their
// columns are.
Rowset distinct(Relation& source) {
    Rowset out(source.columns());
    KeyTable seen;
    std::string key;
    source.forEach([&](const Row& r) {
        if (seen.insert(rowKey(key, r)).second) out.rows().push_back(r);
        return true;
    });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Grouping

namespace {

// Starts from the source column's definition, so a maximum or minimum keeps its type, width and
// decimals. With an empty `as` the name stays too, and groupBy then puts the result in place of
// that column.
FieldDef aggregateColumn(const Relation& source, std::string_view column, std::string_view as) {
    FieldDef def = source.columns()[static_cast<size_t>(source.columnOf(column))];
    if (!as.empty()) def.name = upperText(as);
    return def;
}

}  // namespace

// Type and width are replaced, but the decimals remain those of the summed column.
Aggregate sumAgg(const Relation& source, std::string_view column, std::string_view as, int width) {
    FieldDef def = aggregateColumn(source, column, as);
    def.type = 'N';
    def.width = width;
    return {AggKind::Sum, std::string(column), def};
}

// A count reads no column, so its source name is empty and groupBy doesn't look it up.
Aggregate countAgg(std::string_view as) {
    FieldDef def;
    def.name = upperText(as);
    def.type = 'N';
    def.width = 10;
    return {AggKind::Count, {}, def};
}

Aggregate maxAgg(const Relation& source, std::string_view column, std::string_view as) {
    return {AggKind::Max, std::string(column), aggregateColumn(source, column, as)};
}

Aggregate minAgg(const Relation& source, std::string_view column, std::string_view as) {
    return {AggKind::Min, std::string(column), aggregateColumn(source, column, as)};
}

// A result row has all the source's columns, filled from the first row of its group, with the
// aggregates laid over or after them. Groups come in the order they were first met. With no keys
// every row encodes to the same empty key and falls into one group; a source without rows gives no
// groups even then.
Rowset groupBy(Relation& source, const std::vector<std::string>& keys,
               const std::vector<Aggregate>& aggregates) {
    const FieldList& in = source.columns();
    std::vector<size_t> keyCols;
    for (const std::string& k : keys) keyCols.push_back(static_cast<size_t>(source.columnOf(k)));

    // Where each aggregate lands: in place of a source column of its name, or appended.
    FieldList outCols = in;
    // For a source of CUST and AMOUNT, a sum of AMOUNT under its own name has target 1 and
    // replaces that column, while a count named N is appended with target 2.
    std::vector<size_t> target;
    std::vector<int> from;
    for (const Aggregate& a : aggregates) {
        // -1 marks a count; its branches below never use it as an index.
        from.push_back(a.kind == AggKind::Count ? -1 : source.columnOf(a.source));
        int same = source.column(a.column.name);
        if (same >= 0) {
            outCols[static_cast<size_t>(same)] = a.column;
            target.push_back(static_cast<size_t>(same));
        } else {
            outCols.push_back(a.column);
            target.push_back(outCols.size() - 1);
        }
    }

    // Sums and counts run in flat arrays beside the groups (the same additions in the same
    // order as in the row); maxima and minima in the group's row.
    Rowset out(outCols);
    KeyTable groups;
    // Group g owns the nAgg elements from g * nAgg: with 3 aggregates, group 2 starts at 6. The
    // key's number, the block here and the row in `out` are added together for each new group, so
    // one index serves all three.
    std::vector<double> totals;
    const size_t nAgg = aggregates.size();
    std::string key;
    source.forEach([&](const Row& r) {
        key.clear();
        for (size_t c : keyCols) appendKey(key, r[c]);
        auto [g, fresh] = groups.insert(key);
        if (fresh) {
            Row o;
            o.reserve(outCols.size());
            o.assign(r.begin(), r.end());
            o.resize(outCols.size());
            for (size_t i = 0; i < nAgg; ++i) {
                const Aggregate& a = aggregates[i];
                double t = 0;
                if (a.kind == AggKind::Count) {
                    t = 1;
                } else if (a.kind == AggKind::Sum) {
                    const Value& v = r[static_cast<size_t>(from[i])];
                    // A value that is not numeric, such as a null, adds nothing, so a group of
                    // nulls sums to 0.
                    t = v.isNumeric() ? v.num() : 0.0;
                } else {
                    // Reads from r rather than o, because an earlier aggregate may already have
                    // replaced that column in o.
                    o[target[i]] = r[static_cast<size_t>(from[i])];
                }
                totals.push_back(t);
            }
            out.rows().push_back(std::move(o));
            return true;
        }
        double* t = totals.data() + size_t(g) * nAgg;
        Row* o = nullptr;
        for (size_t i = 0; i < nAgg; ++i) {
            const Aggregate& a = aggregates[i];
            switch (a.kind) {
                case AggKind::Count:
                    t[i] += 1;
                    break;
                case AggKind::Sum: {
                    const Value& v = r[static_cast<size_t>(from[i])];
                    if (v.isNumeric()) t[i] += v.num();
                    break;
                }
                case AggKind::Max:
                case AggKind::Min: {
                    // The row is fetched only when a maximum or minimum needs it; groups with just
                    // sums and counts leave their rows alone until the end.
                    if (!o) o = &out.rows()[g];
                    const Value& v = r[static_cast<size_t>(from[i])];
                    Value& acc = (*o)[target[i]];
                    const int d = compareValues(v, acc);
                    if (a.kind == AggKind::Max ? d > 0 : d < 0) acc = v;
                    break;
                }
            }
        }
        return true;
    });
    // Only now do sums and counts go into the rows, replacing the first row's value or the empty
    // place left by resize().
    for (size_t g = 0; g < out.size(); ++g)
        for (size_t i = 0; i < nAgg; ++i)
            if (aggregates[i].kind == AggKind::Count || aggregates[i].kind == AggKind::Sum)
                out.rows()[g][target[i]] = Value(totals[g * nAgg + i]);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Joins and union

KeyFn keyColumns(const Relation& source, const std::vector<std::string>& columns) {
    // The positions are copied into the returned function, so it does not depend on `source`
    // staying alive. Keys of two relations are compared position by position, so both sides must
    // list their columns in matching order.
    std::vector<size_t> cols;
    for (const std::string& c : columns) cols.push_back(static_cast<size_t>(source.columnOf(c)));
    return [cols](const Row& r) {
        Row k;
        k.reserve(cols.size());
        for (size_t c : cols) k.push_back(r[c]);
        return k;
    };
}

namespace {

// A null in any part keeps the whole key from matching, as equality does in SQL.
bool hasNull(const Row& key) {
    return std::any_of(key.begin(), key.end(), [](const Value& v) { return v.isNull(); });
}

// The right side is held in memory and the left is read row by row, so the smaller relation is
// better on the right. Results follow left order, and right order among the matches of one left
// row. Keys match by encoding: the number 1 does not match the text "1", nor "AB" the same text
// with trailing blanks.
Rowset hashJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey,
                bool keepUnmatched) {
    FieldList cols = left.columns();
    for (FieldDef def : right.columns()) {
        // A right column whose name the left already has is cut to 8 characters so that "_B" still
        // fits a 10-character field name: CUSTOMERID becomes CUSTOMER_B.
        if (left.column(def.name) >= 0) def.name = def.name.substr(0, 8) + "_B";
        cols.push_back(def);
    }
    // The right rows of each key chained in right order: first and last of each key, the next
    // of each row.
    Rowset built = materialize(right);
    KeyTable index;
    // For right rows with keys A, B, A: first is {0, 1}, last is {2, 1}, and next[0] is 2 while
    // the others end their chains.
    std::vector<uint32_t> first, last, next(built.size(), KeyTable::kNone);
    std::string buf;
    for (size_t i = 0; i < built.size(); ++i) {
        Row k = rightKey(built[i]);
        if (hasNull(k)) continue;
        auto [g, fresh] = index.insert(rowKey(buf, k));
        if (fresh) {
            // A new key's number equals the size of `first` and `last` so far, so the pushed
            // elements land at index g.
            first.push_back(uint32_t(i));
            last.push_back(uint32_t(i));
        } else {
            next[last[g]] = uint32_t(i);
            last[g] = uint32_t(i);
        }
    }
    Rowset out(cols);
    size_t rightWidth = right.columns().size();
    left.forEach([&](const Row& l) {
        Row k = leftKey(l);
        const uint32_t g = hasNull(k) ? KeyTable::kNone : index.find(rowKey(buf, k));
        if (g == KeyTable::kNone) {
            if (keepUnmatched) {
                Row o;
                o.reserve(l.size() + rightWidth);
                o.assign(l.begin(), l.end());
                // The right-hand columns of an unmatched row are default-constructed Values, which
                // keeps the row as wide as `cols`.
                o.resize(l.size() + rightWidth);
                out.rows().push_back(std::move(o));
            }
            return true;
        }
        for (uint32_t i = first[g]; i != KeyTable::kNone; i = next[i]) {
            const Row& r = built[i];
            Row o;
            o.reserve(l.size() + r.size());
            o.assign(l.begin(), l.end());
            o.insert(o.end(), r.begin(), r.end());
            out.rows().push_back(std::move(o));
        }
        return true;
    });
    return out;
}

}  // namespace

Rowset innerJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey) {
    return hashJoin(left, right, leftKey, rightKey, false);
}

Rowset leftJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey) {
    return hashJoin(left, right, leftKey, rightKey, true);
}

namespace {

// Only the right side's keys are kept, not its rows. A left row comes out at most once however
// many right rows share its key. A left key with a null is never found, so semiJoin drops the row
// and antiJoin keeps it.
Rowset matching(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey,
                bool wanted) {
    KeyTable keys;
    std::string buf;
    right.forEach([&](const Row& r) {
        Row k = rightKey(r);
        if (!hasNull(k)) keys.insert(rowKey(buf, k));
        return true;
    });
    return filter(left, [&](const Row& l) {
        Row k = leftKey(l);
        bool found = !hasNull(k) && keys.find(rowKey(buf, k)) != KeyTable::kNone;
        return found == wanted;
    });
}

}  // namespace

Rowset semiJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey) {
    return matching(left, right, leftKey, rightKey, true);
}

Rowset antiJoin(Relation& left, Relation& right, const KeyFn& leftKey, const KeyFn& rightKey) {
    return matching(left, right, leftKey, rightKey, false);
}

// Columns are paired by position; names and types come from the first relation.
Rowset unionOf(Relation& first, Relation& second, bool all) {
    FieldList cols = first.columns();
    const FieldList& other = second.columns();
    if (other.size() != cols.size())
        throw Error(ErrorCode::Invalid, "Union of relations with different column counts");
    // F and N columns may be joined, as both hold numbers; any other difference of type is an
    // error.
    auto family = [](char t) { return t == 'F' ? 'N' : t; };
    for (size_t i = 0; i < cols.size(); ++i) {
        if (family(cols[i].type) != family(other[i].type))
            throw Error(ErrorCode::TypeMismatch, "Union column types differ: " + cols[i].name);
        // The wider of the two is taken, so values of both sides fit: widths 10 and 15 give 15.
        cols[i].width = std::max(cols[i].width, other[i].width);
        cols[i].decimals = std::max(cols[i].decimals, other[i].decimals);
    }
    Rowset out(cols);
    KeyTable seen;
    std::string key;
    Row padded;
    auto take = [&](const Row& r) {
        padded = r;
        for (size_t i = 0; i < cols.size(); ++i) {
            if (cols[i].type != 'C' || !padded[i].isCharacter()) continue;
            // Text from the narrower column is padded to the common width, otherwise "AB" and "AB
            // " would count as different rows. The width is in characters, not bytes, so an
            // accented letter of two UTF-8 bytes counts once.
            size_t n = utf8Length(padded[i].str());
            auto w = static_cast<size_t>(cols[i].width);
            if (n < w) padded[i] = Value(padded[i].str() + std::string(w - n, ' '));
        }
        // Without `all`, duplicates within one relation are dropped as well as those between the
        // two. With it, no key is built at all.
        if (all || seen.insert(rowKey(key, padded)).second) out.rows().push_back(padded);
        return true;
    };
    first.forEach(take);
    second.forEach(take);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Scalar aggregates

double sumOf(Relation& source, std::string_view column) {
    auto c = static_cast<size_t>(source.columnOf(column));
    double s = 0;
    source.forEach([&](const Row& r) {
        if (r[c].isNumeric()) s += r[c].num();
        return true;
    });
    return s;
}

size_t countOf(Relation& source) {
    size_t n = 0;
    source.forEach([&](const Row&) {
        ++n;
        return true;
    });
    return n;
}

namespace {

// `sign` turns the comparison round for a minimum: 3 against a best of 5 compares as -1, times -1
// is 1, so 3 takes over. Nulls are passed over, the first of equal values stays, and a source with
// no other values gives nothing.
std::optional<Value> extreme(Relation& source, std::string_view column, int sign) {
    auto c = static_cast<size_t>(source.columnOf(column));
    std::optional<Value> best;
    source.forEach([&](const Row& r) {
        if (!r[c].isNull() && (!best || compareValues(r[c], *best) * sign > 0)) best = r[c];
        return true;
    });
    return best;
}

}  // namespace

std::optional<Value> maxOf(Relation& source, std::string_view column) {
    return extreme(source, column, 1);
}

std::optional<Value> minOf(Relation& source, std::string_view column) {
    return extreme(source, column, -1);
}

namespace {

// The first (stopping there) or the last row of a source.
std::optional<Row> endRow(Relation& source, bool last) {
    std::optional<Row> row;
    source.forEach([&](const Row& r) {
        row = r;
        return last;
    });
    return row;
}

}  // namespace

bool exists(Relation& source) {
    return endRow(source, false).has_value();
}
std::optional<Row> firstRow(Relation& source) {
    return endRow(source, false);
}
// Reads the source to its end, since rows can only be had going forward, and copies each row on
// the way.
std::optional<Row> lastRow(Relation& source) {
    return endRow(source, true);
}

Rowset firstRows(Relation& source, size_t n) {
    Rowset out(source.columns());
    // Needed because the callback stores a row before it tests the count; without this, asking for
    // 0 rows would return one.
    if (n == 0) return out;
    source.forEach([&](const Row& r) {
        out.rows().push_back(r);
        return out.size() < n;
    });
    return out;
}

// ---------------------------------------------------------------------------------------------
// Into

namespace {

// Nulls from an outer join or a computed column are written as the field type's blank value.
Value stored(const FieldDef& def, const Value& v) {
    return v.isNull() ? blankValue(def) : v;
}

}  // namespace

std::unique_ptr<Table> into(Relation& source, const std::filesystem::path& path,
                            const IntoOptions& options) {
    std::filesystem::path p = path;
    if (!p.has_extension()) p += ".DBF";
    p = resolvePath(p);
    FieldList defs = source.columns();
    for (FieldDef& d : defs) {
        // Fixed-size types take the width the new table's format gives them (a memo read from a
        // dBASE III table is 10 bytes there, 4 in a 0x30 table).
        if (std::string_view("DLMITY").find(d.type) != std::string_view::npos)
            d = makeField(d.name, d.type, 0, 0);
        d.name = upperText(d.name);
        // The offset belongs to the source's record layout and means nothing in the new table.
        d.offset = 0;
    }
    auto table = Table::create(p, defs, options.create, options.overwrite);
    Row row;
    source.forEach([&](const Row& r) {
        row.clear();
        for (size_t i = 0; i < defs.size(); ++i) row.push_back(stored(defs[i], r[i]));
        table->append(row);
        return true;
    });
    return table;
}

std::unique_ptr<Table> into(Relation& source, const std::filesystem::path& folder,
                            std::string_view name, const IntoOptions& options) {
    return into(source, folder / std::string(name), options);
}

// Matches columns by name, not by position: table fields the source lacks are written blank, and
// source columns the table lacks are ignored. Returns the number of rows appended.
size_t appendRows(Relation& source, Table& table) {
    const FieldList& defs = table.fields();
    std::vector<int> map;
    // For table fields ID, NAME, CITY and a source of CITY, ID the map is {1, -1, 0}.
    for (const FieldDef& d : defs) map.push_back(source.column(d.name));
    size_t n = 0;
    Row row;
    source.forEach([&](const Row& r) {
        row.clear();
        for (size_t i = 0; i < defs.size(); ++i)
            row.push_back(map[i] < 0 ? blankValue(defs[i])
                                     : stored(defs[i], r[static_cast<size_t>(map[i])]));
        table.append(row);
        ++n;
        return true;
    });
    return n;
}

}  // namespace xbase
