#include "xbase/file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "xbase/codepage.h"
#include "xbase/error.h"
#include "xbase/transaction.h"

namespace fs = std::filesystem;

namespace xbase {
namespace {

[[noreturn]] void ioError(const std::string& what, const fs::path& path) {
    throw Error(errno == ENOENT ? ErrorCode::NotFound : ErrorCode::Io,
                what + " " + path.string() + ": " + std::strerror(errno));
}

struct flock rangeLock(short type, uint64_t off, uint64_t len) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    fl.l_pid = 0;  // required by OFD locks
    return fl;
}

int openFlags(File::Mode mode) {
    switch (mode) {
        case File::Mode::ReadOnly:
            return O_RDONLY;
        case File::Mode::ReadWrite:
            return O_RDWR;
        case File::Mode::Create:
            return O_RDWR | O_CREAT | O_TRUNC;
    }
    return O_RDONLY;
}

// ---- Mappings for reads ----
//
// A mapped page whose file was cut short under it faults (SIGBUS) when read. Every mapping is
// listed here; the handler puts zero pages in place of a listed mapping that faulted and marks it
// lost, so that the read in progress ends and its caller reads the file with pread instead. A
// fault anywhere else goes to the handler that was there before.

constexpr int kViewSlots = 4096;
constexpr unsigned kRemapAfterMisses = 8;  // reads past the mapped end before it follows the file

struct ViewSlot {
    std::atomic<uintptr_t> base{0};
    std::atomic<size_t> length{0};
    std::atomic<bool> lost{false};
};

ViewSlot viewSlots[kViewSlots];
struct sigaction previousBusAction;

void onBusError(int sig, siginfo_t* info, void* context) {
    auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (ViewSlot& slot : viewSlots) {
        uintptr_t base = slot.base.load(std::memory_order_acquire);
        size_t length = slot.length.load(std::memory_order_acquire);
        if (base == 0 || at < base || at - base >= length) continue;
        // Zero pages over the whole mapping: the read goes on and its caller sees `lost`.
        ::mmap(reinterpret_cast<void*>(base), length, PROT_READ,
               MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        slot.lost.store(true, std::memory_order_release);
        return;
    }
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        if (previousBusAction.sa_sigaction) previousBusAction.sa_sigaction(sig, info, context);
        return;
    }
    // Not ours: the previous disposition acts when the instruction faults again.
    ::sigaction(SIGBUS, &previousBusAction, nullptr);
}

void catchBusErrors() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = onBusError;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &previousBusAction);
    });
}

int takeViewSlot(const char* base, size_t length) {
    for (int i = 0; i < kViewSlots; ++i) {
        uintptr_t expected = 0;
        ViewSlot& slot = viewSlots[i];
        if (slot.base.load(std::memory_order_relaxed) != 0) continue;
        slot.length.store(length, std::memory_order_relaxed);
        slot.lost.store(false, std::memory_order_relaxed);
        if (slot.base.compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(base),
                                              std::memory_order_acq_rel))
            return i;
    }
    return -1;
}

// File systems whose page cache is the file's one copy on this machine.
bool localFileSystem(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // xfs
        case 0x9123683E:  // btrfs
        case 0x01021994:  // tmpfs
        case 0xF2F52010:  // f2fs
        case 0x2FC12FC1:  // zfs
            return true;
        default:
            return false;
    }
}

}  // namespace

void File::mapForReads() {
    if (viewWanted_) return;
    viewWanted_ = localFileSystem(fd_);
    if (viewWanted_) remap();
}

