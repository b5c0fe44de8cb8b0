#pragma once
// The one door to the disk: every read, write and byte-range lock of the engine's files goes
// through File, so that a transaction can hold and journal writes in one place.
// Locks are open-file-description locks (F_OFD_SETLK): they belong to this open file, not to the
// process, so closing another descriptor of the same file does not drop them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

class Transaction;

class File {
  public:
    enum class Mode { ReadOnly, ReadWrite, Create /* create or truncate, read-write */ };

    static std::unique_ptr<File> open(const std::filesystem::path& path, Mode mode);
    // For files recovery finds on a shared folder, which anyone may have planted: the last path
    // component is never followed when it is a symbolic link, the open never waits (a FIFO), and
    // what is opened must be a plain file with one name. Create makes a new file only (never one
    // that exists). Throws Error(BadFormat) naming the file when it is anything else.
    static std::unique_ptr<File> openRegular(const std::filesystem::path& path, Mode mode);
    // The path the kernel holds for this open file, links resolved; empty when unknown.
    std::filesystem::path realPath() const;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool writable() const { return mode_ != Mode::ReadOnly; }

    // Reads up to n bytes at off; returns the count read (short at the end of the file).
    size_t read(uint64_t off, void* buf, size_t n);
    // Writes n bytes at off, extending the file as needed. Throws Error(Io) on failure.
    void write(uint64_t off, const void* buf, size_t n);
    uint64_t size();
    void truncate(uint64_t size);
    // Forces written data to the disk.
    void sync();
    // Renames the file on disk over `to` (replacing it at once); this open file and its locks
    // stay, and path() becomes `to`.
    void rename(const std::filesystem::path& to);

    // Byte-range locks, never waiting: true when taken. Shared (read) or exclusive (write).
    bool tryLock(uint64_t off, uint64_t len, bool exclusive);
    void unlock(uint64_t off, uint64_t len);
    // Whether some other open file holds a lock over the range that conflicts with `exclusive`.
    bool lockedByOther(uint64_t off, uint64_t len, bool exclusive);
    // The mark the family's programs put on an open table file on this system: a whole-file
    // flock(), shared for a shared open and exclusive for an exclusive one, never waiting; it
    // belongs to this open file and goes with it. False when another open file holds one that
    // conflicts. On file systems that carry flock() as a byte-range lock over the whole file
    // (NFS, SMB), where the mark would shut out every record lock, none is taken (true).
    bool mark(bool exclusive);

    // The transaction whose journal holds this file's writes, or null.
    Transaction* transaction() const { return txn_; }
    void setTransaction(Transaction* txn) { txn_ = txn; }

    // Raw descriptor, for the transaction layer alone.
    int fd() const { return fd_; }

    // Serves reads from a read-only mapping of the file, when it lies on a local disk: the page
    // cache keeps the mapping current with every write of any process, as it does what pread
    // returns, and a read then costs no system call. Files on network shares, whose clients do
    // not keep a mapping coherent with other machines' writes, are read with pread as before.
    // The mapping follows the file as it grows; a file cut short under it by another handle or
    // process is read with pread again from then on (the fault is caught, not fatal).
    void mapForReads();
    bool mappedForReads() const { return view_ != nullptr; }
    // Lets go of the mapping's pages over a range read once (a pass over a large file), so that
    // the pass keeps few of them in this process; a later read maps them again. Only whole 2 MB
    // spans of the range are let go.
    void releaseRead(uint64_t off, uint64_t n);

  private:
    File(std::filesystem::path path, int fd, Mode mode);
    size_t rawRead(uint64_t off, void* buf, size_t n);
    void rawWrite(uint64_t off, const void* buf, size_t n);
    bool readMapped(uint64_t off, void* buf, size_t n);
    void remap();
    void unmap();

    std::filesystem::path path_;
    int fd_ = -1;
    Mode mode_;
    Transaction* txn_ = nullptr;
    bool viewWanted_ = false;
    const char* view_ = nullptr;
    uint64_t viewLength_ = 0;
    int viewSlot_ = -1;
    unsigned viewMisses_ = 0;
    friend class Transaction;
};

// Finds `name` in `folder` ignoring case (IPMAE.DBF and ipmae.dbf are one table). Returns the
// existing file's path, or folder/name with the spelling given when none exists.
std::filesystem::path resolvePath(const std::filesystem::path& folder, std::string_view name);
// Same for a full path whose last component may differ in case from the file on disk.
std::filesystem::path resolvePath(const std::filesystem::path& path);
bool fileExists(const std::filesystem::path& path);  // ignoring case of the last component

}  // namespace xbase
