#pragma once
// The instalments of one concept of a bill, for individual billing and billing by ranges alike:
// each the amount divided by the count, rounded to the instalments' decimals (g_redondeo), and
// the remainder on the first, so that they add up to the amount exactly. Where that rounding
// cannot make as many instalments above zero (1,900 in 4 at thousands gives 0 each; 2,600 in 4
// gives a first of -400), the concept is split in as many as it can, at least one: the later
// due dates are dropped.

#include <vector>

namespace billing {

// The instalments of `amount` in at most `count` (1 when below 1) at `decimals`. An amount above
// zero gives instalments each above zero, summing to it to the cent; a negative amount, the
// instalments of its opposite, negated; zero, none.
std::vector<double> splitInstalments(double amount, int count, int decimals);

}  // namespace billing
