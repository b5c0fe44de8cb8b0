#pragma once
// The demonstration municipality's register: zones, sectors, strata and property types (when
// their tables are still empty), properties with their owners (people and companies, with the
// check digit of their tax ids), co-owners, and assessed values over the last five years up to
// `periodo`. `properties` is a few hundred for the demo folder, 100000 for the benchmarks.

#include <filesystem>

namespace app {

void makeDemoRegister(const std::filesystem::path& dataFolder, int properties, int periodo);

}  // namespace app
