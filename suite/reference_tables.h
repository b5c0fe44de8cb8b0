#pragma once
// What the office suite would leave in a data folder, supplied by this build, which has no
// suite: the reference tables the system only reads (chart of accounts,
// budget chart, banks, interest budget mapping, counterparties).

#include <filesystem>
#include <string>
#include <vector>

namespace suite {

// The suite's tables of a data folder, made from their templates in the program folder.
const std::vector<std::string>& referenceTables();

// Creates each missing reference table of the data folder from its template; existing ones stay.
void placeReferenceTables(const std::filesystem::path& programFolder,
                          const std::filesystem::path& dataFolder);

}  // namespace suite
