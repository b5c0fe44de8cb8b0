#pragma once
// The instalments of one concept of a bill, for individual billing and billing by ranges alike:
// each the amount divided by the count, rounded to the instalments' decimals (g_redondeo), and
// the remainder on the first, so that they add up to the amount exactly. Where that rounding
// cannot make as many instalments above zero (1,900 in 4 at thousands gives 0 each; 2,600 in 4
// gives a first of -400), the concept is split in as many as it can, at least one: the later
// due dates are dropped.

#include <string>
#include <vector>

namespace billing {

// The instalments of `amount` in at most `count` (1 when below 1) at `decimals`. An amount above
// zero gives instalments each above zero, summing to it to the cent; a negative amount, the
// instalments of its opposite, negated; zero, none.
std::vector<double> splitInstalments(double amount, int count, int decimals);

// A concept billed in fewer instalments than its property asks for, and what the run says of
// them at its end (empty text when there are none; the first 20 named, the rest counted).
struct FewerInstalments {
    std::string account, codcon;
    int made = 0, asked = 0;
};
std::string fewerInstalmentsText(const std::vector<FewerInstalments>& fewer);

}  // namespace billing
