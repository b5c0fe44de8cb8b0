#pragma once
// A transaction over several tables' files: writes are held until commit; commit is
// all-or-nothing even when the process dies in the middle; rollback leaves every file as it was.

#include <cstdint>
#include <cstddef>
#include <filesystem>

namespace xbase {

class File;

// Rolls back, in `folder`, every journal left by a commit whose process died in the middle.
// Called by Table::open before it reads a table of that folder.
void recoverJournals(const std::filesystem::path& folder);

class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Hooks called by File while it belongs to this transaction.
    size_t fileRead(File& f, uint64_t off, void* buf, size_t n);
    void fileWrite(File& f, uint64_t off, const void* buf, size_t n);
    uint64_t fileSize(File& f);
    void fileTruncate(File& f, uint64_t size);
};

}  // namespace xbase
