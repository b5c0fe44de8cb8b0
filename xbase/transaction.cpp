#include "xbase/transaction.h"

#include <sys/stat.h>
#include <unistd.h>

#include "xbase/file.h"

namespace xbase {

// Pass-through until the journal lands: writes go straight to the file.
void recoverJournals(const std::filesystem::path&) {}

Transaction::Transaction() = default;
Transaction::~Transaction() = default;

size_t Transaction::fileRead(File& f, uint64_t off, void* buf, size_t n) {
    return f.rawRead(off, buf, n);
}
void Transaction::fileWrite(File& f, uint64_t off, const void* buf, size_t n) {
    f.rawWrite(off, buf, n);
}
uint64_t Transaction::fileSize(File& f) {
    struct stat st;
    ::fstat(f.fd(), &st);
    return static_cast<uint64_t>(st.st_size);
}
void Transaction::fileTruncate(File& f, uint64_t size) {
    if (::ftruncate(f.fd(), static_cast<off_t>(size)) != 0) return;
}

}  // namespace xbase
