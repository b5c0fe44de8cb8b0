#include "xbase/index/structural.h"

#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/index/compact_index.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

namespace xbase {
namespace {

constexpr uint8_t kStructuralFlag = 0x01;

// A table's rows as the index layer reads them.
class TableRows : public index::RowSource {
  public:
    explicit TableRows(Table& t) : t_(&t) {}
    const FieldList& fields() const override { return t_->fields(); }
    const Table* table() const override { return t_; }
    uint32_t recordCount() override { return t_->recordCount(); }
    std::string rawRecord(uint32_t recno) override { return t_->rawRecord(recno); }
    void scan(const std::function<bool(uint32_t, const char*)>& fn) override {
        t_->scan([&](const RecordRef& r) { return fn(r.recno(), r.bytes()); });
    }
    bool exclusive() const override { return t_->mode() == OpenMode::Exclusive; }
    bool readOnly() const override { return t_->mode() == OpenMode::ReadOnly; }
    void underHeaderLock(bool appending, const std::function<void()>& write) override {
        if (appending)
            write();  // an append holds the header lock already
        else
            t_->underHeaderLock(write);
    }

  private:
    Table* t_;
};

// The .CDX beside the table: the spelling on disk when there is one, else the table's stem
// with an extension in the case of the table's.
fs::path structuralPath(const Table& t) {
    std::string ext = t.path().extension().string();
    bool lower = !ext.empty() && ext.size() > 1 && std::islower(static_cast<unsigned char>(ext[1]));
    return resolvePath(t.path().parent_path(),
                       t.path().stem().string() + (lower ? ".cdx" : ".CDX"));
}

void keepFlag(index::CompactIndex& set, Table& t) {
    set.onFilePresence = [&t](bool present) {
        uint8_t f = t.tableFlags();
        uint8_t want = present ? (f | kStructuralFlag) : (f & ~kStructuralFlag);
        if (want != f) t.setTableFlags(want);
    };
}

}  // namespace

std::unique_ptr<index::RowSource> index::tableRows(Table& table) {
    return std::make_unique<TableRows>(table);
}

std::unique_ptr<IndexSet> openStructuralIndex(Table& table) {
    // As in the family, the header flag says whether the table has a structural index; a file
    // of the same name without the flag is not the table's. The flag without the file: the
    // family refuses the table; here it opens without orders, and the reindex pass can build
    // them again.
    if (!(table.tableFlags() & kStructuralFlag)) return nullptr;
    fs::path p = structuralPath(table);
    if (!fileExists(p)) return nullptr;
    auto set = index::CompactIndex::openCompound(p, index::tableRows(table));
    keepFlag(*set, table);
    return set;
}

IndexSet& createStructuralIndex(Table& table) {
    if (auto* existing = dynamic_cast<index::CompactIndex*>(table.indexes())) return *existing;
    if (table.indexes())
        throw Error(ErrorCode::Exists, "table " + table.name() + " has orders already");
    auto set = index::CompactIndex::createCompound(structuralPath(table), index::tableRows(table));
    keepFlag(*set, table);
    set->onFilePresence(true);
    index::CompactIndex& ref = *set;
    table.setIndexes(std::move(set));
    return ref;
}

std::vector<std::string> checkIndexes(Table& table) {
    if (auto* set = dynamic_cast<index::CompactIndex*>(table.indexes())) return set->check();
    return {};
}

}  // namespace xbase
