/*
 * Copies one stored liquidation line into plain strings, trimming as it goes, so that the accounts
 * and the three code groups can be compared and passed on without the table; ConceptLine::read
 * does the work through fieldText and codesOf.
 */
#include "liquidation/line_accounts.h"

#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace liquidation {

using templates::trimmed;
using templates::trimmedRight;
using xbase::Table;
using xbase::Value;

namespace {

// A field the table lacks and a field that is not character both give an empty string, so older
// table layouts read without error. Leading blanks stay; the caller trims them where they matter.
std::string fieldText(Table& t, uint32_t recno, std::string_view name) {
    int i = t.fieldIndex(name);
    if (i < 0) return {};
    const Value v = t.get(recno, i);
    return v.isCharacter() ? trimmedRight(v.str()) : std::string();
}

// The group is the field-name prefix: "an" reads an_prc to an_prcoc.
BudgetCodes codesOf(Table& t, uint32_t recno, const std::string& group) {
    auto f = [&](const char* s) { return fieldText(t, recno, group + "_" + s); };
    return {f("prc"), f("prd"), f("prdo"), f("prco"), f("prdoc"), f("prcoc")};
}

}  // namespace

bool BudgetCodes::empty() const {
    return prc.empty() && prd.empty() && prdo.empty() && prco.empty() && prdoc.empty() &&
           prcoc.empty();
}

ConceptLine ConceptLine::read(Table& t, uint32_t recno) {
    ConceptLine l;
    l.codcon = trimmed(fieldText(t, recno, templates::IPMLQPRV::codcon));
    // The text keeps its leading blanks, unlike the codes around it.
    l.actividad = fieldText(t, recno, templates::IPMLQPRV::actividad);
    l.cxcvac = trimmed(fieldText(t, recno, templates::IPMLQPRV::cxcvac));
    l.cxcvan = trimmed(fieldText(t, recno, templates::IPMLQPRV::cxcvan));
    l.ingvac = trimmed(fieldText(t, recno, templates::IPMLQPRV::ingvac));
    l.intvac = trimmed(fieldText(t, recno, templates::IPMLQPRV::intvac));
    l.intvan = trimmed(fieldText(t, recno, templates::IPMLQPRV::intvan));
    l.descuento = trimmed(fieldText(t, recno, templates::IPMLQPRV::descuento));
    l.cod = codesOf(t, recno, "cod");
    l.in = codesOf(t, recno, "in");
    l.an = codesOf(t, recno, "an");
    int f = t.fieldIndex(templates::IPMLQPRV::nocntblzar);
    if (f >= 0) {
        Value v = t.get(recno, f);
        l.nocntblzar = v.isLogical() && v.logical();
    }
    return l;
}

}  // namespace liquidation
