#include "billing/instalments.h"

#include <cstdint>

#include "xbase/number.h"

namespace billing {

std::vector<double> splitInstalments(double amount, int count, int decimals) {
    if (amount < 0) {
        std::vector<double> out = splitInstalments(-amount, count, decimals);
        for (double& v : out) v = -v;
        return out;
    }
    const int64_t total = xbase::toUnits(amount);
    if (total == 0) return {};
    for (int n = count < 1 ? 1 : count; n > 1; --n) {
        // In cents, so the remainder makes the sum exact.
        const int64_t each = xbase::toUnits(xbase::roundHalfAway(amount / n, decimals));
        const int64_t first = total - each * (n - 1);
        if (each <= 0 || first <= 0) continue;
        std::vector<double> out(static_cast<size_t>(n), xbase::fromUnits(each));
        out[0] = xbase::fromUnits(first);
        return out;
    }
    return {xbase::fromUnits(total)};
}

std::string fewerInstalmentsText(const std::vector<FewerInstalments>& fewer) {
    if (fewer.empty()) return {};
    std::string text =
        "Con la aproximación de las cuotas no caben todas por encima de cero: estos conceptos se "
        "facturaron en menos cuotas, sin las últimas fechas de vencimiento.";
    const size_t shown = fewer.size() < 20 ? fewer.size() : 20;
    for (size_t i = 0; i < shown; ++i)
        text += "\nPredio " + fewer[i].account + ", concepto " + fewer[i].codcon + ": " +
                std::to_string(fewer[i].made) + " de " + std::to_string(fewer[i].asked) + " cuotas";
    if (fewer.size() > shown)
        text += "\n... y " + std::to_string(fewer.size() - shown) + " conceptos más";
    return text;
}

}  // namespace billing