void File::remap() {
    viewMisses_ = 0;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return;
    auto size = static_cast<uint64_t>(st.st_size);
    if (view_ && size <= viewLength_) return;
    if (size == 0 || size > (uint64_t(1) << 40)) return;
    catchBusErrors();
    if (view_) {
        // Grown in place where it can, keeping the pages already mapped.
        ViewSlot& slot = viewSlots[viewSlot_];
        slot.base.store(0, std::memory_order_release);
        void* p = ::mremap(const_cast<char*>(view_), viewLength_, size, MREMAP_MAYMOVE);
        if (p == MAP_FAILED) {
            ::munmap(const_cast<char*>(view_), viewLength_);
            slot.base.store(0, std::memory_order_release);
            view_ = nullptr;
            viewLength_ = 0;
            viewSlot_ = -1;
            return;
        }
        view_ = static_cast<const char*>(p);
        viewLength_ = size;
        slot.length.store(size, std::memory_order_release);
        slot.base.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
        return;
    }
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return;
    int slot = takeViewSlot(static_cast<const char*>(p), size);
    if (slot < 0) {
        ::munmap(p, size);
        viewWanted_ = false;  // every slot taken: this file is read as before
        return;
    }
    view_ = static_cast<const char*>(p);
    viewLength_ = size;
    viewSlot_ = slot;
}

void File::releaseRead(uint64_t off, uint64_t n) {
    if (!view_ || off >= viewLength_) return;
    // In whole spans of the largest pages the page cache maps a file with: a part of one stays.
    constexpr uint64_t kSpan = uint64_t{2} << 20;
    uint64_t from = (off + kSpan - 1) / kSpan * kSpan;
    uint64_t to = std::min(off + n, viewLength_) / kSpan * kSpan;
    if (to > from)
        ::madvise(const_cast<char*>(view_) + from, static_cast<size_t>(to - from), MADV_DONTNEED);
}

void File::unmap() {
    if (!view_) return;
    viewSlots[viewSlot_].base.store(0, std::memory_order_release);
    ::munmap(const_cast<char*>(view_), viewLength_);
    view_ = nullptr;
    viewLength_ = 0;
    viewSlot_ = -1;
}

bool File::readMapped(uint64_t off, void* buf, size_t n) {
    if (!view_ || off > viewLength_ || n > viewLength_ - off) {
        if (viewWanted_ && ++viewMisses_ >= kRemapAfterMisses) remap();
        return false;
    }
    std::memcpy(buf, view_ + off, n);
    if (!viewSlots[viewSlot_].lost.load(std::memory_order_acquire)) return true;
    unmap();  // cut short under the mapping: read with pread, mapped again past some misses
    return false;
}

std::unique_ptr<File> File::open(const fs::path& path, Mode mode) {
    int fd = ::open(path.c_str(), O_CLOEXEC | openFlags(mode), 0666);
    if (fd < 0) ioError("cannot open", path);
    return std::unique_ptr<File>(new File(path, fd, mode));
}

std::unique_ptr<File> File::openRegular(const fs::path& path, Mode mode) {
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | openFlags(mode);
    if (mode == Mode::Create) flags = (flags & ~O_TRUNC) | O_EXCL;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            throw Error(ErrorCode::BadFormat,
                        "a symbolic link where a file was expected: " + path.string());
        ioError("cannot open", path);
    }
    Transaction::reachRebuild(Transaction::Step::RegularFileOpened, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        bool gone = st.st_nlink == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        // Unlinked between the open and the look (its owner finished with it): as if never
        // found.
        if (gone) throw Error(ErrorCode::NotFound, "no longer there: " + path.string());
        throw Error(ErrorCode::BadFormat, "not a plain file: " + path.string());
    }
    // Reads and writes wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<File>(new File(path, fd, mode));
}

fs::path File::realPath() const {
    // One readlink: the kernel's name of this open file is never longer than PATH_MAX.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
    char name[PATH_MAX];
    ssize_t n = ::readlink(link, name, sizeof name);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof name) return {};
    return fs::path(std::string(name, static_cast<size_t>(n)));
}

File::File(fs::path path, int fd, Mode mode) : path_(std::move(path)), fd_(fd), mode_(mode) {}

