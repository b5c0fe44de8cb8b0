#pragma once
// The family's compact index files as a table's set of orders: a compound .CDX (named tags, the
// structural one opened with its table) or a single-tag .IDX. Every write of the table reaches
// every tag under the table's header lock; readers in other processes see it at their next call.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xbase/field.h"
#include "xbase/index/key.h"
#include "xbase/index/tree.h"
#include "xbase/order.h"

namespace xbase {
class File;
class Table;
class Transaction;
}  // namespace xbase

namespace xbase::index {

// What an index needs of its table: the structure, the rows, the header lock.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual const FieldList& fields() const = 0;
    virtual const Table* table() const { return nullptr; }
    virtual uint32_t recordCount() = 0;
    virtual std::string rawRecord(uint32_t recno) = 0;
    // Every record in file order, deleted ones too; the callback returns false to stop.
    virtual void scan(const std::function<bool(uint32_t recno, const char* record)>& fn) = 0;
    virtual bool exclusive() const = 0;
    virtual bool readOnly() const = 0;
    // Runs an index write under the table's header lock. `appending`: the table is appending a
    // row and holds that lock already.
    virtual void underHeaderLock(bool appending, const std::function<void()>& write) = 0;
    // Writes what the table holds back (a row appended blank in a transaction) before the
    // orders are read.
    virtual void settle() {}
};

std::unique_ptr<RowSource> tableRows(Table& table);

class CompactIndex;

// One tag: an order over the table's rows.
class IndexTag : public Order {
  public:
    IndexTag(CompactIndex& set, std::string name, std::string expr, KeySpec spec);

    std::string tagName() const override { return name_; }
    std::string keyExpression() const override { return expr_; }
    char keyType() const override { return spec_.type; }
    uint32_t first() override;
    uint32_t last() override;
    uint32_t next(uint32_t recno) override;
    uint32_t prev(uint32_t recno) override;
    size_t nextRows(uint32_t recno, uint32_t* out, size_t max) override;
    uint32_t seek(const Value& key, bool prefix, uint32_t* nearest = nullptr) override;

    int keyLength() const { return spec_.length; }
    const KeySpec& spec() const { return spec_; }
    // The tag's key of a raw record.
    std::string keyOf(const char* record) const;

  private:
    friend class CompactIndex;
    bool begin();
    // Runs one read, again while a writer in another process changed the tree under it.
    template <typename Fn>
    uint32_t reading(Fn&& fn);
    void forget() {
        posGeneration_ = ~0ull;
        posRecno_ = 0;
        posKey_.clear();
    }
    uint32_t remember(const Tree::Pos& p);
    Tree::Pos counted(Tree::Pos p, bool forward);
    uint32_t countSeen_ = 0;  // the record count as last read
    Tree::Pos locate(uint32_t recno, bool& exact);

    CompactIndex* set_;
    std::string name_;
    std::string expr_;
    KeySpec spec_;
    std::unique_ptr<Tree> tree_;  // null while the tag is missing from the file
    uint32_t headerOffset_ = 0;
    uint64_t posGeneration_ = ~0ull;
    Tree::Pos pos_;
    uint32_t posRecno_ = 0;
    std::string posKey_;
    std::string keyBuffer_;
    std::string unusable_;  // why this tag cannot be used, for one this engine cannot keep
    // Keys held back (exclusive use, a transaction), not yet in the tree: one a record number,
    // followed by zeroed room for the next.
    std::vector<char> pendKeys_;
    std::vector<uint32_t> pendRecnos_;
};

class CompactIndex : public IndexSet {
  public:
    // A compound file: opened (it must exist) or created empty (replacing any file there).
    static std::unique_ptr<CompactIndex> openCompound(const std::filesystem::path& path,
                                                      std::unique_ptr<RowSource> rows);
    static std::unique_ptr<CompactIndex> createCompound(const std::filesystem::path& path,
                                                        std::unique_ptr<RowSource> rows);
    // A single-tag file, named by its stem.
    static std::unique_ptr<CompactIndex> openSingle(const std::filesystem::path& path,
                                                    std::unique_ptr<RowSource> rows);
    static std::unique_ptr<CompactIndex> createSingle(const std::filesystem::path& path,
                                                      std::unique_ptr<RowSource> rows,
                                                      const std::string& keyExpression);
    ~CompactIndex() override;

