/*
 * Reads chosen fields of a table into memory, with an optional row condition, and supplies the
 * text matching that look-up lists rely on. Values are stored without trailing blanks, while the
 * fields they came from have a fixed width, so the padded functions and PrefixSeek treat the
 * missing blanks as present without storing them. PrefixSeek is built once over a list and then
 * answers which row, in list order, is the first to begin with a prefix. Table, field and
 * condition errors surface as LookupError.
 */
#include "classlib/list_source.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "classlib/pick_list.h"
#include "classlib/targets.h"
#include "platform/folders.h"
#include "xbase/codepage.h"
#include "xbase/expr/command.h"
#include "xbase/expr/expression.h"
#include "xbase/expr/record_env.h"
#include "xbase/expr/value_ops.h"
#include "xbase/table.h"

namespace classlib {

namespace {

// The position of " where " (any case), or npos.
size_t wherePosition(std::string_view text) {
    const std::string upper = xbase::upperText(text);
    return upper.find(" WHERE ");
}

}  // namespace

// Splits a text such as "kvmae where aplica='B'": the blank before "where" is at 5, so the
// condition starts at 5 + 7 = 12, past the blank that follows the word. Without " where " the
// whole text is the table name and the condition stays empty.
ListSource ListSource::parse(std::string_view tabla) {
    std::string table, condition;
    if (size_t w = wherePosition(tabla); w != std::string::npos) {
        table = trimmed(tabla.substr(0, w));
        condition = trimmed(tabla.substr(w + 7));
    } else {
        table = trimmed(tabla);
    }
    // The name is checked before it can become part of a file name in read().
    if (table.empty() || !xbase::expr::isSafeTableName(table))
        throw LookupError("No se encuentra la tabla " + table);
    return ListSource(std::move(table), std::move(condition));
}

ListRows ListSource::read(const std::filesystem::path& folder,
                          const std::vector<std::string>& fields) const {
    auto path = platform::findInFolder(folder, table_ + ".DBF");
    if (!path) throw LookupError("No se encuentra la tabla " + xbase::upperText(table_));
    std::unique_ptr<xbase::Table> t;
    try {
        t = xbase::Table::open(*path, xbase::OpenMode::ReadOnly);
    } catch (const std::exception& e) {
        throw LookupError("No se pudo abrir la tabla " + xbase::upperText(table_) + ": " +
                          e.what());
    }
    // The fields are checked before any row is read, so the indexes used below are valid.
    for (const auto& f : fields)
        if (t->fieldIndex(f) < 0)
            throw LookupError("La tabla " + xbase::upperText(table_) + " no tiene el campo " +
                              xbase::upperText(f));

    std::vector<int> idx;
    ListRows out;
    for (const auto& f : fields) {
        idx.push_back(t->fieldIndex(f));
        out.fields.push_back(t->fields()[size_t(idx.back())]);
    }
    xbase::expr::Variables vars;
    std::unique_ptr<xbase::expr::RecordEnvironment> env;
    xbase::expr::Expression cond;
    // Compiled and bound before the scan, so a malformed condition is reported once as a
    // LookupError instead of quietly dropping rows one by one.
    if (!condition_.empty()) {
        try {
            cond = xbase::expr::Expression::compile(condition_);
            env = std::make_unique<xbase::expr::RecordEnvironment>(*t, vars);
            cond.bind(*env);
        } catch (const std::exception& e) {
            throw LookupError("Condición no válida para la tabla " + xbase::upperText(table_) +
                              ": " + e.what());
        }
    }
    out.cells.reserve(size_t(t->recordCount()) * idx.size());
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        if (env) {
            env->setRecord(r);
            try {
                if (!cond.evaluateLogical(*env)) return true;
            } catch (const std::exception&) {
                // A row on which the condition can't be evaluated is left out and the scan goes
                // on.
                return true;
            }
        }
        // Cells are appended row after row in the order of `fields`; each kept row must add
        // exactly one cell per field or later rows would shift.
        for (size_t i = 0; i < idx.size(); ++i) {
            if (out.fields[i].type != 'C') {
                out.cells.push_back(r.value(idx[i]));
                continue;
            }
            std::string_view raw = r.raw(idx[i]);
            const size_t end = raw.find_last_not_of(' ');
            raw = end == std::string_view::npos ? std::string_view() : raw.substr(0, end + 1);
            // Pure ASCII bytes are the same in code page 1252 and UTF-8, so only text with a
            // higher byte needs converting.
            bool ascii = true;
            for (char c : raw) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            out.cells.emplace_back(ascii ? std::string(raw) : xbase::cp1252ToUtf8(raw));
        }
        return true;
    });
    return out;
}