File::~File() {
    if (txn_) txn_->fileClosed(*this);
    unmap();
    if (fd_ >= 0) ::close(fd_);
}

size_t File::rawRead(uint64_t off, void* buf, size_t n) {
    if (viewWanted_ && readMapped(off, buf, n)) return n;
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            ioError("cannot read", path_);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void File::rawWrite(uint64_t off, const void* buf, size_t n) {
    if (mode_ == Mode::ReadOnly)
        throw Error(ErrorCode::ReadOnly, "read-only file " + path_.string());
    size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < n) {
        ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            ioError("cannot write", path_);
        }
        done += static_cast<size_t>(r);
    }
}

size_t File::read(uint64_t off, void* buf, size_t n) {
    if (txn_) return txn_->fileRead(*this, off, buf, n);
    return rawRead(off, buf, n);
}

void File::write(uint64_t off, const void* buf, size_t n) {
    if (mode_ == Mode::ReadOnly)
        throw Error(ErrorCode::ReadOnly, "read-only file " + path_.string());
    if (txn_) return txn_->fileWrite(*this, off, buf, n);
    rawWrite(off, buf, n);
}

uint64_t File::size() {
    if (txn_) return txn_->fileSize(*this);
    struct stat st;
    if (::fstat(fd_, &st) != 0) ioError("cannot stat", path_);
    return static_cast<uint64_t>(st.st_size);
}

void File::truncate(uint64_t size) {
    if (txn_) return txn_->fileTruncate(*this, size);
    if (size < viewLength_) unmap();
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) ioError("cannot truncate", path_);
}

void File::sync() {
    if (txn_) return;  // the transaction syncs at commit
    if (::fdatasync(fd_) != 0) ioError("cannot sync", path_);
}

void File::rename(const fs::path& to) {
    if (::rename(path_.c_str(), to.c_str()) != 0) ioError("cannot rename", path_);
    path_ = to;
}

bool File::tryLock(uint64_t off, uint64_t len, bool exclusive) {
    struct flock fl = rangeLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
    if (mode_ == Mode::ReadOnly && exclusive) fl.l_type = F_RDLCK;
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EAGAIN || errno == EACCES) return false;
    ioError("cannot lock", path_);
}

void File::unlock(uint64_t off, uint64_t len) {
    struct flock fl = rangeLock(F_UNLCK, off, len);
    ::fcntl(fd_, F_OFD_SETLK, &fl);
}

bool File::lockedByOther(uint64_t off, uint64_t len, bool exclusive) {
    struct flock fl = rangeLock(exclusive ? F_WRLCK : F_RDLCK, off, len);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) ioError("cannot test lock", path_);
    return fl.l_type != F_UNLCK;
}

bool File::mark(bool exclusive) {
    struct statfs sfs;
    if (::fstatfs(fd_, &sfs) == 0) switch (static_cast<unsigned long>(sfs.f_type)) {
            case 0x6969:      // NFS
            case 0x517B:      // SMB
            case 0xFF534D42:  // CIFS
            case 0xFE534D42:  // SMB2
                return true;
            default:
                break;
        }
    for (;;) {
        if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        return true;  // a file system without flock(): nobody marks there
    }
}

fs::path resolvePath(const fs::path& folder, std::string_view name) {
    fs::path direct = folder / fs::path(std::string(name));
    std::error_code ec;
    if (fs::exists(direct, ec)) return direct;
    fs::path dir = folder.empty() ? fs::path(".") : folder;
    std::string leaf = fs::path(std::string(name)).filename().string();
    fs::path sub = fs::path(std::string(name)).parent_path();
    if (!sub.empty()) {
        dir = resolvePath(folder, sub.string());
        direct = dir / leaf;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (sameName(candidate, leaf)) return it->path();
    }
    return direct;
}

fs::path resolvePath(const fs::path& path) {
    return resolvePath(path.parent_path(), path.filename().string());
}

bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(resolvePath(path), ec);
}

}  // namespace xbase
