#pragma once
// One run at a time over a data folder: a small lock file beside the tables, held with an
// open-file-description lock for as long as the run lives (the system lets it go when the
// process ends, however it ends), and naming who holds it, so that a second workstation can be
// told whose run it waits for.
//
//   posting::RunLock lock(dataFolder, "IPFACGRAL.LCK", who);
//   if (!lock.held()) { ui.message("... " + lock.holder() ...); return; }

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace xbase {
class File;
}

namespace posting {

class RunLock {
  public:
    // Tries at once, never waits. `who` is written into the file while it is held.
    RunLock(const std::filesystem::path& dataFolder, std::string_view fileName,
            std::string_view who);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    bool held() const { return held_; }
    // When not held: what the holder wrote ("" when it could not be read).
    const std::string& holder() const { return holder_; }
    void release();

  private:
    std::unique_ptr<xbase::File> file_;
    bool held_ = false;
    std::string holder_;
};

}  // namespace posting
