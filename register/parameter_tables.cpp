/*
 * Supplies the table editor with its data: the list of editable tables, the setup for a table
 * code, and the row order to show. A code read from the list can be passed to the setup lookup,
 * whose order field is in turn what the row ordering takes. Nothing here writes to a table or
 * keeps state between calls, apart from one constant column list.
 */
#include "register/parameter_tables.h"

#include <algorithm>

#include "classlib/table_editor.h"
#include "register/table_rows.h"
#include "templates/tables.h"
#include "xbase/codepage.h"
#include "xbase/table.h"

namespace reg {

namespace fs = std::filesystem;
using xbase::Value;

std::vector<ParameterTable> readParameterTables(const fs::path& dataFolder) {
    namespace T = templates::IPTABLAS;
    auto t = openShared(dataFolder, T::kTable);
    std::vector<ParameterTable> out;
    for (uint32_t r : liveRows(*t)) {
        std::string code = textAt(*t, r, T::codigo);
        // Blanks go from inside the code as well as from its ends, so "ZO NAS" is listed as
        // "ZONAS".
        code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
        out.push_back(
            {code, rightTrimmed(textAt(*t, r, T::descripcio)), trimmed(textAt(*t, r, T::archivo))});
    }
    return out;
}

std::optional<InPlaceSetup> inPlaceSetup(std::string_view code) {
    using namespace classlib::table_code;
    const std::vector<EditorColumn> codeColumns = {{"codigo", "Código"},
                                                   {"descripcio", "Descripción"}};
    const std::vector<EditorColumn> yearColumns = {
        {"periodo", "Periodo"}, {"porcentaje", "Porcentaje"}, {"conceptos", "Conceptos"}};
    auto is = [&](std::string_view c) { return classlib::sameText(code, c); };
    if (is(Zonas)) return InPlaceSetup{"IPZONAS", codeColumns, {}};
    if (is(Secto)) return InPlaceSetup{"IPSECTOR", codeColumns, {}};
    if (is(Estra)) return InPlaceSetup{"IPESTRAT", codeColumns, {}};
    if (is(Tipre)) return InPlaceSetup{"IPTIPPRE", codeColumns, {}};
    if (is(Inaan)) return InPlaceSetup{"IPINTEAN", yearColumns, "periodo"};
    if (is(Deaan)) return InPlaceSetup{"IPDESCAN", yearColumns, "periodo"};
    if (is(Diaac))
        return InPlaceSetup{"IPDIAAC",
                            {{"periodo", "Periodo"},
                             {"mes", "Mes"},
                             {"descuento", "% Descuento"},
                             {"intereses", "% Interes"},
                             {"conceptos", "Conceptos"}},
                            {}};
    if (is(Priab))
        return InPlaceSetup{
            "IPPRRIDA",
            {{"codcon", "Código"}, {"descripcio", "Descripcion"}, {"numeprio", "Prioridad"}},
            "numeprio"};
    // An empty result tells the caller that the code is not edited in place, so it must be handled
    // another way.
    return std::nullopt;
}

std::vector<uint32_t> orderedRows(xbase::Table& t, std::string_view field) {
    std::vector<uint32_t> rows = liveRows(t);
    // An empty name or a negative index leaves the rows in record order instead of failing.
    const int f = field.empty() ? -1 : t.fieldIndex(field);
    if (f < 0) return rows;
    // Each key is read once before sorting, so the comparisons never go back to the table.
    std::vector<std::pair<Value, uint32_t>> keyed;
    for (uint32_t r : rows) keyed.emplace_back(t.get(r, f), r);
    // Stability keeps equal keys in record order: keys 2, 1, 2 in rows 1, 2, 3 give rows 2, 1, 3.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const Value& x = a.first;
        const Value& y = b.first;
        if (x.isNumeric() && y.isNumeric()) return x.num() < y.num();
        // Text is compared by its Windows-1252 bytes, which order differently from UTF-8: "€" (80)
        // comes before "Ñ" (D1) here, but after it in UTF-8 (E2 against C3).
        if (x.isCharacter() && y.isCharacter())
            return xbase::utf8ToCp1252(x.str()) < xbase::utf8ToCp1252(y.str());
        // Dates and logicals compare as equal, so ordering by such a field leaves record order.
        return false;
    });
    rows.clear();
    for (const auto& k : keyed) rows.push_back(k.second);
    return rows;
}

const std::vector<EditorColumn>& rateColumns() {
    static const std::vector<EditorColumn> list = {{"vigenciad", "Vig. Desde"},
                                                   {"vigenciah", "Vig. Hasta"},
                                                   {"descripcio", "Descripción"},
                                                   {"porcentaje", "Porcentaje"},
                                                   {"valor", "Valor"},
                                                   {"condicion", "Condición"},
                                                   {"base", "Base"}};
    return list;
}

}  // namespace reg
