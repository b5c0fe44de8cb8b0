#pragma once
// Small data folders for the context, buffering and query tests: a temporary folder removed at
// the end, and tables built from a field list and a few rows.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "xbase/table.h"

namespace xbase::testing {

class TempFolder {
  public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ctx_XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Creates `name` in `folder` with `fields` and `rows`; rows whose number is in `deleted` are
// marked deleted. The table is closed again so that tests open it as the system would.
inline void makeTable(const std::filesystem::path& folder, const std::string& name,
                      const FieldList& fields, const std::vector<std::vector<Value>>& rows,
                      const std::vector<uint32_t>& deleted = {}) {
    auto t = Table::create(folder / name, fields);
    for (const auto& r : rows) t->append(r);
    for (uint32_t n : deleted) t->setDeleted(n, true);
}

}  // namespace xbase::testing