    // In the order the tags were created (a replaced tag counts as new): the first is the
    // table's first tag. The directory in the file is by name, as the format has it.
    std::vector<std::string> tagNames() const override;
    Order* tag(const std::string& name) override;
    // Creates or replaces a tag, built from the table's rows. Compound files only.
    void createTag(const std::string& name, const std::string& keyExpression) override;
    void deleteTag(const std::string& name) override;
    void reindex() override;
    void rowAppended(uint32_t recno, const char* after) override;
    void rowChanged(uint32_t recno, const char* before, const char* after) override;
    void tableZapped() override;
    void rowAbandoned(uint32_t recno, const char* record) override;
    std::vector<File*> files() override;
    std::vector<std::pair<File*, std::filesystem::path>> rebuildBeside() override;
    void besideDone(bool kept) override;
    void transactionLeft() override;
    void prepareCommit() override;

    // Walks every tag: key order, tree shape, one key per row (visible and deleted), each key
    // equal to its row's. Empty when the index is sound.
    std::vector<std::string> check();
    // Writes what exclusive use held back.
    void flush();
    const std::filesystem::path& path() const { return path_; }
    bool compound() const { return compound_; }
    // Set for a structural file: told when the file comes into being (true) and when it is
    // removed with its last tag (false), so that the table keeps its header flag in step.
    std::function<void(bool)> onFilePresence;

    RowSource& rows() { return *rows_; }

  private:
    friend class IndexTag;
    CompactIndex(std::filesystem::path path, std::unique_ptr<RowSource> rows, bool compound);
    void openFile(bool create);
    void markOpen(File& f);
    void loadTags();
    void openTags();
    void prepare(bool forWrite);  // per-operation sharing and cache checks
    void applyPending();          // appended keys held back enter their trees
    IndexTag* findTag(const std::string& name) const;
    std::unique_ptr<IndexTag> makeTag(const std::string& name, const std::string& expr);
    void buildKeys(const std::vector<IndexTag*>& tags, std::vector<std::vector<char>>& keys,
                   std::vector<std::vector<uint32_t>>& recnos);
    void rewrite(const std::vector<std::pair<std::string, std::string>>& tags);

    void writing(const std::function<void()>& fn, bool appending = false);
    void bumpCounter();
    std::vector<std::string> checkNow();

    // The family's sharing of the file: writers hold one byte at 0x7FFFFFFE exclusively and
    // advance the change counter in the file's header; a reader takes the byte shared before
    // it reads from the file and drops what it cached when the counter moved.
    template <typename Fn>
    auto guarded(Fn&& fn) -> decltype(fn());
    void waitLock(bool exclusive);
    void lockForWrite();
    void unlockWrite();
    void readLock();
    void endRead();
    uint32_t readCounter();
    void checkCounter();
    void takeCounter(uint32_t counter);
    void invalidateAll();
    void beginTransactionWrite();
    uint32_t diskCounter();
    bool txnBaseKnown_ = false;
    uint32_t txnBase_ = 0;
    bool writeLocked_ = false;
    bool readLocked_ = false;
    int sessionDepth_ = 0;
    bool counterKnown_ = false;
    uint32_t seenCounter_ = 0;

    std::filesystem::path path_;
    std::unique_ptr<RowSource> rows_;
    bool compound_;
    std::unique_ptr<File> file_;
    std::unique_ptr<PageStore> store_;
    std::unique_ptr<Tree> dir_;  // compound: the tag directory
    // While a rebuild beside is pending: the file it replaces, with its pages.
    std::unique_ptr<File> oldFile_;
    std::unique_ptr<PageStore> oldStore_;
    void reopenTags();
    Transaction* lastTxn_ = nullptr;  // the transaction the file was in at the last call
    std::vector<std::unique_ptr<IndexTag>> tags_;  // in directory (name) order
    std::vector<std::unique_ptr<IndexTag>> gone_;  // tags dropped while an Order* may be held
};

}  // namespace xbase::index
