#include "posting/interest_budget.h"

#include "templates/table_access.h"
#include "templates/tables.h"

namespace posting {

InterestBudget::InterestBudget(const std::filesystem::path& dataFolder) {
    namespace K = templates::KVINTPRE;
    auto t = templates::openIfPresent(dataFolder, K::kTable);
    if (!t) return;
    int fp = t->fieldIndex(K::conta_part.name), f2 = t->fieldIndex(K::conta_co2.name),
        f3 = t->fieldIndex(K::conta_co3.name);
    if (fp < 0 || f2 < 0 || f3 < 0) return;
    t->scan([&](const xbase::RecordRef& r) {
        if (r.deleted()) return true;
        std::string part = templates::strippedAt(r, fp);
        if (!part.empty() && !pairs_.count(part))
            pairs_[part] = {templates::strippedAt(r, f2), templates::strippedAt(r, f3)};
        return true;
    });
}

const std::pair<std::string, std::string>* InterestBudget::find(const std::string& account) const {
    auto it = pairs_.find(templates::trimmed(account));
    if (it == pairs_.end() || it->second.first.empty() || it->second.second.empty()) return nullptr;
    return &it->second;
}

}  // namespace posting
