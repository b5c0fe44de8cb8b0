#pragma once
// The headless rules of the payment-bill print options `pagosopciones`: which years of the
// debt go on the bill by the option chosen, and the pay-before date text.

#include <optional>
#include <string>
#include <vector>

#include "xbase/value.h"

namespace payments {

enum class BillYears { CurrentAndEarlier, Current, Earlier, Marked, Interval };

struct BillYearChoice {
    std::vector<int> years;      // on the bill, ascending
    bool filtered = false;       // a year filter (restriccion) holds
    int cVigencia = 0;           // 2 for the working year alone
    bool wrongInterval = false;  // "Años Incorrectos": the marked years instead
};

// `debtYears`: every year of the property's debt; `marked`: the marked ones.
BillYearChoice billYears(BillYears option, int workingYear, const std::vector<int>& debtYears,
                         const std::vector<int>& marked, int desde = 0, int hasta = 0);

// g_fechalimite: the last day of the date's month (28 for February, leap years too) as
// "dd Mes yyyy" with the month's Spanish name.
std::string fechaLimite(xbase::Date date);

}  // namespace payments
