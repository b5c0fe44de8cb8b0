#pragma once
// The demonstration data of a municipality, laid into a data folder the set-up pass made: the
// suite's charts of accounts and budget codes, the tax concepts with their rate tables (the
// property tax by stratum and assessed value over several years, two surcharges on it), the
// liquidation lines with their total line, and the parameter tables (zones, sectors, strata,
// property types, interest and discount by year and by month, payment priorities), as an
// office sets them up before its first billing.

#include <filesystem>

namespace app {

// `year`: the fiscal year of the data folder.
void fillDemoParameters(const std::filesystem::path& dataFolder, int year);
// The cash box, card entity and deposit bank, the suite's banks, the interest budget accounts,
// the write-off accounts and a pool voucher; the first properties of the register owing several
// earlier years, one of them partly paid. After the register.
void fillDemoPayments(const std::filesystem::path& dataFolder, int year);

}  // namespace app
