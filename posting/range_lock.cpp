#include "posting/range_lock.h"

#include <fstream>

#include "xbase/file.h"

namespace posting {

namespace {
// The lock byte lies far past the text, so reading who holds it never meets the lock.
constexpr uint64_t kLockOffset = 0x7FFFFFF0;
}  // namespace

RunLock::RunLock(const std::filesystem::path& dataFolder, std::string_view fileName,
                 std::string_view who) {
    std::filesystem::path path = xbase::resolvePath(dataFolder, fileName);
    if (!xbase::fileExists(path)) std::ofstream(path, std::ios::app).close();
    file_ = xbase::File::openRegular(path, xbase::File::Mode::ReadWrite);
    if (file_->tryLock(kLockOffset, 1, true)) {
        held_ = true;
        file_->truncate(0);
        file_->write(0, who.data(), who.size());
        file_->sync();
        return;
    }
    uint64_t size = file_->size();
    if (size > 4096) size = 4096;
    holder_.resize(static_cast<size_t>(size));
    holder_.resize(file_->read(0, holder_.data(), holder_.size()));
}

RunLock::~RunLock() {
    release();
}

void RunLock::release() {
    if (!held_) return;
    held_ = false;
    try {
        file_->truncate(0);
    } catch (...) {
    }
    file_->unlock(kLockOffset, 1);
    file_.reset();
}

}  // namespace posting
