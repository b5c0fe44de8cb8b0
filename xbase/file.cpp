#include "xbase/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace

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
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        throw Error(ErrorCode::BadFormat, "not a plain file: " + path.string());
    }
    // Reads and writes wait for the disk as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<File>(new File(path, fd, mode));
}

fs::path File::realPath() const {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/fd/" + std::to_string(fd_), ec);
    return ec ? fs::path() : p;
}

File::File(fs::path path, int fd, Mode mode) : path_(std::move(path)), fd_(fd), mode_(mode) {}

File::~File() {
    if (txn_) txn_->fileClosed(*this);
    if (fd_ >= 0) ::close(fd_);
}

size_t File::rawRead(uint64_t off, void* buf, size_t n) {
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
