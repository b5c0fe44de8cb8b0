// Another program of the family on the same folder, as the tests need one: plain process-owned
// fcntl locks and flock(), in the family's order, with no engine of its own. Reads one command a
// line on stdin and answers one line:
//   flock PATH sh|ex        opens the file and marks the open; "taken" or "busy" (kept until
//                           unflock, which closes it)
//   unflock PATH
//   lock PATH OFF LEN       an exclusive byte-range lock, not waiting; "taken" or "busy"
//   unlock PATH OFF LEN
//   append PATH TEXT        the family's append: the header byte waited for (at most 5 s), the
//                           count read, a row holding TEXT in its first field, the new count;
//                           "appended N", or "stuck" when the header byte never came free
//   memoappend PATH TEXT    the same with TEXT in the row's first memo field, its block taken
//                           under the memo file's byte 0: "appended N" or "stuck"
// Files stay open until the process ends: closing any descriptor of a file would drop this
// process's fcntl locks on it.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::map<std::string, int> gFiles;
std::map<std::string, int> gMarks;  // flock()ed opens, one a path

int fileOf(const std::string& path) {
    auto it = gFiles.find(path);
    if (it != gFiles.end()) return it->second;
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return -1;
    gFiles[path] = fd;
    return fd;
}

bool lockRange(int fd, uint64_t off, uint64_t len, short type, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    if (!wait) return ::fcntl(fd, F_SETLK, &fl) == 0;
    ::alarm(5);  // a deadlock shows as "stuck" instead of a hung test
    int rc = ::fcntl(fd, F_SETLKW, &fl);
    ::alarm(0);
    return rc == 0;
}

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void putLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void putBe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

struct Header {
    uint32_t count = 0;
    uint16_t headerLength = 0, recordLength = 0;
    bool tags = false;
    int memoOffset = -1;  // of the first memo field in the row
};

Header readHeader(int fd) {
    unsigned char h[32] = {};
    Header r;
    if (::pread(fd, h, 32, 0) != 32) return r;
    r.count = le32(h + 4);
    r.headerLength = static_cast<uint16_t>(h[8] | h[9] << 8);
    r.recordLength = static_cast<uint16_t>(h[10] | h[11] << 8);
    r.tags = (h[28] & 0x01) != 0;
    int offset = 1;
    for (uint64_t at = 32; at + 32 <= r.headerLength; at += 32) {
        unsigned char f[32];
        if (::pread(fd, f, 32, static_cast<off_t>(at)) != 32 || f[0] == 0x0D) break;
        if (f[11] == 'M' && r.memoOffset < 0) r.memoOffset = offset;
        offset += f[16];
    }
    return r;
}

// The header byte of the family's two schemes; the row and the end marker, then the count.
std::string append(const std::string& path, const std::string& text, const std::string& memo) {
    int fd = fileOf(path);
    if (fd < 0) return "error";
    Header h = readHeader(fd);
    const uint64_t headerByte = h.tags ? 0x7FFFFFFE : 0x40000000;
    if (!lockRange(fd, headerByte, 1, F_WRLCK, true)) return "stuck";
    h = readHeader(fd);
    std::vector<unsigned char> row(size_t(h.recordLength) + 1, ' ');
    std::memcpy(row.data() + 1, text.data(), std::min<size_t>(text.size(), 10));
    row.back() = 0x1A;
    if (!memo.empty() && h.memoOffset > 0) {
        std::string fpt = path.substr(0, path.size() - 4) + ".FPT";
        int mfd = fileOf(fpt);
        if (mfd < 0 || !lockRange(mfd, 0, 1, F_WRLCK, true)) return "stuck";
        unsigned char mh[8];
        if (::pread(mfd, mh, 8, 0) != 8) return "error";
        uint32_t next = be32(mh), blockSize = uint32_t(mh[6]) << 8 | mh[7];
        std::vector<unsigned char> block(8 + memo.size());
        putBe32(block.data(), 1);
        putBe32(block.data() + 4, static_cast<uint32_t>(memo.size()));
        std::memcpy(block.data() + 8, memo.data(), memo.size());
        size_t blocks = (block.size() + blockSize - 1) / blockSize;
        block.resize(blocks * blockSize, 0);
        if (::pwrite(mfd, block.data(), block.size(), off_t(next) * blockSize) < 0) return "error";
        putBe32(mh, next + static_cast<uint32_t>(blocks));
        if (::pwrite(mfd, mh, 4, 0) != 4) return "error";
        lockRange(mfd, 0, 1, F_UNLCK, false);
        putLe32(row.data() + h.memoOffset, next);
    }
    uint32_t recno = h.count + 1;
    off_t at = off_t(h.headerLength) + off_t(h.count) * h.recordLength;
    if (::pwrite(fd, row.data(), row.size(), at) != static_cast<ssize_t>(row.size()))
        return "error";
    unsigned char c[4];
    putLe32(c, recno);
    if (::pwrite(fd, c, 4, 4) != 4) return "error";
    lockRange(fd, headerByte, 1, F_UNLCK, false);
    return "appended " + std::to_string(recno);
}

}  // namespace

int main() {
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    ::sigaction(SIGALRM, &sa, nullptr);  // ends a waiting F_SETLKW with EINTR
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, path;
        in >> cmd >> path;
        std::string out = "error";
        if (cmd == "flock") {
            // An open of its own, of the file the path names now (a rebuild renames a new one
            // in place).
            std::string how;
            in >> how;
            int fd = ::open(path.c_str(), O_RDONLY);
            if (fd >= 0 && ::flock(fd, (how == "ex" ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
                gMarks[path] = fd;
                out = "taken";
            } else if (fd >= 0) {
                ::close(fd);
                out = "busy";
            }
        } else if (cmd == "unflock") {
            auto it = gMarks.find(path);
            if (it != gMarks.end()) {
                ::close(it->second);
                gMarks.erase(it);
                out = "taken";
            }
        } else if (cmd == "lock" || cmd == "unlock") {
            uint64_t off = 0, len = 0;
            in >> off >> len;
            int fd = fileOf(path);
            if (fd >= 0)
                out = lockRange(fd, off, len, cmd == "lock" ? F_WRLCK : F_UNLCK, false) ? "taken"
                                                                                        : "busy";
        } else if (cmd == "append" || cmd == "memoappend") {
            std::string text;
            in >> text;
            out = append(path, text, cmd == "memoappend" ? text : std::string());
        } else if (cmd.empty()) {
            break;
        }
        std::cout << out << std::endl;
    }
    return 0;
}
