// The print options' rules: the years on the bill by option, and the pay-before date.
#include <gtest/gtest.h>

#include "payments/print_options.h"

namespace payments {
namespace {

TEST(PrintOptions, YearsOnTheBill) {
    const std::vector<int> debt = {2010, 2012, 2014, 2015, 2026};
    const std::vector<int> marked = {2012, 2014};
    struct Case {
        const char* name;
        BillYears option;
        int desde, hasta;
        std::vector<int> years;
        bool filtered;
        int cVigencia;
        bool wrong;
    };
    const std::vector<Case> cases = {
        {"current and earlier",
         BillYears::CurrentAndEarlier,
         0,
         0,
         {2010, 2012, 2014, 2015, 2026},
         true,
         0,
         false},
        {"the working year even when only earlier years are marked",
         BillYears::Current,
         0,
         0,
         {2026},
         true,
         2,
         false},
        {"earlier years", BillYears::Earlier, 0, 0, {2010, 2012, 2014, 2015}, true, 0, false},
        {"exactly the marked years, no filter",
         BillYears::Marked,
         0,
         0,
         {2012, 2014},
         false,
         0,
         false},
        {"an interval, both ends included",
         BillYears::Interval,
         2012,
         2015,
         {2012, 2014, 2015},
         true,
         0,
         false},
        {"an interval the wrong way round: the marked years",
         BillYears::Interval,
         2015,
         2010,
         {2012, 2014},
         false,
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = billYears(c.option, 2026, debt, marked, c.desde, c.hasta);
        EXPECT_EQ(r.years, c.years);
        EXPECT_EQ(r.filtered, c.filtered);
        EXPECT_EQ(r.cVigencia, c.cVigencia);
        EXPECT_EQ(r.wrongInterval, c.wrong);
    }
}

TEST(PrintOptions, PayBeforeIsTheLastDayOfTheMonth) {
    using xbase::Date;
    EXPECT_EQ(fechaLimite(Date::fromYmd(2025, 4, 15)), "30 Abril 2025");
    EXPECT_EQ(fechaLimite(Date::fromYmd(2024, 2, 10)), "28 Febrero 2024");  // leap year too
    EXPECT_EQ(fechaLimite(Date::fromYmd(2015, 12, 1)), "31 Diciembre 2015");
    EXPECT_EQ(fechaLimite(Date()), "");
}

}  // namespace
}  // namespace payments
