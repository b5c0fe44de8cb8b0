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
    void settle() override { t_->settleAppend(); }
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
fs::path structuralPath(const fs::path& table) {
    std::string ext = table.extension().string();
    bool lower = !ext.empty() && ext.size() > 1 && std::islower(static_cast<unsigned char>(ext[1]));
    return resolvePath(table.parent_path(), table.stem().string() + (lower ? ".cdx" : ".CDX"));
}
fs::path structuralPath(const Table& t) {
    return structuralPath(t.path());
}

void keepFlag(index::CompactIndex& set, Table& t) {
    set.onFilePresence = [&t](bool present) {
        uint8_t f = t.tableFlags();
        uint8_t want = present ? (f | kStructuralFlag) : (f & ~kStructuralFlag);
        if (want != f) t.setTableFlags(want);
    };
}

// The orders of a table that has single-tag files beside (or instead of) its structural tags.
// Tags are created in, and dropped from, the structural file.
class IndexGroup : public IndexSet {
  public:
    IndexGroup(Table& t, std::unique_ptr<IndexSet> structural)
        : table_(&t), structural_(std::move(structural)) {}

    IndexSet& structural() {
        if (!structural_) {
            auto set = index::CompactIndex::createCompound(structuralPath(*table_),
                                                           index::tableRows(*table_));
            keepFlag(*set, *table_);
            set->onFilePresence(true);
            structural_ = std::move(set);
        }
        return *structural_;
    }
    void add(std::unique_ptr<index::CompactIndex> single) { singles_.push_back(std::move(single)); }

    std::vector<std::string> tagNames() const override {
        std::vector<std::string> names;
        if (structural_) names = structural_->tagNames();
        for (const auto& s : singles_)
            for (auto& n : s->tagNames()) names.push_back(n);
        return names;
    }
    Order* tag(const std::string& name) override {
        if (Order* o = structural_ ? structural_->tag(name) : nullptr) return o;
        for (auto& s : singles_)
            if (Order* o = s->tag(name)) return o;
        return nullptr;
    }
    void createTag(const std::string& name, const std::string& expr) override {
        IndexSet& set = structural();
        bool first = set.tagNames().empty();
        try {
            set.createTag(name, expr);
        } catch (...) {
            // A compound file without tags would not open again: a first tag that fails takes
            // the file and the header flag with it.
            if (first) dropStructural();
            throw;
        }
    }
    void deleteTag(const std::string& name) override { structural().deleteTag(name); }
    void reindex() override {
        each([](IndexSet& s) { s.reindex(); });
    }
    void rowAppended(uint32_t recno, const char* after) override {
        each([&](IndexSet& s) { s.rowAppended(recno, after); });
    }
    void rowChanged(uint32_t recno, const char* before, const char* after) override {
        each([&](IndexSet& s) { s.rowChanged(recno, before, after); });
    }
    void rowAbandoned(uint32_t recno, const char* record) override {
        each([&](IndexSet& s) { s.rowAbandoned(recno, record); });
    }
    void tableZapped() override {
        each([](IndexSet& s) { s.tableZapped(); });
    }
    void prepareCommit() override {
        each([](IndexSet& s) { s.prepareCommit(); });
    }
    void transactionLeft() override {
        each([](IndexSet& s) { s.transactionLeft(); });
    }
    std::vector<File*> files() override {
        std::vector<File*> all;
        each([&](IndexSet& s) {
            for (File* f : s.files()) all.push_back(f);
        });
        return all;
    }
    std::vector<std::pair<File*, fs::path>> rebuildBeside() override {
        std::vector<std::pair<File*, fs::path>> all;
        try {
            each([&](IndexSet& s) {
                auto some = s.rebuildBeside();
                all.insert(all.end(), some.begin(), some.end());
            });
        } catch (...) {
            besideDone(false);
            throw;
        }
        return all;
    }
    void besideDone(bool kept) override {
        each([&](IndexSet& s) { s.besideDone(kept); });
    }
    std::vector<std::string> check() {
        std::vector<std::string> problems;
        if (auto* c = dynamic_cast<index::CompactIndex*>(structural_.get())) problems = c->check();
        for (auto& s : singles_)
            for (auto& p : s->check()) problems.push_back(p);
        return problems;
    }

  private:
    void dropStructural() {
        try {
            fs::path p = structuralPath(*table_);
            structural_.reset();
            std::error_code ec;
            fs::remove(p, ec);
            uint8_t f = table_->tableFlags();
            if (f & kStructuralFlag) table_->setTableFlags(f & ~kStructuralFlag);
        } catch (...) {
        }
    }
    template <typename Fn>
    void each(Fn&& fn) {
        if (structural_) fn(*structural_);
        for (auto& s : singles_) fn(*s);
    }

    Table* table_;
    std::unique_ptr<IndexSet> structural_;
    std::vector<std::unique_ptr<index::CompactIndex>> singles_;
};

// The table's group of orders, attached now when it has none.
IndexGroup& groupOf(Table& table) {
    if (auto* g = dynamic_cast<IndexGroup*>(table.indexes())) return *g;
    if (table.indexes())
        throw Error(ErrorCode::Exists, "table " + table.name() + " has other orders attached");
    auto group = std::make_unique<IndexGroup>(table, nullptr);
    IndexGroup& ref = *group;
    table.setIndexes(std::move(group));
    return ref;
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
    // A table's compound file is removed with its last tag: one without tags lost its directory.
    if (set->tagNames().empty())
        throw Error(ErrorCode::DamagedIndex, "damaged index " + p.string() + ": no tags listed");
    keepFlag(*set, table);
    return std::make_unique<IndexGroup>(table, std::move(set));
}

void discardStructuralIndex(const fs::path& tableIn) {
    constexpr uint64_t kOpenMarker = 0x7FFFFFFF;  // held by every handle of the table
    fs::path table = resolvePath(tableIn);
    auto dbf = File::open(table, File::Mode::ReadWrite);
    if (!dbf->tryLock(kOpenMarker, 1, true) || !dbf->mark(true))
        throw Error(ErrorCode::InUse, "table in use by another user: " + table.filename().string());
    fs::path cdx = structuralPath(table);
    std::error_code ec;
    fs::remove(cdx, ec);
    if (ec) throw Error(ErrorCode::Io, "cannot delete " + cdx.string() + ": " + ec.message());
    unsigned char flags = 0;
    if (dbf->read(28, &flags, 1) == 1 && (flags & kStructuralFlag)) {
        flags = static_cast<unsigned char>(flags & ~kStructuralFlag);
        dbf->write(28, &flags, 1);
        dbf->sync();
    }
}

IndexSet& createStructuralIndex(Table& table) {
    IndexGroup& group = groupOf(table);
    group.structural();
    return group;
}

Order& attachIndexFile(Table& table, const fs::path& path) {
    fs::path p = resolvePath(path);
    if (!fileExists(p)) throw Error(ErrorCode::NotFound, "no index file " + path.string());
    auto single = index::CompactIndex::openSingle(p, index::tableRows(table));
    Order& order = *single->tag(single->tagNames().front());
    groupOf(table).add(std::move(single));
    return order;
}

Order& createIndexFile(Table& table, const fs::path& path, const std::string& keyExpression) {
    auto single = index::CompactIndex::createSingle(resolvePath(path), index::tableRows(table),
                                                    keyExpression);
    Order& order = *single->tag(single->tagNames().front());
    groupOf(table).add(std::move(single));
    return order;
}

std::vector<std::string> checkIndexes(Table& table) {
    if (auto* g = dynamic_cast<IndexGroup*>(table.indexes())) return g->check();
    return {};
}

}  // namespace xbase
