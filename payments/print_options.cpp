// The print options' rules: see print_options.h.
#include "payments/print_options.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace payments {

BillYearChoice billYears(BillYears option, int workingYear, const std::vector<int>& debtYears,
                         const std::vector<int>& marked, int desde, int hasta) {
    BillYearChoice c;
    std::set<int> out;
    auto pick = [&](auto keep) {
        c.filtered = true;
        for (int y : debtYears)
            if (keep(y)) out.insert(y);
    };
    switch (option) {
        case BillYears::CurrentAndEarlier:
            pick([&](int y) { return y <= workingYear; });
            break;
        case BillYears::Current:
            c.cVigencia = 2;
            pick([&](int y) { return y == workingYear; });
            break;
        case BillYears::Earlier:
            pick([&](int y) { return y < workingYear; });
            break;
        case BillYears::Interval:
            if (desde <= hasta) {
                pick([&](int y) { return y >= desde && y <= hasta; });
                break;
            }
            c.wrongInterval = true;
            [[fallthrough]];
        case BillYears::Marked:
            out.insert(marked.begin(), marked.end());
            break;
    }
    c.years.assign(out.begin(), out.end());
    return c;
}

std::string fechaLimite(xbase::Date date) {
    static const char* names[] = {"Enero",      "Febrero", "Marzo",     "Abril",
                                  "Mayo",       "Junio",   "Julio",     "Agosto",
                                  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    static const int last[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.empty()) return {};
    int m = date.month();
    char b[48];
    std::snprintf(b, sizeof b, "%02d %s %04d", last[m - 1], names[m - 1], date.year());
    return b;
}

}  // namespace payments
