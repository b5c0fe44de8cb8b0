#include "posting/voucher_sums.h"

#include "templates/table_access.h"
#include "xbase/number.h"

namespace posting {

void VoucherSums::add(std::string_view tipoComp, std::string_view comproba, double monto) {
    std::pair<std::string, std::string> key{templates::trimmed(tipoComp),
                                            templates::trimmed(comproba)};
    auto [it, fresh] = cents_.emplace(key, 0);
    if (fresh) order_.push_back(std::move(key));
    it->second += xbase::toUnits(monto);
}

std::vector<VoucherDifference> VoucherSums::unbalanced() const {
    std::vector<VoucherDifference> out;
    for (const auto& key : order_)
        if (int64_t sum = cents_.at(key); sum != 0)
            out.push_back({key.first, key.second, xbase::fromUnits(sum)});
    return out;
}

}  // namespace posting
