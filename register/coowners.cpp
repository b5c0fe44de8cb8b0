/*
 * Reads one property's co-owner rows into plain records and writes an edited list back as a full
 * replacement. Both directions trim the code, stop on an empty one and let rowsOf pick the rows,
 * so a save removes rows by the same rule a read finds them. Old and new rows are not matched one
 * by one: the old ones are marked deleted and the whole list is appended.
 */
#include "register/coowners.h"

#include <algorithm>

#include "templates/tables.h"
#include "xbase/context.h"
#include "xbase/error.h"
#include "xbase/order.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace reg {

namespace O = templates::IPOTRPRO;

namespace {

std::string trim(std::string_view s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string textOf(const xbase::Value& v) {
    return v.isCharacter() ? trim(v.str()) : std::string();
}

double numberOf(const xbase::Value& v) {
    return v.isNumeric() ? v.num() : 0;
}

// The live rows whose code equals `code` (trimmed, not empty), in record order: through the
// code tag when the table keeps it (the rows whose code begins with it, then the equal ones),
// by a pass over the table otherwise.
std::vector<uint32_t> rowsOf(xbase::Table& t, const std::string& code) {
    std::vector<uint32_t> out;
    const int f = t.fieldIndex(O::codpre);
    if (f < 0) throw xbase::Error(xbase::ErrorCode::NotFound, "IPOTRPRO.codpre");
    xbase::Order* tag = t.indexes() ? t.indexes()->tag("ipotrprox1") : nullptr;
    if (tag) {
        // The walk starts at the first key beginning with the code. For "0101" a row "01012" is
        // stepped over by the equality test, while "0102" fails the prefix test and ends the walk.
        for (uint32_t r = tag->seek(xbase::Value(code), true); r != 0; r = tag->next(r)) {
            const std::string v = textOf(t.get(r, f));
            if (v.compare(0, code.size(), code) != 0) break;
            if (v == code && !t.isDeleted(r)) out.push_back(r);
        }
        // The tag yields key order; sorting the record numbers gives the same order as the plain
        // pass below.
        std::sort(out.begin(), out.end());
        return out;
    }
    const uint32_t n = t.recordCount();
    for (uint32_t r = 1; r <= n; ++r)
        if (!t.isDeleted(r) && textOf(t.get(r, f)) == code) out.push_back(r);
    return out;
}

}  // namespace

std::vector<CoOwner> readCoOwners(xbase::WorkArea& area, std::string_view codpre) {
    std::vector<CoOwner> out;
    const std::string code = trim(codpre);
    if (code.empty()) return out;
    xbase::Table& t = area.table();
    const int fa = t.fieldIndex(O::apellidos), fn = t.fieldIndex(O::nombres),
              ft = t.fieldIndex(O::tipo_ide), fi = t.fieldIndex(O::identifica),
              fp = t.fieldIndex(O::telefono);
    for (uint32_t r : rowsOf(t, code))
        out.push_back({textOf(t.get(r, fa)), textOf(t.get(r, fn)), int(numberOf(t.get(r, ft))),
                       numberOf(t.get(r, fi)), textOf(t.get(r, fp))});
    return out;
}

bool storeCoOwners(xbase::WorkArea& area, std::string_view codpre,
                   const std::vector<CoOwner>& rows) {
    const std::string code = trim(codpre);
    if (code.empty()) return false;
    xbase::Table& t = area.table();
    const int fc = t.fieldIndex(O::codpre), fa = t.fieldIndex(O::apellidos),
              fn = t.fieldIndex(O::nombres), ft = t.fieldIndex(O::tipo_ide),
              fi = t.fieldIndex(O::identifica), fp = t.fieldIndex(O::telefono);
    xbase::Transaction txn;
    txn.add(t);
    // rowsOf hands over a finished list before the first mark is set, so the deletions cannot
    // disturb its walk along the tag.
    for (uint32_t r : rowsOf(t, code)) t.setDeleted(r, true);
    for (const CoOwner& c : rows) {
        // Starting from the blank of each field's type leaves columns the window does not edit
        // blank instead of unset.
        std::vector<xbase::Value> row(size_t(t.fieldCount()));
        for (int i = 0; i < t.fieldCount(); ++i)
            row[size_t(i)] = xbase::blankValue(t.fields()[size_t(i)]);
        row[size_t(fc)] = xbase::Value(code);
        row[size_t(fa)] = xbase::Value(trim(c.apellidos));
        row[size_t(fn)] = xbase::Value(trim(c.nombres));
        row[size_t(ft)] = xbase::Value(c.tipoIde);
        row[size_t(fi)] = xbase::Value(c.identifica);
        row[size_t(fp)] = xbase::Value(trim(c.telefono));
        t.append(row);
    }
    // Deletions and appends take effect together here; an exception before this point leaves the
    // old rows in force.
    txn.commit();
    return true;
}

}  // namespace reg
