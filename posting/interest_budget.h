#pragma once
// The suite's mapping of an interest account to its two budget codes (KVINTPRE: CONTA_PART to
// CONTA_CO2 and CONTA_CO3), read once a posting. An account is mapped when a row names it and
// gives both codes.

#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace posting {

class InterestBudget {
  public:
    // The table of the data folder; without it no account is mapped.
    explicit InterestBudget(const std::filesystem::path& dataFolder);
    // The two codes of `account` (compared without surrounding blanks), or null when unmapped.
    const std::pair<std::string, std::string>* find(const std::string& account) const;

  private:
    std::map<std::string, std::pair<std::string, std::string>> pairs_;
};

}  // namespace posting
