#pragma once
// Orders kept in memory, for working tables that have no compound index file: a MemoryIndex is an
// IndexSet the table keeps current on every write, so a work area walks and seeks it as it would
// a tag. Keys are compiled and compared as the compound index's are (xbase/index/key.h).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xbase/order.h"
#include "xbase/value.h"

namespace xbase {

class Table;

class MemoryIndex : public IndexSet {
  public:
    explicit MemoryIndex(Table& table);
    ~MemoryIndex() override;
    // Creates a memory index for `table`, attaches it as the table's order set and returns it.
    static MemoryIndex& attach(Table& table);

    std::vector<std::string> tagNames() const override;
    Order* tag(const std::string& name) override;
    void createTag(const std::string& name, const std::string& keyExpression) override;
    void deleteTag(const std::string& name) override;
    void reindex() override;

    void rowAppended(uint32_t recno, const char* after) override;
    void rowChanged(uint32_t recno, const char* before, const char* after) override;
    void tableZapped() override;
    std::vector<File*> files() override { return {}; }

    class Tag;

  private:
    Table& table_;
    std::map<std::string, std::unique_ptr<Tag>> tags_;  // by upper-case name
};

}  // namespace xbase
