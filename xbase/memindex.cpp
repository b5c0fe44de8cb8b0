#include "xbase/memindex.h"

#include <bit>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace xbase {

namespace {

std::string trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return std::string(s.substr(b, e - b + 1));
}

char keyTypeOf(char fieldType) {
    switch (fieldType) {
        case 'N':
        case 'F':
        case 'I':
        case 'Y':
        case 'B':
            return 'N';
        case 'D':
            return 'D';
        default:
            return 'C';
    }
}

}  // namespace

std::string KeyExpr::encodeNumber(double d) {
    if (d == 0) d = 0;  // -0 and +0 are one key
    auto bits = std::bit_cast<uint64_t>(d);
    bits = (bits & 0x8000000000000000ull) ? ~bits : bits ^ 0x8000000000000000ull;
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return out;
}

std::optional<KeyExpr> KeyExpr::parse(const Table& table, std::string_view expression) {
    KeyExpr k;
    size_t start = 0;
    while (start <= expression.size()) {
        size_t plus = expression.find('+', start);
        std::string name = trimmed(expression.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        int f = table.fieldIndex(name);
        if (f < 0) return std::nullopt;
        k.fields_.push_back(f);
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    if (k.fields_.empty()) return std::nullopt;
    const FieldList& defs = table.fields();
    k.type_ = keyTypeOf(defs[k.fields_[0]].type);
    // Several fields make a character key only: "+" of numbers is a sum, which is not a key form
    // the system uses.
    if (k.fields_.size() > 1) {
        for (int f : k.fields_)
            if (keyTypeOf(defs[f].type) != 'C') return std::nullopt;
    }
    for (int f : k.fields_) k.length_ += static_cast<size_t>(defs[f].width);
    return k;
}

std::string KeyExpr::key(const RecordRef& record) const {
    if (type_ == 'N') return encodeNumber(record.number(fields_[0]));
    if (type_ == 'D') {
        Value v = record.value(fields_[0]);
        return encodeNumber(v.isDate() ? v.date().jdn : 0);
    }
    std::string out;
    out.reserve(length_);
    for (int f : fields_) out += record.raw(f);
    return out;
}

std::string KeyExpr::searchKey(const Value& v) const {
    switch (v.type()) {
        case ValueType::Character:
            if (type_ == 'C') return utf8ToCp1252(v.str());
            break;
        case ValueType::Numeric:
            if (type_ == 'N') return encodeNumber(v.num());
            break;
        case ValueType::Date:
            if (type_ == 'D') return encodeNumber(v.date().jdn);
            break;
        default:
            break;
    }
    throw Error(ErrorCode::TypeMismatch, "Seek value does not match the order's key type");
}

class MemoryIndex::Tag : public Order {
  public:
    Tag(Table& table, std::string name, std::string expression, KeyExpr key)
        : table_(table), name_(std::move(name)), expr_(std::move(expression)), key_(key) {
        rebuild();
    }

    std::string tagName() const override { return name_; }
    std::string keyExpression() const override { return expr_; }
    char keyType() const override { return key_.keyType(); }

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
        std::string k = key_.searchKey(key);
        // An exact character seek matches the key padded with blanks, as stored.
        if (!prefix && key_.keyType() == 'C' && k.size() < key_.keyLength())
            k.append(key_.keyLength() - k.size(), ' ');
        auto it = entries_.lower_bound({k, 0});
        bool hit = it != entries_.end() &&
                   (prefix ? it->first.compare(0, k.size(), k) == 0 : it->first == k);
        if (nearest) *nearest = it == entries_.end() ? 0 : it->second;
        return hit ? it->second : 0;
    }

    void rebuild() {
        entries_.clear();
        keys_.assign(1, {});
        table_.scan([&](const RecordRef& r) {
            add(r.recno(), key_.key(r));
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
        add(recno, key_.key(RecordRef(table_, recno, after)));
    }
    void clear() {
        entries_.clear();
        keys_.assign(1, {});
    }

  private:
    using Entries = std::set<std::pair<std::string, uint32_t>>;
    Entries::iterator find(uint32_t recno) {
        if (recno == 0 || recno >= keys_.size()) return entries_.end();
        return entries_.find({keys_[recno], recno});
    }

    Table& table_;
    std::string name_;
    std::string expr_;
    KeyExpr key_;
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
    auto key = KeyExpr::parse(table_, keyExpression);
    if (!key) throw Error(ErrorCode::Invalid, "Unsupported key expression: " + keyExpression);
    std::string upper = upperText(name);
    tags_[upper] = std::make_unique<Tag>(table_, upper, upperText(keyExpression), *key);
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
