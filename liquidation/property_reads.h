#pragma once
// What the money paths read of a property: its assessed value for a year, the assessed values
// of a year for every account, and the account of a cadastral code. The register, billing and
// their screens read them here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace xbase {
class Table;
}

namespace liquidation {

// The assessed value of `account` (trimmed) for `year`: the first visible IPAVALUO row of both
// in stored order; none when there is no such row.
std::optional<double> avaluoOf(xbase::Table& ipavaluo, std::string_view account, int year);
// The same for every account at once: account (trimmed) -> value.
std::unordered_map<std::string, double> avaluosOfYear(xbase::Table& ipavaluo, int year);
// The account (trimmed) of the first visible IPMAE property with this cadastral code (typed,
// trimmed); none when the code is empty or no property has it.
std::optional<std::string> accountOfCode(const std::filesystem::path& dataFolder,
                                         std::string_view typed);

// Whether a cadastral code typed may stand in a code box: empty, or some property has it.
bool codeAccepted(const std::filesystem::path& dataFolder, std::string_view typed);

}  // namespace liquidation
