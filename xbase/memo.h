#pragma once
// The memo file of a table: .FPT (FoxPro: big-endian header with the next free block and the
// block size; each memo a typed, length-prefixed block chain) or .DBT (dBASE III: 512-byte
// blocks, the text ended by 0x1A 0x1A). Memos are bytes here; the table converts code pages.
// A memo that grows past its chain gets a new chain at the end of the file; the old one is left
// to the next pack or copy, as the family does.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace xbase {

class File;

class MemoFile {
  public:
    enum class Kind { Fpt, Dbt };

    // The kind follows the extension (.DBT is dBASE III, anything else .FPT).
    static std::unique_ptr<MemoFile> open(const std::filesystem::path& path, bool writable);
    static std::unique_ptr<MemoFile> create(const std::filesystem::path& path, Kind kind,
                                            uint16_t blockSize = 64);
    ~MemoFile();

    Kind kind() const { return kind_; }
    uint32_t blockSize() const { return blockSize_; }
    bool lengthPrefixed() const { return dbase4_; }  // a dBASE IV .DBT
    File& file() { return *file_; }
    const std::filesystem::path& path() const;

    // The memo starting at `block`; empty for block 0. Throws BadFormat on a pointer past the end.
    std::string read(uint32_t block);
    // Stores `data`, in place over the chain at `oldBlock` when it fits there, otherwise in a new
    // chain at the end; returns the first block, 0 for empty data. The caller holds the memo lock
    // in shared use (the next free block is re-read from the file each time).
    uint32_t write(uint32_t oldBlock, std::string_view data);
    // While the caller keeps the memo lock held from one write to the next (a transaction), no
    // other user grows the file: the end one new chain left is where the next one goes, without
    // asking the file. Off again when the lock is let go.
    void keepEnd(bool keep);
    // Empties the file to its header.
    void zap();

  private:
    MemoFile(std::unique_ptr<File> f, Kind kind);
    void readHeader();
    void writeHeader(uint32_t nextFree);
    void writeNextFree(uint32_t block);
    uint32_t firstBlock() const;
    uint32_t chainBlocks(uint32_t block);  // blocks taken by the memo at `block`
    uint32_t blocksFor(size_t bytes) const;

    std::unique_ptr<File> file_;
    Kind kind_;
    uint32_t blockSize_ = 64;
    bool dbase4_ = false;  // a .DBT with length-prefixed blocks
    bool keepEnd_ = false;
    uint64_t end_ = 0;  // the file's end after the last new chain, while keepEnd_ (0: not known)
};

}  // namespace xbase
