#include "xbase/memindex.h"

#include <set>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/index/key.h"
#include "xbase/table.h"

namespace xbase {

class MemoryIndex::Tag : public Order {
  public:
    Tag(Table& table, std::string name, std::string expression, index::KeySpec key)
        : table_(table),
          name_(std::move(name)),
          expr_(std::move(expression)),
          key_(std::move(key)) {
        rebuild();
    }

    std::string tagName() const override { return name_; }
    std::string keyExpression() const override { return expr_; }
    char keyType() const override { return key_.type; }

    uint32_t first() override { return entries_.empty() ? 0 : entries_.begin()->second; }
    uint32_t last() override { return entries_.empty() ? 0 : entries_.rbegin()->second; }
    uint32_t next(uint32_t recno) override {
        auto it = find(recno);
        if (it == entries_.end() || ++it == entries_.end()) return 0;
        return it->second;
    }
    uint32_t prev(uint32_t recno) override {
        auto it = find(recno);
        if (it == entries_.end() || it == entries_.begin()) return 0;
        return (--it)->second;
    }
    uint32_t seek(const Value& key, bool prefix, uint32_t* nearest) override {
        auto k = index::seekKey(key, key_.type, key_.length, prefix);
        if (!k)
            throw Error(ErrorCode::TypeMismatch, "Seek value does not match the key of " + name_);
        auto it = entries_.lower_bound({*k, 0});
        bool hit = it != entries_.end() && it->first.compare(0, k->size(), *k) == 0;
        if (nearest) *nearest = it == entries_.end() ? 0 : it->second;
        return hit ? it->second : 0;
    }

    void rebuild() {
        entries_.clear();
        keys_.assign(1, {});
        table_.scan([&](const RecordRef& r) {
            add(r.recno(), keyOf(r.bytes()));
            return true;
        });
    }
    void add(uint32_t recno, std::string k) {
        if (keys_.size() <= recno) keys_.resize(recno + 1);
        entries_.emplace(k, recno);
        keys_[recno] = std::move(k);
    }
    void change(uint32_t recno, const char* after) {
        if (recno < keys_.size()) entries_.erase({keys_[recno], recno});
        add(recno, keyOf(after));
    }
    void clear() {
        entries_.clear();
        keys_.assign(1, {});
    }

  private:
    using Entries = std::set<std::pair<std::string, uint32_t>>;
    std::string keyOf(const char* record) const {
        std::string k(static_cast<size_t>(key_.length), '\0');
        key_.eval(record, k.data());
        return k;
    }
    Entries::iterator find(uint32_t recno) {
        if (recno == 0 || recno >= keys_.size()) return entries_.end();
        return entries_.find({keys_[recno], recno});
    }

    Table& table_;
    std::string name_;
    std::string expr_;
    index::KeySpec key_;
    Entries entries_;                // (key, recno): equal keys in record-number order
    std::vector<std::string> keys_;  // by record number
};

MemoryIndex::MemoryIndex(Table& table) : table_(table) {}
MemoryIndex::~MemoryIndex() = default;

MemoryIndex& MemoryIndex::attach(Table& table) {
    auto set = std::make_unique<MemoryIndex>(table);
    MemoryIndex& ref = *set;
    table.setIndexes(std::move(set));
    return ref;
}

std::vector<std::string> MemoryIndex::tagNames() const {
    std::vector<std::string> out;
    for (const auto& [name, tag] : tags_) out.push_back(name);
    return out;
}

Order* MemoryIndex::tag(const std::string& name) {
    auto it = tags_.find(upperText(name));
    return it == tags_.end() ? nullptr : it->second.get();
}

void MemoryIndex::createTag(const std::string& name, const std::string& keyExpression) {
    index::KeySpec key = index::compileKey(&table_, table_.fields(), keyExpression);
    std::string upper = upperText(name);
    tags_[upper] = std::make_unique<Tag>(table_, upper, upperText(keyExpression), std::move(key));
}

void MemoryIndex::deleteTag(const std::string& name) {
    if (!tags_.erase(upperText(name))) throw Error(ErrorCode::NotFound, "Tag not found: " + name);
}

void MemoryIndex::reindex() {
    for (auto& [name, tag] : tags_) tag->rebuild();
}

void MemoryIndex::rowAppended(uint32_t recno, const char* after) {
    for (auto& [name, tag] : tags_) tag->change(recno, after);
}

void MemoryIndex::rowChanged(uint32_t recno, const char*, const char* after) {
    for (auto& [name, tag] : tags_) tag->change(recno, after);
}

void MemoryIndex::tableZapped() {
    for (auto& [name, tag] : tags_) tag->clear();
}

}  // namespace xbase