// Pads to `width` characters, not bytes: "AÑO" takes four bytes but three characters, so width 5
// adds two blanks. Longer text is returned uncut.
std::string padded(std::string_view text, int width) {
    std::string out(text);
    const int pad = width - int(xbase::utf8Length(text));
    if (pad > 0) out.append(size_t(pad), ' ');
    return out;
}

bool paddedContains(std::string_view text, int width, std::string_view word) {
    if (text.find(word) != std::string_view::npos) return true;
    // Otherwise only a word ending in blanks can reach into the padding, from the text's end.
    const size_t coreEnd = word.find_last_not_of(' ');
    // For "CAJA" at width 10, the word "JA" plus two blanks has a core of "JA" and two blanks; the
    // padding holds six, and the text ends in "JA", so it matches. A word made only of blanks has
    // an empty core and needs just enough padding.
    const size_t blanks =
        coreEnd == std::string_view::npos ? word.size() : word.size() - coreEnd - 1;
    if (blanks == 0) return false;
    const int pad = width - int(xbase::utf8Length(text));
    if (pad < int(blanks)) return false;
    const std::string_view core = word.substr(0, word.size() - blanks);
    return text.size() >= core.size() && text.substr(text.size() - core.size()) == core;
}

// A prefix longer than the text matches only if the excess is blanks that fit the padding: "110"
// at width 6 accepts up to three blanks after it, not four.
bool paddedStartsWith(std::string_view text, int width, std::string_view prefix) {
    if (prefix.size() <= text.size()) return text.substr(0, prefix.size()) == prefix;
    if (prefix.substr(0, text.size()) != text) return false;
    const std::string_view rest = prefix.substr(text.size());
    if (rest.find_first_not_of(' ') != std::string_view::npos) return false;
    return int(rest.size()) <= width - int(xbase::utf8Length(text));
}

// Orders two keys as if their blanks were written out. The common length is compared directly;
// beyond it, a text that has run into its padding counts as blanks and one that has ended counts
// as -1, below any byte.
int PrefixSeek::compare(const Key& a, const Key& b) {
    const size_t n = std::min(a.text.size(), b.text.size());
    if (int c = a.text.compare(0, n, b.text.substr(0, n)); c != 0) return c < 0 ? -1 : 1;
    auto at = [](const Key& k, size_t i) -> int {
        if (i < k.text.size()) return static_cast<unsigned char>(k.text[i]);
        return i - k.text.size() < k.blanks ? ' ' : -1;
    };
    auto length = [](const Key& k) {
        // Unlimited padding is stored as SIZE_MAX, so the plain sum could wrap round; capping it
        // makes two such keys equal in length.
        return k.blanks > SIZE_MAX - k.text.size() ? SIZE_MAX : k.text.size() + k.blanks;
    };
    for (size_t i = n;; ++i) {
        if (i >= a.text.size() && i >= b.text.size()) {
            // Both in their blanks from here: the shorter padding comes first.
            const size_t la = length(a), lb = length(b);
            return la == lb ? 0 : la < lb ? -1 : 1;
        }
        const int x = at(a, i), y = at(b, i);
        if (x != y) return x < y ? -1 : 1;
    }
}

// Zero means that the padded text begins with `prefix`; otherwise the sign tells on which side of
// the matching texts the key lies. In the order given by compare() the results run negative, zero,
// positive, which is what the binary searches in first() depend on.
int PrefixSeek::compareStart(const Key& k, std::string_view prefix) {
    const size_t n = std::min(k.text.size(), prefix.size());
    if (int c = k.text.compare(0, n, prefix.substr(0, n)); c != 0) return c < 0 ? -1 : 1;
    for (size_t i = n; i < prefix.size(); ++i) {
        if (i - k.text.size() >= k.blanks) return -1;  // the padded text ends first
        if (prefix[i] != ' ') return ' ' < static_cast<unsigned char>(prefix[i]) ? -1 : 1;
    }
    return 0;
}

