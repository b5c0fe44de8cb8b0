#pragma once
// The find window's rule: the first property, in code order (tag ipmaex1), whose cadastral
// code begins with a code typed in part, read through a handle of its own.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace reg {

// The record number of that property, rows marked deleted left out; 0 when none (or for an
// empty code). Throws xbase::Error when IPMAE cannot be read.
int64_t firstPropertyWithPrefix(const std::filesystem::path& dataFolder, std::string_view code);

}  // namespace reg
