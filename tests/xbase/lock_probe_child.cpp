// Tells whether another process holds a lock over a byte range of a file, as any program of the
// family sees it: plain fcntl F_GETLK from a process of its own.
//   lock_probe_child <file> <offset> <length> [shared]
// Prints "locked" when a lock held elsewhere conflicts with an exclusive request (with "shared":
// with a shared one), "free" otherwise.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) return 2;
    struct flock fl {};
    fl.l_type = argc > 4 && std::string(argv[4]) == "shared" ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(std::strtoull(argv[2], nullptr, 0));
    fl.l_len = static_cast<off_t>(std::strtoull(argv[3], nullptr, 0));
    if (::fcntl(fd, F_GETLK, &fl) != 0) return 2;
    std::puts(fl.l_type == F_UNLCK ? "free" : "locked");
    return 0;
}
