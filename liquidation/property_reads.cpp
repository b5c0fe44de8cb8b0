#include "liquidation/property_reads.h"

#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/table.h"

namespace liquidation {

using templates::strippedAt;
using templates::trimmed;

std::optional<double> avaluoOf(xbase::Table& ipavaluo, std::string_view account, int year) {
    namespace A = templates::IPAVALUO;
    const int fc = ipavaluo.fieldIndex(A::cuentapre), fp = ipavaluo.fieldIndex(A::periodo),
              fa = ipavaluo.fieldIndex(A::avaluo);
    std::optional<double> found;
    if (fc < 0 || fp < 0 || fa < 0) return found;
    const std::string acc = trimmed(account);
    ipavaluo.scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || static_cast<int>(r.number(fp)) != year) return true;
        if (strippedAt(r, fc) != acc) return true;
        found = r.number(fa);
        return false;
    });
    return found;
}

std::unordered_map<std::string, double> avaluosOfYear(xbase::Table& ipavaluo, int year) {
    namespace A = templates::IPAVALUO;
    const int fc = ipavaluo.fieldIndex(A::cuentapre), fp = ipavaluo.fieldIndex(A::periodo),
              fa = ipavaluo.fieldIndex(A::avaluo);
    std::unordered_map<std::string, double> avaluo;
    ipavaluo.scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || static_cast<int>(r.number(fp)) != year) return true;
        avaluo.emplace(strippedAt(r, fc), r.number(fa));
        return true;
    });
    return avaluo;
}

std::optional<std::string> accountOfCode(const std::filesystem::path& dataFolder,
                                         std::string_view typed) {
    const std::string code = trimmed(typed);
    if (code.empty()) return std::nullopt;
    namespace M = templates::IPMAE;
    auto ipmae = templates::openTable(dataFolder, M::kTable, xbase::OpenMode::ReadOnly);
    const int fc = ipmae->fieldIndex(M::codpre), fa = ipmae->fieldIndex(M::cuentapre);
    std::optional<std::string> found;
    ipmae->scan([&](const xbase::RecordRef& r) {
        if (r.deleted() || strippedAt(r, fc) != code) return true;
        found = strippedAt(r, fa);
        return false;
    });
    return found;
}

bool codeAccepted(const std::filesystem::path& dataFolder, std::string_view typed) {
    return trimmed(typed).empty() || accountOfCode(dataFolder, typed).has_value();
}

}  // namespace liquidation