// Texts already in order need no further structure. Otherwise `order_` holds the sorted positions
// and `least_` a tree of minimums over them, with leaves from n to 2n - 1 and each inner node i
// holding the smaller of nodes 2i and 2i + 1.
void PrefixSeek::build(std::vector<std::string_view> texts, int width) {
    keys_.clear();
    keys_.reserve(texts.size());
    for (std::string_view t : texts) {
        size_t blanks = SIZE_MAX;
        if (width != kAnyBlanks) {
            const int pad = width - int(xbase::utf8Length(t));
            blanks = pad > 0 ? size_t(pad) : 0;
        }
        keys_.push_back({t, blanks});
    }
    inOrder_ = true;
    for (size_t i = 1; i < keys_.size() && inOrder_; ++i)
        inOrder_ = compare(keys_[i - 1], keys_[i]) <= 0;
    order_.clear();
    least_.clear();
    if (!inOrder_) {
        const size_t n = keys_.size();
        order_.resize(n);
        for (size_t i = 0; i < n; ++i) order_[i] = uint32_t(i);
        std::stable_sort(order_.begin(), order_.end(),
                         [&](uint32_t a, uint32_t b) { return compare(keys_[a], keys_[b]) < 0; });
        least_.resize(2 * n);
        for (size_t i = 0; i < n; ++i) least_[n + i] = order_[i];
        // Being out of order takes at least two keys, so n - 1 can't wrap below zero here.
        for (size_t i = n - 1; i > 0; --i) least_[i] = std::min(least_[2 * i], least_[2 * i + 1]);
    }
    built_ = true;
}

void PrefixSeek::clear() {
    keys_.clear();
    order_.clear();
    least_.clear();
    built_ = false;
}

// Returns the earliest match in list order, not in sorted order. With rows "AC" and "AB", `order_`
// is 1, 0 and both match "A"; the tree gives the smaller position, 0, although "AB" sorts first.
std::optional<size_t> PrefixSeek::first(std::string_view prefix) const {
    const size_t n = keys_.size();
    if (inOrder_) {
        size_t lo = 0, hi = n;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (compareStart(keys_[mid], prefix) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The search stops at the first key not below the prefix, which may already lie past the
        // matches, hence the second test.
        if (lo < n && compareStart(keys_[lo], prefix) == 0) return lo;
        return std::nullopt;
    }
    auto below = [&](uint32_t i) { return compareStart(keys_[i], prefix) < 0; };
    auto within = [&](uint32_t i) { return compareStart(keys_[i], prefix) <= 0; };
    size_t l = size_t(std::partition_point(order_.begin(), order_.end(), below) - order_.begin());
    size_t r =
        size_t(std::partition_point(order_.begin() + l, order_.end(), within) - order_.begin());
    if (l == r) return std::nullopt;
    uint32_t best = UINT32_MAX;
    // Climbs the tree over the half-open range l to r: an odd l or r marks a node whose parent
    // also covers positions outside the range, so that node is taken on its own before moving up.
    for (l += n, r += n; l < r; l /= 2, r /= 2) {
        if (l & 1) best = std::min(best, least_[l++]);
        if (r & 1) best = std::min(best, least_[--r]);
    }
    return best;
}

// Empty parts are dropped, so "a, ,b," gives "a" and "b". The loop ends because a last part
// without a comma moves `start` past the end.
std::vector<std::string> splitFieldList(std::string_view campos) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= campos.size()) {
        size_t comma = campos.find(',', start);
        if (comma == std::string_view::npos) comma = campos.size();
        std::string f = trimmed(campos.substr(start, comma - start));
        if (!f.empty()) out.push_back(std::move(f));
        start = comma + 1;
    }
    return out;
}

// The number of decimals comes from the field, as the value alone doesn't carry it. Empty dates
// and value types not listed give empty text.
std::string displayText(const xbase::Value& v, const xbase::FieldDef& field) {
    switch (v.type()) {
        case xbase::ValueType::Character:
            return rightTrimmed(v.str());
        case xbase::ValueType::Numeric:
            return xbase::expr::formatFixed(v.num(), field.decimals);
        case xbase::ValueType::Date:
            return v.date().empty() ? std::string() : xbase::expr::dateToText(v.date());
        case xbase::ValueType::Logical:
            return v.logical() ? ".T." : ".F.";
        default:
            return {};
    }
}

}  // namespace classlib
