#include "payments/debt_tables.h"

#include <algorithm>
#include <filesystem>

#include "shell/funciones.h"
#include "shell/program.h"
#include "xbase/field.h"
#include "xbase/number.h"
#include "xbase/table.h"

namespace payments {

using xbase::makeField;
using xbase::Value;

namespace {

// Amounts are whole pesos in 20 digits.
xbase::FieldDef amount(const std::string& name) {
    return makeField(name, 'N', 20);
}

std::unique_ptr<xbase::Table> create(shell::Program& program, const std::string& name,
                                     const xbase::FieldList& fields) {
    return xbase::Table::create(program.dataFolder() / (name + ".DBF"), fields, {}, true);
}

Value whole(double v) {
    return Value(xbase::roundHalfAway(v, 0));
}

// A row of whole amounts followed by other values.
std::vector<Value> amountsRow(const std::vector<double>& amounts, const std::vector<Value>& tail) {
    std::vector<Value> row(amounts.size() + tail.size());
    for (size_t i = 0; i < amounts.size(); ++i) row[i] = whole(amounts[i]);
    std::copy(tail.begin(), tail.end(), row.begin() + long(amounts.size()));
    return row;
}

}  // namespace

DebtTables DebtTables::write(shell::Program& program, const Debt& debt) {
    DebtTables t;
    t.tempopagos = shell::Arctemp(program);
    t.campoconcep = shell::Arctemp(program);
    t.tempocampo = shell::Arctemp(program);
    t.lassumas = shell::Arctemp(program);

    {
        // The row number takes four digits: a property may list more than 99 rows.
        auto y =
            create(program, t.tempopagos,
                   {makeField("fila", 'N', 4), makeField("periodo", 'C', 4), amount("totalbase"),
                    amount("vlrliq"), makeField("emision", 'D'), makeField("vence", 'D'),
                    amount("interes"), amount("descuen"), amount("neto"), makeField("dias", 'N', 6),
                    makeField("marcar", 'L'), amount("inimpre"), amount("incon2")});
        for (const auto& r : debt.years)
            y->append({Value(r.fila), Value(r.periodo), whole(r.totalbase), whole(r.vlrliq),
                       Value(r.emision), Value(r.vence), whole(r.interes), whole(r.descuen),
                       whole(r.neto), Value(r.dias), Value(r.marcar), whole(r.inimpre),
                       whole(r.incon2)});
    }
    xbase::FieldList columns;
    for (const auto& c : debt.columns) columns.push_back(amount(c));
    create(program, t.campoconcep, columns);
    {
        xbase::FieldList f = columns;
        f.push_back(makeField("vence", 'D'));
        f.push_back(makeField("ano", 'N', 4));
        auto c = create(program, t.tempocampo, f);
        for (const auto& r : debt.conceptRows)
            c->append(amountsRow(r.amounts, {Value(r.vence), Value(r.ano)}));
    }
    {
        xbase::FieldList f;
        for (const auto& c : debt.columns) f.push_back(amount("SUM_" + c));
        f.push_back(makeField("ano", 'N', 4));
        auto s = create(program, t.lassumas, f);
        for (const auto& r : debt.sums) s->append(amountsRow(r.sums, {Value(r.ano)}));
    }
    program.set("TEMPOPAGOS", Value(t.tempopagos));
    program.set("TMPPAGOS", Value(t.tempopagos));
    program.set("CAMPOCONCEP", Value(t.campoconcep));
    program.set("TEMPOCAMPO", Value(t.tempocampo));
    program.set("TMPCAMPO", Value(t.tempocampo));
    program.set("LASSUMAS", Value(t.lassumas));
    return t;
}

}  // namespace payments
