#pragma once
// Rows for index tests without the table engine: fixed-length records in a plain file, the
// header lock at the family's byte for record 0.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "xbase/error.h"
#include "xbase/file.h"
#include "xbase/index/compact_index.h"
#include "xbase/order.h"

namespace indextest {

inline std::filesystem::path tempDir(const std::string& name) {
    auto p = std::filesystem::temp_directory_path() /
             ("ip_index_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Whether the writer process has ended, expecting it to have ended well.
inline bool writerEnded(pid_t child) {
    int status;
    if (::waitpid(child, &status, WNOHANG) != child) return false;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return true;
}

// While another process writes: a scan of `o` is in key order and holds each row once, for the
// rows past the first hundred, whose keys the writer leaves alone (`keyOf` reads them from the
// row). Other rows are skipped: their keys move under the scan.
template <typename KeyOf>
void expectStableRowsInOrder(xbase::Order& o, KeyOf keyOf, int scan) {
    std::string prev;
    std::set<uint32_t> seen;
    for (uint32_t r = o.first(); r; r = o.next(r)) {
        if (r <= 100) continue;
        std::string k = keyOf(r);
        ASSERT_LE(prev, k) << "scan " << scan;
        ASSERT_TRUE(seen.insert(r).second) << "scan " << scan;
        prev = k;
    }
}

class FileRows : public xbase::index::RowSource {
  public:
    FileRows(const std::filesystem::path& path, xbase::FieldList fields, bool exclusive)
        : fields_(std::move(fields)), exclusive_(exclusive) {
        for (const auto& f : fields_) length_ = std::max<int>(length_, f.offset + f.width);
        file_ = xbase::File::open(path, std::filesystem::exists(path) ? xbase::File::Mode::ReadWrite
                                                                      : xbase::File::Mode::Create);
    }
    const xbase::FieldList& fields() const override { return fields_; }
    uint32_t recordCount() override { return static_cast<uint32_t>(file_->size() / length_); }
    std::string rawRecord(uint32_t recno) override {
        std::string r(length_, ' ');
        if (recno == 0 ||
            file_->read(uint64_t(recno - 1) * length_, r.data(), length_) != size_t(length_))
            throw xbase::Error(xbase::ErrorCode::Invalid, "no record " + std::to_string(recno));
        return r;
    }
    void scan(const std::function<bool(uint32_t, const char*)>& fn) override {
        uint32_t n = recordCount();
        for (uint32_t r = 1; r <= n; ++r)
            if (!fn(r, rawRecord(r).data())) return;
    }
    bool exclusive() const override { return exclusive_; }
    bool readOnly() const override { return false; }
    void underHeaderLock(bool, const std::function<void()>& write) override {
        while (!file_->tryLock(0x7FFFFFFE, 1, true))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        try {
            write();
        } catch (...) {
            file_->unlock(0x7FFFFFFE, 1);
            throw;
        }
        file_->unlock(0x7FFFFFFE, 1);
    }

    void put(uint32_t recno, const std::string& rec) {
        file_->write(uint64_t(recno - 1) * length_, rec.data(), length_);
    }
    void truncate(uint32_t count) { file_->truncate(uint64_t(count) * length_); }
    int length() const { return length_; }

  private:
    xbase::FieldList fields_;
    bool exclusive_;
    int length_ = 1;
    std::unique_ptr<xbase::File> file_;
};

}  // namespace indextest
