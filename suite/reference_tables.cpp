#include "suite/reference_tables.h"

#include <algorithm>

#include "xbase/table.h"

namespace suite {

namespace fs = std::filesystem;

namespace {
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}
}  // namespace

const std::vector<std::string>& referenceTables() {
    static const std::vector<std::string> list = {"KVMAE", "KVMAEPRE", "KVBANCO", "KVINTPRE",
                                                  "KVDIR"};
    return list;
}

void placeReferenceTables(const fs::path& programFolder, const fs::path& dataFolder) {
    for (const auto& t : referenceTables()) {
        fs::path target = dataFolder / (t + ".DBF");
        bool present = false;
        for (const auto& e : fs::directory_iterator(dataFolder))
            if (upper(e.path().filename().string()) == t + ".DBF") present = true;
        if (!present) xbase::Table::copyFiles(programFolder / (t + ".ORG"), target);
    }
}

}  // namespace suite
