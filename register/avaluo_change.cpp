/*
 * Reads an account's assessed values out of IPAVALUO and writes corrected ones back. Both
 * directions resolve the columns by name and decode rows through valueAt(), so an account is
 * trimmed and a year rounded the same way when listed and when matched for writing.
 */
#include "register/avaluo_change.h"

#include <algorithm>
#include <cmath>

#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace reg {

namespace A = templates::IPAVALUO;

namespace {

std::string trim(std::string_view s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

struct Columns {
    int cuenta, periodo, avaluo;
};

Columns columnsOf(xbase::Table& t) {
    Columns c{t.fieldIndex(A::cuentapre), t.fieldIndex(A::periodo), t.fieldIndex(A::avaluo)};
    // A negative index means the column is not in the table; stopping here keeps it from reaching
    // get() or put().
    if (c.cuenta < 0 || c.periodo < 0 || c.avaluo < 0)
        throw xbase::Error(xbase::ErrorCode::NotFound, "IPAVALUO");
    return c;
}

// A year or value that is not numeric reads as 0 and an account that is not text reads as empty,
// so such a row cannot match a non-empty account.
AccountValue valueAt(xbase::Table& t, const Columns& c, uint32_t r) {
    const xbase::Value cuenta = t.get(r, c.cuenta), periodo = t.get(r, c.periodo),
                       avaluo = t.get(r, c.avaluo);
    return {periodo.isNumeric() ? int(std::lround(periodo.num())) : 0,
            cuenta.isCharacter() ? trim(cuenta.str()) : std::string(),
            avaluo.isNumeric() ? avaluo.num() : 0};
}

std::unique_ptr<xbase::Table> openValues(const std::filesystem::path& dataFolder) {
    return xbase::Table::open(dataFolder / (std::string(A::kTable) + ".DBF"));
}

}  // namespace

std::vector<AccountValue> allValuations(const std::filesystem::path& dataFolder) {
    auto t = openValues(dataFolder);
    const Columns c = columnsOf(*t);
    std::vector<AccountValue> out;
    for (uint32_t r = 1; r <= t->recordCount(); ++r)
        if (!t->isDeleted(r)) out.push_back(valueAt(*t, c, r));
    return out;
}

std::vector<AccountValue> accountValuations(const std::filesystem::path& dataFolder,
                                            std::string_view account) {
    const std::string key = trim(account);
    std::vector<AccountValue> out;
    if (key.empty()) return out;
    for (AccountValue& v : allValuations(dataFolder))
        if (v.cuentapre == key) out.push_back(std::move(v));
    // unique() drops adjacent equals only, so the sort must come first. Rows 2020/100, 2020/50,
    // 2020/100 become 2020/50, 2020/100.
    std::sort(out.begin(), out.end(), [](const AccountValue& a, const AccountValue& b) {
        return a.periodo != b.periodo ? a.periodo < b.periodo : a.avaluo < b.avaluo;
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int changeValuations(const std::filesystem::path& dataFolder, std::string_view account,
                     const std::vector<AccountValue>& rows) {
    const std::string key = trim(account);
    if (key.empty() || rows.empty()) return 0;
    auto t = openValues(dataFolder);
    const Columns c = columnsOf(*t);
    // The record numbers are gathered once, before any write. They stay right because put()
    // changes the value column and neither the account nor the year.
    std::vector<uint32_t> mine;
    for (uint32_t r = 1; r <= t->recordCount(); ++r)
        if (!t->isDeleted(r) && valueAt(*t, c, r).cuentapre == key) mine.push_back(r);
    int written = 0;
    // The commit follows the last write, so an error on the way leaves before it is reached.
    xbase::Transaction txn;
    txn.add(*t);
    for (const AccountValue& v : rows)
        for (uint32_t r : mine)
            if (valueAt(*t, c, r).periodo == v.periodo) {
                t->put(r, c.avaluo, xbase::Value(v.avaluo));
                ++written;
            }
    txn.commit();
    return written;
}

}  // namespace reg
