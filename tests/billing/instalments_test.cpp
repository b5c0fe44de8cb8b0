// The one split of a concept into instalments: rounded, the remainder on the first, never an
// instalment at or below zero, fewer instalments where the rounding leaves no room for them.

#include <gtest/gtest.h>

#include "billing/instalments.h"
#include "xbase/number.h"

namespace billing {
namespace {

TEST(Instalments, AddUpToTheAmountAndAreAllAboveZero) {
    struct Case {
        double amount;
        int count, decimals;
        std::vector<double> expect;
    } cases[] = {
        {100000, 3, -3, {34000, 33000, 33000}},
        {100000, 3, 0, {33334, 33333, 33333}},
        {99999, 2, -3, {49999, 50000}},  // the remainder takes one off the first
        {100000, 6, -3, {15000, 17000, 17000, 17000, 17000, 17000}},
        {100000, 1, -3, {100000}},
        {100000, 0, -3, {100000}},
        {0.05, 2, 2, {0.02, 0.03}},
        {1234567.89,
         12,
         0,
         {102876.89, 102881, 102881, 102881, 102881, 102881, 102881, 102881, 102881, 102881, 102881,
          102881}},
        // Where the rounding leaves no room: as many as can be made, the later ones dropped.
        {2600, 4, -3, {600, 1000, 1000}},
        {1900, 4, -3, {900, 1000}},
        {400, 4, -3, {400}},
        {1, 12, -3, {1}},
        // A negative amount mirrors its opposite; zero has no instalments.
        {-100000, 3, -3, {-34000, -33000, -33000}},
        {0, 4, -3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + " in " + std::to_string(c.count) + " at " +
                     std::to_string(c.decimals));
        std::vector<double> got = splitInstalments(c.amount, c.count, c.decimals);
        EXPECT_EQ(got, c.expect);
        int64_t sum = 0;
        for (double v : got) {
            sum += xbase::toUnits(v);
            if (c.amount > 0) {
                EXPECT_GT(v, 0);
            }
        }
        EXPECT_EQ(sum, xbase::toUnits(c.amount));
    }
}

}  // namespace
}  // namespace billing
