#include "xbase/transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbase/error.h"
#include "xbase/file.h"

namespace fs = std::filesystem;

namespace xbase {
namespace {

// Journal layout, little-endian:
//   "IPTXJRN2"  u32 fileCount
//   per file:   u32 pathLength, path (relative to the journal's folder), u64 originalSize,
//               u64 imageCount, per image: u64 offset, u64 length, the bytes
//   u64 word checksum (WordHash) of every byte before it, "COMPLETE"
// Version 1 ("IPTXJRN1", written by earlier versions of the engine) has the same layout with an
// FNV-1a hash; recovery still undoes it. An engine that knows neither version leaves the journal
// alone (checkJournal: Foreign), so an older engine never deletes a newer journal as torn.
constexpr std::string_view kMagic = "IPTXJRN2";
constexpr std::string_view kMagicV1 = "IPTXJRN1";
static_assert(kMagic.size() == kMagicV1.size());
constexpr std::string_view kEndMark = "COMPLETE";
constexpr std::string_view kPrefix = "~IPTX";
constexpr std::string_view kJournalExt = ".JRN";
constexpr std::string_view kTempExt = ".TMP";
constexpr std::string_view kMarkerExt = ".REF";
constexpr std::string_view kRenameExt = ".RBD";
constexpr std::string_view kRenameMagic = "IPTXRBD1";
constexpr std::string_view kBesideExt = ".rebuild";
constexpr uint64_t kRebuildMark = 0x7FFFFFFF;
constexpr long kOrphanSeconds = 10;
constexpr uint64_t kMaxMarker = 4096;
constexpr uint64_t kMaxPath = 4096;
constexpr size_t kChunk = 1 << 20;

Transaction::StepHook& stepHook() {
    static Transaction::StepHook hook;
    return hook;
}

void reach(Transaction::Step step, size_t index = 0) {
    if (auto& hook = stepHook()) hook(step, index);
}

[[noreturn]] void ioError(const std::string& what, const fs::path& path) {
    throw Error(ErrorCode::Io, what + " " + path.string() + ": " + std::strerror(errno));
}

uint64_t rawSize(const File& f) {
    struct stat st;
    if (::fstat(f.fd(), &st) != 0) ioError("cannot stat", f.path());
    return static_cast<uint64_t>(st.st_size);
}

void rawTruncate(const File& f, uint64_t size) {
    if (::ftruncate(f.fd(), static_cast<off_t>(size)) != 0) ioError("cannot truncate", f.path());
}

void rawSync(const File& f) {
    if (::fdatasync(f.fd()) != 0) ioError("cannot sync", f.path());
}

// Starts writing a file's dirty pages to the disk without waiting for them; a later rawSync()
// waits. Only a hint: where the system has no such call, the sync does it all.
void startWriteback(const File& f) {
#ifdef __linux__
    ::sync_file_range(f.fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)f;
#endif
}

// Makes a rename or unlink in `dir` durable.
void syncDir(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ioError("cannot open folder", dir);
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    errno = err;
    if (rc != 0 && errno != EINVAL) ioError("cannot sync folder", dir);
}

bool isJournalName(const std::string& name, std::string_view ext) {
    return name.size() > kPrefix.size() + ext.size() && name.starts_with(kPrefix) &&
           name.ends_with(ext);
}

// Byte-by-byte FNV-1a: the checksum of version 1 journals and of rename records.
struct Hash {
    uint64_t value = 14695981039346656037ull;
    void add(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            value ^= static_cast<unsigned char>(p[i]);
            value *= 1099511628211ull;
        }
    }
    uint64_t result() const { return value; }
};

// The checksum of version 2 journals: four independent multiply-rotate lanes over 8-byte words,
// so that the hundreds of kilobytes of before-images a commit journals cost a fraction of a
// cycle a byte. Fed in pieces of any size, it gives what one pass over the whole would.
class WordHash {
  public:
    void add(const char* p, size_t n) {
        total_ += n;
        if (held_ > 0) {
            size_t take = std::min(n, sizeof block_ - held_);
            std::memcpy(block_ + held_, p, take);
            held_ += take;
            p += take;
            n -= take;
            if (held_ < sizeof block_) return;
            stripe(block_);
            held_ = 0;
        }
        for (; n >= sizeof block_; p += sizeof block_, n -= sizeof block_) stripe(p);
        std::memcpy(block_, p, n);
        held_ = n;
    }
    uint64_t result() const {
        uint64_t h = total_ >= sizeof block_ ? rotl(lane_[0], 1) + rotl(lane_[1], 7) +
                                                   rotl(lane_[2], 12) + rotl(lane_[3], 18)
                                             : kSeed + kP5;
        if (total_ >= sizeof block_) {
            for (uint64_t lane : lane_) h = (h ^ round(0, lane)) * kP1 + kP4;
        }
        h += total_;
        const char* p = block_;
        size_t n = held_;
        for (; n >= 8; p += 8, n -= 8) h = rotl(h ^ round(0, word(p)), 27) * kP1 + kP4;
        for (; n > 0; ++p, --n) h = rotl(h ^ (static_cast<unsigned char>(*p) * kP5), 11) * kP1;
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP3;
        h ^= h >> 32;
        return h;
    }

  private:
    static constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
    static constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
    static constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
    static constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
    static constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;
    static constexpr uint64_t kSeed = 0x4950545800000002ull;

    static uint64_t rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
    static uint64_t round(uint64_t lane, uint64_t w) { return rotl(lane + w * kP2, 31) * kP1; }
    static uint64_t word(const char* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        if constexpr (std::endian::native == std::endian::big) {
            uint64_t le = 0;
            for (int i = 0; i < 8; ++i) le = (le << 8) | ((v >> (8 * i)) & 0xFF);
            v = le;
        }
        return v;
    }
    void stripe(const char* p) {
        for (int i = 0; i < 4; ++i) lane_[i] = round(lane_[i], word(p + 8 * i));
    }

    uint64_t lane_[4] = {kSeed + kP1 + kP2, kSeed + kP2, kSeed, kSeed - kP1};
    char block_[32];
    size_t held_ = 0;
    uint64_t total_ = 0;
};

// Which checksum a journal or record carries, by its magic.
enum class Checksum { Bytes, Words };

struct Checker {
    Checksum kind;
    Hash bytes;
    WordHash words;
    void add(const char* p, size_t n) {
        if (kind == Checksum::Bytes)
            bytes.add(p, n);
        else
            words.add(p, n);
    }
    uint64_t result() const { return kind == Checksum::Bytes ? bytes.result() : words.result(); }
};

void storeLe(char* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(v >> (8 * i));
}
void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
uint64_t getLe(const char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Appends to the journal through a buffer of at most kChunk bytes (`expected`, the journal's
// whole size when known, sizes it), hashing what it writes.
class JournalWriter {
  public:
    JournalWriter(File& f, Checksum kind, uint64_t expected = 0)
        : f_(f),
          hash_{kind},
          cap_(static_cast<size_t>(std::clamp<uint64_t>(expected, 4096, kChunk))),
          buf_(new char[cap_]) {}
    void put(const char* p, size_t n) {
        while (n > 0) {
            auto [at, room] = space(n);
            std::memcpy(at, p, room);
            wrote(room);
            p += room;
            n -= room;
        }
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    // Room for up to `want` bytes at the buffer's end, flushed first when full: the caller fills
    // it (a before-image is read straight into it) and tells how much with wrote().
    std::pair<char*, size_t> space(uint64_t want) {
        if (len_ == cap_) flush();
        return {buf_.get() + len_, static_cast<size_t>(std::min<uint64_t>(want, cap_ - len_))};
    }
    void wrote(size_t n) { len_ += n; }
    void flush() {
        hash_.add(buf_.get(), len_);
        write();
    }
    void finish() {
        hash_.add(buf_.get(), len_);
        std::string tail;
        putU64(tail, hash_.result());
        tail.append(kEndMark);
        if (cap_ - len_ < tail.size()) write();
        std::memcpy(buf_.get() + len_, tail.data(), tail.size());
        len_ += tail.size();
        write();
    }

  private:
    void write() {
        f_.write(pos_, buf_.get(), len_);
        pos_ += len_;
        len_ = 0;
    }

    File& f_;
    Checker hash_;
    size_t cap_;
    std::unique_ptr<char[]> buf_;
    size_t len_ = 0;
    uint64_t pos_ = 0;
};

// Reads a journal sequentially; every read past its end is a format error.
class JournalReader {
  public:
    JournalReader(File& f, uint64_t end) : f_(f), end_(end) {}
    void get(char* p, size_t n) {
        if (n > end_ - pos_) throw Error(ErrorCode::BadFormat, "journal ends early");
        if (f_.read(pos_, p, n) != n) throw Error(ErrorCode::BadFormat, "journal ends early");
        pos_ += n;
    }
    uint64_t u32() {
        char b[4];
        get(b, 4);
        return getLe(b, 4);
    }
    uint64_t u64() {
        char b[8];
        get(b, 8);
        return getLe(b, 8);
    }
    uint64_t pos() const { return pos_; }
    void skip(uint64_t n) {
        if (n > end_ - pos_) throw Error(ErrorCode::BadFormat, "journal ends early");
        pos_ += n;
    }

  private:
    File& f_;
    uint64_t end_;
    uint64_t pos_ = 0;
};

enum class JournalState { Complete, Torn, Foreign };

// A journal's or record's format: its magic and the checksum that closes it.
struct Format {
    std::string_view magic;
    Checksum checksum;
};
constexpr Format kJournalFormats[] = {{kMagic, Checksum::Words}, {kMagicV1, Checksum::Bytes}};
constexpr Format kRenameFormats[] = {{kRenameMagic, Checksum::Bytes}};

// Whether the journal holds a whole, intact commit record in one of `formats` (all with magics of
// one length). A journal of another format version (the same magic but for its last character)
// is left alone rather than guessed at.
// `walk`, run on a journal that ends with its end mark before its bytes are hashed, reads its
// structure alone (entry headers, with the images skipped), so that a large file planted under a
// journal's name is refused by its first bytes rather than read whole.
template <class Walk, size_t N>
JournalState checkJournal(File& f, const Format (&formats)[N], Walk walk) {
    const size_t magicSize = formats[0].magic.size();
    uint64_t size = rawSize(f);
    if (size < magicSize + 4 + 8 + kEndMark.size()) return JournalState::Torn;
    std::string head(magicSize, '\0');
    f.read(0, head.data(), head.size());
    const Format* format = nullptr;
    for (const Format& candidate : formats)
        if (head == candidate.magic) format = &candidate;
    if (!format) {
        return head.starts_with(formats[0].magic.substr(0, magicSize - 1)) ? JournalState::Foreign
                                                                           : JournalState::Torn;
    }
    char mark[8];
    if (f.read(size - kEndMark.size(), mark, sizeof mark) != sizeof mark ||
        std::string_view(mark, 8) != kEndMark)
        return JournalState::Torn;
    walk();
    uint64_t body = size - 8 - kEndMark.size();
    Checker hash{format->checksum};
    std::string buf;
    for (uint64_t off = 0; off < body;) {
        buf.resize(std::min<uint64_t>(kChunk, body - off));
        if (f.read(off, buf.data(), buf.size()) != buf.size()) return JournalState::Torn;
        hash.add(buf.data(), buf.size());
        off += buf.size();
    }
    char tail[16];
    if (f.read(body, tail, sizeof tail) != sizeof tail) return JournalState::Torn;
    if (getLe(tail, 8) != hash.result() || std::string_view(tail + 8, 8) != kEndMark) {
        return JournalState::Torn;
    }
    return JournalState::Complete;
}

// What a journal may name: the engine's own files (tables, memos, indexes, and the suite's month
// files whose extension is the two-digit month) inside the tree of the journal folder's parent,
// the folder that holds the data folders. A journal planted on the shared drive therefore cannot
// make recovery overwrite a program, a settings file or anything outside the data.
// Where `rel`, relative to `folder`, lies within the tree of folder's parent; empty when outside.
fs::path inParentTree(const fs::path& folder, const std::string& rel) {
    fs::path r(rel);
    if (r.empty() || r.is_absolute()) return {};
    fs::path base = fs::absolute(folder).lexically_normal();
    if (base.filename().empty()) base = base.parent_path();
    fs::path inTree = (base / r).lexically_normal().lexically_relative(base.parent_path());
    if (inTree.empty() || *inTree.begin() == "..") return {};
    return inTree;
}

bool journalMayName(const fs::path& folder, const std::string& rel) {
    fs::path inTree = inParentTree(folder, rel);
    if (inTree.empty()) return false;
    std::string ext = inTree.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* known : {".DBF", ".FPT", ".DBT", ".CDX", ".IDX"})
        if (ext == known) return true;
    return ext.size() == 3 && std::isdigit(static_cast<unsigned char>(ext[1])) &&
           std::isdigit(static_cast<unsigned char>(ext[2]));
}

// A rename record may also name the settings files (*.MEM) of a data folder, which a closing
// renames in with its tables; both names lie in the record's folder, so nothing outside the data
// can be reached.
bool renameMayName(const fs::path& folder, const std::string& rel) {
    if (journalMayName(folder, rel)) return true;
    fs::path inTree = inParentTree(folder, rel);
    std::string ext = inTree.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return !inTree.empty() && ext == ".MEM";
}

// Walks the file entries of a complete journal: `visit(index, rel, originalSize, images, in)`
// for each, which must read or skip the entry's `images` before-images from `in`.
template <class Visit>
void walkJournal(File& journal, Visit visit) {
    uint64_t body = rawSize(journal) - 8 - kEndMark.size();
    JournalReader in(journal, body);
    in.skip(kMagic.size());
    uint64_t count = in.u32();
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length = in.u32();
        if (length == 0 || length > kMaxPath)
            throw Error(ErrorCode::BadFormat,
                        "a journal entry names a path of " + std::to_string(length) + " bytes");
        std::string rel(length, '\0');
        in.get(rel.data(), rel.size());
        uint64_t originalSize = in.u64();
        uint64_t images = in.u64();
        visit(i, rel, originalSize, images, in);
    }
    if (in.pos() != body)
        throw Error(ErrorCode::BadFormat, "a journal holds bytes past its entries");
}

// The folder holding the data folders, links resolved: what recovery may write lies in it.
fs::path treeOf(const fs::path& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    return ec ? fs::path() : real.parent_path();
}

bool within(const fs::path& real, const fs::path& tree) {
    if (tree.empty() || real.empty()) return false;
    auto rel = real.lexically_relative(tree);
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// Why recovery may not write `target`, a file a journal of `folder` names; empty when it may:
// a plain file (no link, no device, one name) whose real path lies in the tree, and, in a folder
// other than the journal's, only where that folder's own marker points back to the journal.
std::string refusedTarget(const fs::path& folder, const fs::path& journal, const std::string& rel,
                          std::unique_ptr<File>* opened = nullptr) {
    if (!journalMayName(folder, rel)) return "it names " + rel + ", not a file of the data";
    fs::path path = folder / fs::path(rel);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};  // gone: nothing to restore
    std::unique_ptr<File> f;
    try {
        f = File::openRegular(path, File::Mode::ReadWrite);
    } catch (const Error& e) {
        if (e.code() == ErrorCode::NotFound) return {};  // gone meanwhile: nothing to restore
        return e.what();
    }
    fs::path real = f->realPath();
    fs::path tree = treeOf(folder);
    if (!within(real, tree)) return "it names " + rel + ", which lies outside " + tree.string();
    std::error_code ec;
    fs::path ownDir = fs::canonical(folder, ec);
    if (real.parent_path() != ownDir) {
        // The marker the commit wrote in that folder, named after the journal, naming it back.
        fs::path marker = real.parent_path() / (journal.stem().string() + std::string(kMarkerExt));
        std::string back;
        try {
            auto m = File::openRegular(marker, File::Mode::ReadOnly);
            uint64_t size = rawSize(*m);
            if (size <= kMaxMarker) {
                back.resize(size);
                back.resize(m->read(0, back.data(), back.size()));
            }
        } catch (const Error&) {
        }
        fs::path named =
            back.empty() ? fs::path() : fs::weakly_canonical(marker.parent_path() / back, ec);
        if (back.empty() || named != fs::weakly_canonical(journal, ec))
            return "it names " + rel + " in another folder, whose marker does not point back to it";
    }
    if (opened) *opened = std::move(f);
    return {};
}

// Why a complete journal cannot be undone; empty when every file it names may be restored. Read
// before anything is restored, so that a journal is undone whole or not at all.
std::string journalRefused(File& journal, const fs::path& folder) {
    std::string why;
    walkJournal(journal, [&](uint64_t, const std::string& rel, uint64_t, uint64_t images,
                             JournalReader& in) {
        if (why.empty()) why = refusedTarget(folder, journal.path(), rel);
        for (uint64_t k = 0; k < images; ++k) {
            in.skip(8);
            in.skip(in.u64());
        }
    });
    return why;
}

// Writes back every before-image of a complete journal and restores every size. Files that no
// longer exist are skipped: nothing is created.
void restoreJournal(File& journal, const fs::path& folder, bool hooked) {
    std::string buf;
    walkJournal(journal, [&](uint64_t i, const std::string& rel, uint64_t originalSize,
                             uint64_t images, JournalReader& in) {
        std::unique_ptr<File> target;
        std::string why = refusedTarget(folder, journal.path(), rel, &target);
        if (!why.empty()) throw Error(ErrorCode::BadFormat, why);
        if (target) rawTruncate(*target, originalSize);
        for (uint64_t k = 0; k < images; ++k) {
            uint64_t off = in.u64();
            uint64_t len = in.u64();
            if (!target) {
                in.skip(len);
                continue;
            }
            for (uint64_t done = 0; done < len;) {
                buf.resize(std::min<uint64_t>(kChunk, len - done));
                in.get(buf.data(), buf.size());
                target->write(off + done, buf.data(), buf.size());
                done += buf.size();
            }
        }
        if (target) rawSync(*target);
        if (hooked) reach(Transaction::Step::RecoveryFileRestored, i + 1);
    });
}

// Empties a journal before unlinking it (`emptied`: it is empty already), so that a process that
// opened it just before the unlink and takes its lock just after finds nothing to undo. The
// folder's sync makes both durable; when the unlink fails, the empty journal is synced instead,
// so that what the emptying decided stands either way.
void removeJournal(File& journal, const fs::path& path, bool emptied = false) {
    if (!emptied) rawTruncate(journal, 0);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        int err = errno;
        ::fdatasync(journal.fd());
        errno = err;
        ioError("cannot remove", path);
    }
    syncDir(path.parent_path());
}

// Whether `f` is still the file linked at its path (not unlinked or replaced meanwhile).
bool stillLinked(const File& f) {
    struct stat open, linked;
    if (::fstat(f.fd(), &open) != 0 || ::stat(f.path().c_str(), &linked) != 0) return false;
    return open.st_nlink > 0 && open.st_dev == linked.st_dev && open.st_ino == linked.st_ino;
}

std::string nonce() {
    static std::atomic<uint32_t> counter{0};
    static const uint64_t seed = std::random_device{}();
    uint64_t v = seed ^ (uint64_t(++counter) * 0x9E3779B97F4A7C15ull);
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(v));
    return out;
}

enum class Kind { None, Journal, Temporary, Marker, Renames, Beside, Ready };

Kind kindOf(const std::string& name) {
    if (isJournalName(name, kJournalExt)) return Kind::Journal;
    if (isJournalName(name, kTempExt)) return Kind::Temporary;
    if (isJournalName(name, kMarkerExt)) return Kind::Marker;
    if (isJournalName(name, kRenameExt)) return Kind::Renames;
    if (name.size() > kBesideExt.size() && name.ends_with(kBesideExt)) return Kind::Beside;
    if (name.size() > 6 && name.ends_with(".ready")) return Kind::Ready;
    return Kind::None;
}

RecoveryNotice& noticeHook() {
    static RecoveryNotice hook;
    return hook;
}

void notice(const std::string& text) {
    if (auto& hook = noticeHook())
        hook(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

// A file by a journal's name that recovery cannot use is renamed (a link itself, never what it
// points to), so that no later open meets it again, and said.
void setAside(const fs::path& path, const std::string& why) {
    std::error_code ec;
    fs::path to = path;
    to += ".UNUSABLE";
    for (int i = 2; fs::symlink_status(to, ec).type() != fs::file_type::not_found && i < 100; ++i) {
        to = path;
        to += ".UNUSABLE" + std::to_string(i);
    }
    if (::rename(path.c_str(), to.c_str()) == 0) {
        syncDir(path.parent_path());
        notice("Recovery set aside " + path.string() + " as " + to.filename().string() + ": " +
               why);
    } else {
        notice("Recovery cannot use " + path.string() + ": " + why);
    }
}

// A file written beside its target by a rebuild that is not running (its mark is not held):
// the rebuild died before its commit point, or its renames are done; either way it goes. A new
// empty one may be one whose writer has not marked it yet.
void removeBeside(const fs::path& path) {
    std::unique_ptr<File> f;
    try {
        f = File::openRegular(path, File::Mode::ReadOnly);
    } catch (const Error& e) {
        if (e.code() == ErrorCode::BadFormat) ::unlink(path.c_str());  // a link: only the link
        return;
    }
    if (f->lockedByOther(kRebuildMark, 1, true) || !stillLinked(*f)) return;
    struct stat st;
    if (::fstat(f->fd(), &st) != 0) return;
    if (st.st_size == 0 && std::time(nullptr) - st.st_mtime <= kOrphanSeconds) return;
    ::unlink(path.c_str());
}

// Reads a rename record: every "from" and "to" a plain name in the record's folder, "from" being
// "to" with ".rebuild" added, of a file of the data. `visit(from, to, size)` for each.
template <class Visit>
void walkRenames(File& record, const fs::path& folder, Visit visit) {
    uint64_t body = rawSize(record) - 8 - kEndMark.size();
    JournalReader in(record, body);
    in.skip(kRenameMagic.size());
    uint64_t count = in.u32();
    for (uint64_t i = 0; i < count; ++i) {
        std::string names[2];
        for (std::string& n : names) {
            uint64_t length = in.u32();
            if (length == 0 || length > 255)
                throw Error(ErrorCode::BadFormat,
                            "a rename record names a path of " + std::to_string(length) + " bytes");
            n.resize(length);
            in.get(n.data(), n.size());
        }
        uint64_t size = in.u64();
        const std::string& from = names[0];
        const std::string& to = names[1];
        if (to.find('/') != std::string::npos || to == "." || to == ".." ||
            from != to + std::string(kBesideExt) || !renameMayName(folder, to))
            throw Error(ErrorCode::BadFormat, "a rename record names " + from + " and " + to);
        visit(folder / from, folder / to, size);
    }
}

// Finishes the renames of a complete record whose rebuild died past its commit point. Why not,
// when the record or a file it names is not what a rebuild of this engine leaves.
std::string finishRenames(File& record, const fs::path& folder) {
    std::error_code ec;
    fs::path own = fs::canonical(folder, ec);
    std::vector<std::pair<fs::path, fs::path>> todo;
    std::string why;
    walkRenames(record, folder, [&](const fs::path& from, const fs::path& to, uint64_t size) {
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0) return;  // renamed already
        try {
            auto f = File::openRegular(from, File::Mode::ReadOnly);
            if (rawSize(*f) != size || f->realPath().parent_path() != own)
                why = "it names " + from.filename().string() + ", not the file it recorded";
        } catch (const Error& e) {
            if (e.code() == ErrorCode::NotFound) return;  // renamed meanwhile
            why = e.what();
        }
        todo.emplace_back(from, to);
    });
    if (!why.empty()) return why;
    size_t done = 0;
    for (const auto& [from, to] : todo) {
        if (::rename(from.c_str(), to.c_str()) != 0) ioError("cannot rename", from);
        reach(Transaction::Step::RecoveryFileRestored, ++done);
    }
    syncDir(folder);
    return {};
}

// Runs `use`, which says why the file cannot be used (empty when it could); a file that cannot
// be used, or whose reading fails, is set aside. True when it was used.
template <class Use>
bool usable(std::unique_ptr<File>& f, const fs::path& path, Use use) {
    std::string why;
    try {
        why = use();
    } catch (const Error& e) {
        why = e.what();
    }
    if (why.empty()) return true;
    f.reset();
    setAside(path, why);
    return false;
}

// Deals with one journal, temporary or marker whose owner may have died. One that cannot be used
// stops nothing but itself: it is set aside.
void recoverOne(const fs::path& path, Kind kind) {
    if (kind == Kind::Ready) {
        // The engine once renamed a rebuilt table to "<table>.ready" before its final name; it
        // writes none now, and one found is nobody's to trust.
        setAside(path, "a rebuilt table this engine did not record");
        return;
    }
    if (kind == Kind::Beside) {
        removeBeside(path);
        return;
    }
    std::unique_ptr<File> f;
    try {
        f = File::openRegular(path, File::Mode::ReadWrite);
    } catch (const Error& e) {
        if (e.code() == ErrorCode::BadFormat) setAside(path, e.what());
        return;  // otherwise removed meanwhile by its owner
    }
    // The owner of a commit in progress holds this lock; a dead owner's lock is gone.
    if (!f->tryLock(0, 0, true) || !stillLinked(*f)) return;
    switch (kind) {
        case Kind::None:
        case Kind::Beside:
        case Kind::Ready:
            return;
        case Kind::Renames: {
            JournalState state = checkJournal(*f, kRenameFormats, [] {});
            if (state == JournalState::Foreign) return;
            if (state == JournalState::Complete && !usable(f, path, [&] {
                    return finishRenames(*f, fs::absolute(path).parent_path());
                }))
                return;
            removeJournal(*f, path);
            return;
        }
        case Kind::Temporary: {
            // Never published, so nothing was applied under it. An empty one may be a file
            // whose owner is about to lock it: only an aged one is an orphan.
            struct stat st;
            if (::fstat(f->fd(), &st) != 0) return;
            if (st.st_size > 0 || std::time(nullptr) - st.st_mtime > kOrphanSeconds) {
                ::unlink(path.c_str());
            }
            return;
        }
        case Kind::Journal: {
            fs::path folder = fs::absolute(path).parent_path();
            std::string why;
            JournalState state = JournalState::Torn;
            if (!usable(f, path, [&] {
                    state = checkJournal(*f, kJournalFormats,
                                         [&] { why = journalRefused(*f, folder); });
                    return state == JournalState::Complete ? why : std::string();
                }))
                return;
            if (state == JournalState::Foreign) return;
            if (state == JournalState::Complete) restoreJournal(*f, folder, true);
            removeJournal(*f, path);
            return;
        }
        case Kind::Marker: {
            uint64_t size = rawSize(*f);
            if (size > kMaxMarker) {
                f.reset();
                setAside(path, "a marker of " + std::to_string(size) + " bytes");
                return;
            }
            std::string rel(size, '\0');
            rel.resize(f->read(0, rel.data(), rel.size()));
            fs::path journal = (fs::absolute(path).parent_path() / rel).lexically_normal();
            // A marker points at a journal of this engine in the same tree, or at nothing.
            if (!rel.empty() && (kindOf(journal.filename().string()) != Kind::Journal ||
                                 inParentTree(fs::absolute(path).parent_path(), rel).empty())) {
                f.reset();
                setAside(path, "a marker naming " + rel);
                return;
            }
            std::error_code ec;
            if (!rel.empty() && fs::symlink_status(journal, ec).type() != fs::file_type::not_found)
                recoverOne(journal, Kind::Journal);
            if (rel.empty() || fs::symlink_status(journal, ec).type() == fs::file_type::not_found)
                removeJournal(*f, path);
            return;
        }
    }
}

// Creates `temp` and takes its lock. Recovery deletes an unlocked temporary at once only when it
// holds bytes, so the instant between creation and lock is safe; the short wait covers a
// recovery that holds the lock while it looks at the file.
std::unique_ptr<File> createLocked(const fs::path& temp) {
    auto f = File::openRegular(temp, File::Mode::Create);
    for (int attempt = 0; !f->tryLock(0, 0, true); ++attempt) {
        if (attempt == 1000) throw Error(ErrorCode::Locked, "cannot lock " + temp.string());
        ::usleep(1000);
    }
    return f;
}

// Gives a complete, locked temporary its final name, durably.
void publish(File& f, const fs::path& temp, const fs::path& final) {
    rawSync(f);
    if (::rename(temp.c_str(), final.c_str()) != 0) ioError("cannot rename", temp);
    syncDir(final.parent_path());
}

// The name every file of one commit (journal, markers, temporaries, rename record) is named
// after.
std::string newStem() {
    return std::string(kPrefix) + std::to_string(::getpid()) + "-" + nonce();
}

// Writes `body` and its checksum under `stem` + `ext` in `folder`, through a locked temporary
// published once complete; returns it still locked.
std::unique_ptr<File> writeRecord(const fs::path& folder, const std::string& stem,
                                  std::string_view ext, Checksum kind, const std::string& body) {
    fs::path temp = folder / (stem + std::string(kTempExt));
    std::unique_ptr<File> f;
    try {
        f = createLocked(temp);
        JournalWriter w(*f, kind, body.size() + 16);
        w.put(body);
        w.finish();
        publish(*f, temp, folder / (stem + std::string(ext)));
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    return f;
}

std::string relativeName(const fs::path& file, const fs::path& folder) {
    fs::path rel = fs::absolute(file).lexically_normal().lexically_relative(folder);
    return (rel.empty() ? fs::absolute(file) : rel).string();
}

}  // namespace

void setRecoveryNotice(RecoveryNotice notice) {
    noticeHook() = std::move(notice);
}

void recoverJournals(const fs::path& folder) {
    std::error_code ec;
    std::vector<std::pair<fs::path, Kind>> found;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        Kind kind = kindOf(it->path().filename().string());
        if (kind != Kind::None) found.emplace_back(it->path(), kind);
    }
    // Rename records first: the files beside their tables they name are not leftovers.
    std::stable_partition(found.begin(), found.end(),
                          [](const auto& e) { return e.second != Kind::Beside; });
    for (const auto& [path, kind] : found) recoverOne(path, kind);
}

void Transaction::reachRebuild(Step step, size_t index) {
    reach(step, index);
}

void renameTogether(const std::vector<std::pair<File*, fs::path>>& renames, bool& committed) {
    committed = false;
    if (renames.empty()) return;
    fs::path folder = fs::absolute(renames.front().second).lexically_normal().parent_path();
    std::string record(kRenameMagic);
    putU32(record, static_cast<uint32_t>(renames.size()));
    for (const auto& [file, to] : renames) {
        std::string from = file->path().filename().string();
        std::string name = to.filename().string();
        if (fs::absolute(file->path()).lexically_normal().parent_path() != folder ||
            fs::absolute(to).lexically_normal().parent_path() != folder ||
            from != name + std::string(kBesideExt))
            throw Error(ErrorCode::Invalid,
                        "a rebuild renames " + file->path().string() + " to " + to.string());
        file->sync();
        for (const std::string* n : {&from, &name}) {
            putU32(record, static_cast<uint32_t>(n->size()));
            record += *n;
        }
        putU64(record, rawSize(*file));
    }
    reach(Transaction::Step::RebuildWritten);
    std::string stem = newStem();
    fs::path final = folder / (stem + std::string(kRenameExt));
    std::unique_ptr<File> f = writeRecord(folder, stem, kRenameExt, Checksum::Bytes, record);
    committed = true;
    reach(Transaction::Step::RebuildRenamed, 0);
    size_t done = 0;
    for (const auto& [file, to] : renames) {
        file->rename(to);
        reach(Transaction::Step::RebuildRenamed, ++done);
    }
    syncDir(folder);
    try {
        removeJournal(*f, final);
    } catch (...) {
        // A record whose renames are done is removed by the next recovery.
    }
}

// One file of the transaction, shared by every File object open on it.
struct FileState {
    dev_t dev = 0;
    ino_t ino = 0;
    std::vector<File*> handles;
    File* writer = nullptr;  // a writable handle, used to apply the commit
    bool touched = false;    // holds pending writes or a size change
    bool lost = false;       // its last writable handle closed while it held pending writes
    // Without a truncation the file's own bytes show through wherever no write is pending. After
    // one, bytes from `keep` on are gone: they read as zeros unless written again, and `size` is
    // the pending size.
    bool resized = false;
    uint64_t keep = UINT64_MAX;
    uint64_t size = 0;
    std::map<uint64_t, std::string> extents;  // disjoint and never adjacent
    size_t extentBytes = 0;                   // the bytes they hold
    // Spilled: from `original` (the file's size when the transaction began to spill it) on, the
    // pending bytes are in the file itself, past the end any reader of the file goes by (a
    // table's count, an index's root, a memo's next free block), under a journal that cuts the
    // file back to that size. `spillFd`, a duplicate of a writable handle, keeps the file to
    // cut back even when its handles close.
    uint64_t original = UINT64_MAX;
    int spillFd = -1;
    std::string spillName;  // relative to the spill's folder

    uint64_t extentsEnd() const {
        return extents.empty() ? 0 : extents.rbegin()->first + extents.rbegin()->second.size();
    }
    uint64_t logicalSize(const File& f) const {
        return resized ? size : std::max(rawSize(f), extentsEnd());
    }
    bool spilled() const { return original != UINT64_MAX; }
    size_t held() const { return extentBytes; }
};

// What a transaction holds in memory before it spills: the default, and the tests' setting.
constexpr size_t kDefaultHeldLimit = size_t{16} << 20;
size_t& heldLimit() {
    static size_t limit = kDefaultHeldLimit;
    return limit;
}

struct Transaction::Impl {
    bool active = true;
    std::vector<std::unique_ptr<FileState>> files;  // in the order first seen
    std::unordered_map<File*, FileState*> byHandle;
    // The tables in the transaction, by the call that makes them join or leave. A table is known
    // dead when a file it read while joining closes: its destructor closed it, and it must not be
    // asked to leave.
    struct Join {
        std::function<void(Transaction*)> call;
        bool alive = true;
        std::function<void()> beforeCommit;
    };
    std::vector<Join> joins;
    std::unordered_map<File*, size_t> joinOf;
    std::optional<size_t> joining;
    // Spilling: the bytes the files hold in memory, the journal that names the
    // spilled files' sizes (in `spillFolder`, named after `stem`), and whether the commit's own
    // journal has taken its place.
    size_t held = 0;
    size_t nextSpill = heldLimit();
    std::unique_ptr<File> spillJournal;
    fs::path spillFolder;
    std::string stem;
    bool journalReplaced = false;

    FileState& state(File& f) {
        auto found = byHandle.find(&f);
        if (found != byHandle.end()) return *found->second;
        struct stat st;
        if (::fstat(f.fd(), &st) != 0) ioError("cannot stat", f.path());
        FileState* s = nullptr;
        for (auto& candidate : files) {
            if (candidate->dev == st.st_dev && candidate->ino == st.st_ino) s = candidate.get();
        }
        if (!s) {
            files.push_back(std::make_unique<FileState>());
            s = files.back().get();
            s->dev = st.st_dev;
            s->ino = st.st_ino;
        }
        s->handles.push_back(&f);
        byHandle[&f] = s;
        if (joining) joinOf[&f] = *joining;
        return *s;
    }

    FileState& touch(File& f) {
        if (!f.writable()) throw Error(ErrorCode::ReadOnly, "read-only file " + f.path().string());
        FileState& s = state(f);
        if (!s.writer) s.writer = &f;
        s.touched = true;
        return s;
    }

    void commit();
    void writeJournal(File& journal, const fs::path& folder, const std::vector<FileState*>& out);
    void apply(const std::vector<FileState*>& out);
    void spill();
    void writeSpillJournal(const fs::path& folder);
    void dropSpill(bool committed);
};

namespace {

// Inserts a write into the coalesced extents. Sequential appends grow one extent in place.
// Returns how many bytes the extents hold more than before.
size_t addExtent(std::map<uint64_t, std::string>& extents, uint64_t off, const char* p, size_t n) {
    uint64_t end = off + n;
    auto first = extents.upper_bound(off);
    if (first != extents.begin()) {
        auto prev = std::prev(first);
        if (prev->first + prev->second.size() >= off) first = prev;
    }
    auto last = first;
    uint64_t newEnd = end;
    size_t before = 0;
    while (last != extents.end() && last->first <= end) {
        newEnd = std::max<uint64_t>(newEnd, last->first + last->second.size());
        before += last->second.size();
        ++last;
    }
    if (first == last) {
        extents.emplace_hint(first, off, std::string(p, n));
        return n;
    }
    if (first->first <= off) {
        std::string& s = first->second;
        uint64_t start = first->first;
        const size_t grown = static_cast<size_t>(newEnd - start) - before;
        s.resize(newEnd - start);
        for (auto it = std::next(first); it != last; ++it) {
            std::memcpy(s.data() + (it->first - start), it->second.data(), it->second.size());
        }
        std::memcpy(s.data() + (off - start), p, n);
        extents.erase(std::next(first), last);
        return grown;
    }
    std::string s(newEnd - off, '\0');
    for (auto it = first; it != last; ++it) {
        std::memcpy(s.data() + (it->first - off), it->second.data(), it->second.size());
    }
    std::memcpy(s.data(), p, n);
    extents.erase(first, last);
    const size_t grown = s.size() - before;
    extents.emplace(off, std::move(s));
    return grown;
}

// Cuts the extents at `size`; returns how many bytes they let go.
size_t cutExtents(std::map<uint64_t, std::string>& extents, uint64_t size) {
    size_t cut = 0;
    auto it = extents.lower_bound(size);
    for (auto at = it; at != extents.end(); ++at) cut += at->second.size();
    extents.erase(it, extents.end());
    if (!extents.empty()) {
        auto& [start, bytes] = *extents.rbegin();
        if (start + bytes.size() > size) {
            cut += static_cast<size_t>(start + bytes.size() - size);
            bytes.resize(size - start);
        }
    }
    return cut;
}

// Bytes alike on both sides of a changed part that still split it from the next: less, and the
// image's own header would cost more than the bytes it spares.
constexpr uint64_t kSplitGap = 64;

uint64_t loadWord(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The ranges of the file as it is now that the commit overwrites or cuts off. Where a pending
// write overwrites bytes with the same bytes, there is nothing to undo: only the parts of each
// write that change the file (compared 32 bytes at a time, so a part may take in a few equal
// bytes at its ends) are kept, and a write that changes nothing gives none. `readNow(off, buf, n)`
// reads the file's own bytes.
template <class ReadNow>
std::vector<std::pair<uint64_t, uint64_t>> beforeRanges(const FileState& s, uint64_t original,
                                                        ReadNow readNow) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    uint64_t limit = std::min(original, s.keep);
    std::unique_ptr<char[]> now;
    size_t nowSize = 0;
    for (const auto& [start, bytes] : s.extents) {
        if (start >= limit) break;
        uint64_t end = std::min<uint64_t>(start + bytes.size(), limit);
        // The changed part being gathered: [from, to), empty while from == to.
        uint64_t from = 0, to = 0;
        auto changed = [&](uint64_t at, uint64_t until) {
            if (from != to && at - to < kSplitGap) {
                to = until;
                return;
            }
            if (from != to) ranges.emplace_back(from, to);
            from = at;
            to = until;
        };
        for (uint64_t off = start; off < end;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(end - off, 64 * 1024));
            if (n > nowSize) {
                nowSize = std::max<size_t>(n, 4096);
                now.reset(new char[nowSize]);
            }
            if (readNow(off, now.get(), n) != n) {
                throw Error(ErrorCode::Io,
                            "file shrank during commit " + s.writer->path().string());
            }
            const char* pending = bytes.data() + (off - start);
            const char* was = now.get();
            size_t i = 0;
            for (; i + 32 <= n; i += 32) {
                uint64_t diff = 0;
                for (int k = 0; k < 4; ++k)
                    diff |= loadWord(was + i + 8 * k) ^ loadWord(pending + i + 8 * k);
                if (diff != 0) changed(off + i, off + i + 32);
            }
            if (i < n && std::memcmp(was + i, pending + i, n - i) != 0) changed(off + i, off + n);
            off += n;
        }
        if (from != to) ranges.emplace_back(from, to);
    }
    if (s.keep < original) {
        if (!ranges.empty() && ranges.back().second == s.keep) {
            ranges.back().second = original;
        } else {
            ranges.emplace_back(s.keep, original);
        }
    }
    return ranges;
}

}  // namespace

void Transaction::Impl::writeJournal(File& journal, const fs::path& folder,
                                     const std::vector<FileState*>& out) {
    struct Entry {
        std::string head;  // path, original size and image count
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
    };
    std::vector<Entry> entries(out.size());
    uint64_t expected = kMagic.size() + 4 + 16;
    for (size_t i = 0; i < out.size(); ++i) {
        FileState& s = *out[i];
        uint64_t original = s.spilled() ? s.original : rawSize(*s.writer);
        Entry& e = entries[i];
        e.ranges = beforeRanges(s, original, [&](uint64_t off, char* buf, size_t n) {
            return s.writer->rawRead(off, buf, n);
        });
        std::string rel = relativeName(s.writer->path(), folder);
        putU32(e.head, static_cast<uint32_t>(rel.size()));
        e.head += rel;
        putU64(e.head, original);
        putU64(e.head, e.ranges.size());
        expected += e.head.size();
        for (auto [from, to] : e.ranges) expected += 16 + (to - from);
    }
    JournalWriter w(journal, Checksum::Words, expected);
    std::string head(kMagic);
    putU32(head, static_cast<uint32_t>(out.size()));
    w.put(head);
    for (size_t i = 0; i < out.size(); ++i) {
        FileState& s = *out[i];
        w.put(entries[i].head);
        for (auto [from, to] : entries[i].ranges) {
            char range[16];
            storeLe(range, from);
            storeLe(range + 8, to - from);
            w.put(range, sizeof range);
            // The before-image is read straight into the journal's buffer.
            for (uint64_t off = from; off < to;) {
                auto [at, room] = w.space(to - off);
                if (s.writer->rawRead(off, at, room) != room) {
                    throw Error(ErrorCode::Io, "file shrank during commit " +
                                                   relativeName(s.writer->path(), folder));
                }
                w.wrote(room);
                off += room;
            }
        }
        if (i == 0) {
            w.flush();
            reach(Step::JournalPartlyWritten);
        }
    }
    w.finish();
}

// Each file is written and its writeback started before the next one is written, and the
// syncs wait for them all at the end: the disk takes the files' pages together, and the syncs
// after the first mostly find their data and the file system's journal already on the disk.
void Transaction::Impl::apply(const std::vector<FileState*>& out) {
    for (size_t i = 0; i < out.size(); ++i) {
        FileState& s = *out[i];
        File& f = *s.writer;
        if (s.resized && s.keep < rawSize(f)) rawTruncate(f, s.keep);
        for (const auto& [start, bytes] : s.extents) f.rawWrite(start, bytes.data(), bytes.size());
        if (s.resized && rawSize(f) != s.size) rawTruncate(f, s.size);
        startWriteback(f);
        reach(Step::FileApplied, i + 1);
    }
    for (FileState* s : out) rawSync(*s->writer);
}

// A journal naming each spilled file with the size to cut it back to and no before-image: all a
// crash before the commit's own journal needs undone, since nothing below those sizes has been
// written. It takes its name as the commit's journal will, which replaces it in one rename.
void Transaction::Impl::writeSpillJournal(const fs::path& folder) {
    std::vector<FileState*> named;
    for (auto& f : files)
        if (f->spilled()) named.push_back(f.get());
    std::string body(kMagic);
    putU32(body, static_cast<uint32_t>(named.size()));
    for (FileState* s : named) {
        putU32(body, static_cast<uint32_t>(s->spillName.size()));
        body += s->spillName;
        putU64(body, s->original);
        putU64(body, 0);
    }
    spillJournal = writeRecord(folder, stem, kJournalExt, Checksum::Words, body);
}

// Moves the pending bytes past each file's end into the file, so that a transaction of many
// appends holds no more than the rewrites of what its files already had. Files of the folder of
// the first one spilled take part; a file whose size the transaction changed, or which the
// journal may not name, stays in memory.
void Transaction::Impl::spill() {
    std::vector<FileState*> fresh;
    for (auto& f : files) {
        FileState& s = *f;
        if (!s.touched || s.spilled() || s.resized || s.lost || !s.writer) continue;
        fs::path dir = fs::absolute(s.writer->path()).lexically_normal().parent_path();
        if (spillFolder.empty()) spillFolder = dir;
        if (dir != spillFolder) continue;
        if (!journalMayName(spillFolder, relativeName(s.writer->path(), spillFolder)) ||
            !within(s.writer->realPath(), treeOf(spillFolder)))
            continue;
        uint64_t end = rawSize(*s.writer);
        if (s.extentsEnd() <= end) continue;  // nothing past its end
        int fd = ::dup(s.writer->fd());
        if (fd < 0) ioError("cannot duplicate", s.writer->path());
        s.original = end;
        s.spillFd = fd;
        s.spillName = relativeName(s.writer->path(), spillFolder);
        fresh.push_back(&s);
    }
    if (!fresh.empty()) {
        if (stem.empty()) stem = newStem();
        try {
            writeSpillJournal(spillFolder);
        } catch (...) {
            for (FileState* s : fresh) {
                ::close(s->spillFd);
                s->spillFd = -1;
                s->original = UINT64_MAX;
            }
            throw;
        }
        for (FileState* s : fresh) {
            auto& ext = s->extents;
            auto it = ext.lower_bound(s->original);
            if (it != ext.begin()) {
                auto prev = std::prev(it);
                uint64_t prevEnd = prev->first + prev->second.size();
                if (prevEnd > s->original) {
                    size_t keep = static_cast<size_t>(s->original - prev->first);
                    s->writer->rawWrite(s->original, prev->second.data() + keep,
                                        prev->second.size() - keep);
                    s->extentBytes -= prev->second.size() - keep;
                    prev->second.resize(keep);
                    prev->second.shrink_to_fit();
                }
            }
            for (auto at = it; at != ext.end(); ++at) {
                s->writer->rawWrite(at->first, at->second.data(), at->second.size());
                s->extentBytes -= at->second.size();
            }
            ext.erase(it, ext.end());
        }
        reach(Step::Spilled);
    }
    held = 0;
    for (auto& f : files) held += f->held();
    nextSpill = held + heldLimit();
}

// The end of the spill: after a commit the files keep what was spilled and its journal has been
// replaced; otherwise every spilled file is cut back to its size and synced before the journal
// that would have done so goes.
void Transaction::Impl::dropSpill(bool committed) {
    if (!spillJournal) return;
    bool cut = true;
    if (!committed && !journalReplaced) {
        for (auto& f : files) {
            if (!f->spilled()) continue;
            if (::ftruncate(f->spillFd, static_cast<off_t>(f->original)) != 0 ||
                ::fdatasync(f->spillFd) != 0)
                cut = false;
        }
        // A file that could not be cut back is cut by the next recovery, the journal left.
        if (cut) {
            try {
                removeJournal(*spillJournal, spillFolder / (stem + std::string(kJournalExt)));
            } catch (...) {
            }
        }
    }
    for (auto& f : files) {
        if (f->spillFd >= 0) ::close(f->spillFd);
        f->spillFd = -1;
    }
    spillJournal.reset();
}

void Transaction::Impl::commit() {
    std::vector<FileState*> out;
    for (auto& s : files) {
        if (!s->touched) continue;
        if (s->lost || !s->writer) {
            throw Error(ErrorCode::Invalid,
                        "a file of the transaction was closed before its commit");
        }
        out.push_back(s.get());
    }
    if (out.empty()) return;
    // A spilled transaction's journal is in place already: the commit's replaces it.
    fs::path folder =
        spillJournal ? spillFolder
                     : fs::absolute(out.front()->writer->path()).lexically_normal().parent_path();
    // Recovery undoes only what a journal may name: a commit it could not undo is refused here.
    fs::path tree = treeOf(folder);
    for (FileState* s : out) {
        if (!journalMayName(folder, relativeName(s->writer->path(), folder)) ||
            !within(s->writer->realPath(), tree)) {
            throw Error(ErrorCode::Invalid,
                        "a transaction cannot take in " + s->writer->path().string());
        }
    }

    // Files and journal are named after one stem. A folder other than the journal's gets a
    // marker pointing at the journal, so that opening a table there recovers the commit too.
    // Everything is written under a temporary name and takes its final name only once complete
    // and locked: recovery never meets a live journal or marker unlocked.
    if (stem.empty()) stem = newStem();
    auto named = [&](const fs::path& dir, std::string_view ext) {
        return dir / (stem + std::string(ext));
    };
    fs::path journalPath = named(folder, kJournalExt);
    std::vector<fs::path> others;
    for (FileState* s : out) {
        fs::path dir = fs::absolute(s->writer->path()).lexically_normal().parent_path();
        if (dir != folder && std::find(others.begin(), others.end(), dir) == others.end()) {
            others.push_back(dir);
        }
    }
    std::vector<std::pair<std::unique_ptr<File>, fs::path>> markers;
    std::unique_ptr<File> journal;
    std::vector<fs::path> created;
    try {
        for (const fs::path& dir : others) {
            created.push_back(named(dir, kTempExt));
            created.push_back(named(dir, kMarkerExt));
            auto marker = createLocked(created.end()[-2]);
            std::string target = relativeName(journalPath, dir);
            marker->write(0, target.data(), target.size());
            publish(*marker, created.end()[-2], created.back());
            markers.emplace_back(std::move(marker), created.back());
        }
        created.push_back(named(folder, kTempExt));
        journal = createLocked(created.back());
        writeJournal(*journal, folder, out);
        publish(*journal, created.back(), journalPath);
        journalReplaced = spillJournal != nullptr;
    } catch (...) {
        for (const fs::path& p : created) ::unlink(p.c_str());
        throw;
    }
    reach(Step::JournalWritten);
    auto removeAll = [&](bool emptied) {
        removeJournal(*journal, journalPath, emptied);
        for (auto& [marker, path] : markers) removeJournal(*marker, path);
    };
    auto undo = [&] {
        // Undone while the journal's lock is still ours; when even that fails the journal stays
        // for the next recovery.
        try {
            restoreJournal(*journal, folder, false);
            removeAll(false);
        } catch (...) {
        }
    };
    try {
        apply(out);
        reach(Step::Applied);
        // The commit point: an empty journal has nothing to undo.
        rawTruncate(*journal, 0);
    } catch (...) {
        undo();
        throw;
    }
    try {
        removeAll(true);
    } catch (...) {
        // An empty journal or a marker left behind is removed by the next recovery.
    }
    reach(Step::JournalRemoved);
}

Transaction::Transaction() : d_(std::make_unique<Impl>()) {}

Transaction::~Transaction() {
    if (!d_->active) return;
    try {
        rollback();
    } catch (...) {
    }
}

bool Transaction::active() const {
    return d_->active;
}

void Transaction::setStepHook(StepHook hook) {
    stepHook() = std::move(hook);
}

void Transaction::setHeldLimit(size_t bytes) {
    heldLimit() = bytes;
}

void Transaction::add(File& file) {
    if (!d_->active) throw Error(ErrorCode::Invalid, "transaction already ended");
    if (file.transaction() && file.transaction() != this) {
        throw Error(ErrorCode::Invalid,
                    "file already in another transaction " + file.path().string());
    }
    file.setTransaction(this);
    d_->state(file);
}

void Transaction::addJoin(std::function<void(Transaction*)> join,
                          std::function<void()> beforeCommit) {
    if (!d_->active) throw Error(ErrorCode::Invalid, "transaction already ended");
    size_t index = d_->joins.size();
    d_->joins.push_back({join, true, std::move(beforeCommit)});
    d_->joining = index;
    try {
        join(this);
    } catch (...) {
        d_->joining.reset();
        d_->joins.pop_back();
        std::erase_if(d_->joinOf, [&](const auto& entry) { return entry.second == index; });
        try {
            join(nullptr);
        } catch (...) {
        }
        throw;
    }
    d_->joining.reset();
}

void Transaction::commit() {
    if (!d_->active) throw Error(ErrorCode::Invalid, "transaction already ended");
    try {
        for (size_t i = 0; i < d_->joins.size(); ++i)
            if (d_->joins[i].alive && d_->joins[i].beforeCommit) d_->joins[i].beforeCommit();
        d_->commit();
    } catch (...) {
        finish(false);
        throw;
    }
    finish(true);
}

void Transaction::rollback() {
    if (!d_->active) throw Error(ErrorCode::Invalid, "transaction already ended");
    finish(false);
}

// Leaves the files: the held writes are dropped (applied or not), every file reads the disk
// again and every table re-reads its header. A table that fails to re-read it now does so at its
// next read; that must not turn a commit that stands into a reported failure.
void Transaction::finish(bool committed) {
    d_->active = false;
    d_->dropSpill(committed);
    for (auto& [file, state] : d_->byHandle) {
        if (file->transaction() == this) file->setTransaction(nullptr);
    }
    d_->byHandle.clear();
    d_->files.clear();
    auto joins = std::move(d_->joins);
    d_->joins.clear();
    d_->joinOf.clear();
    for (auto& join : joins) {
        if (!join.alive) continue;
        try {
            join.call(nullptr);
        } catch (...) {
        }
    }
}

size_t Transaction::fileRead(File& f, uint64_t off, void* buf, size_t n) {
    if (!d_->active) return f.rawRead(off, buf, n);
    FileState& s = d_->state(f);
    if (!s.touched) return f.rawRead(off, buf, n);
    auto* out = static_cast<char*>(buf);
    size_t got = 0;
    if (s.resized) {
        if (off >= s.size) return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, s.size - off));
        if (off < s.keep)
            got = f.rawRead(off, out, static_cast<size_t>(std::min<uint64_t>(n, s.keep - off)));
    } else {
        // The file's own bytes first: a short read found its end (no stat needed for the size),
        // past which only the pending writes reach.
        got = f.rawRead(off, out, n);
        if (got < n) {
            uint64_t size = std::max<uint64_t>(off + got, s.extentsEnd());
            if (off >= size) return 0;
            n = static_cast<size_t>(std::min<uint64_t>(n, size - off));
        }
    }
    std::memset(out + got, 0, n - got);
    uint64_t end = off + n;
    auto it = s.extents.upper_bound(off);
    if (it != s.extents.begin()) --it;
    for (; it != s.extents.end() && it->first < end; ++it) {
        uint64_t from = std::max(off, it->first);
        uint64_t to = std::min<uint64_t>(end, it->first + it->second.size());
        if (from < to)
            std::memcpy(out + (from - off), it->second.data() + (from - it->first), to - from);
    }
    return n;
}

void Transaction::fileWrite(File& f, uint64_t off, const void* buf, size_t n) {
    if (!d_->active) return f.rawWrite(off, buf, n);
    if (n == 0) return;
    FileState& s = d_->touch(f);
    const char* p = static_cast<const char*>(buf);
    if (s.spilled() && off + n > s.original) {
        // Past the end the file had: straight into it.
        uint64_t from = std::max(off, s.original);
        f.rawWrite(from, p + (from - off), static_cast<size_t>(off + n - from));
        if (from == off) return;
        n = static_cast<size_t>(from - off);
    }
    const size_t grown = addExtent(s.extents, off, p, n);
    s.extentBytes += grown;
    if (s.resized) s.size = std::max<uint64_t>(s.size, off + n);
    d_->held += grown;
    if (d_->held > d_->nextSpill) d_->spill();
}

uint64_t Transaction::fileSize(File& f) {
    if (!d_->active) return rawSize(f);
    FileState& s = d_->state(f);
    return s.touched ? s.logicalSize(f) : rawSize(f);
}

void Transaction::fileTruncate(File& f, uint64_t size) {
    if (!d_->active) return rawTruncate(f, size);
    FileState& s = d_->touch(f);
    if (s.spilled()) {
        // What was spilled is the transaction's own: cut in the file. A cut into what the file
        // had stops the spill, and the file takes back its size.
        if (size >= s.original) return rawTruncate(f, size);
        rawTruncate(f, s.original);
        s.original = UINT64_MAX;
    }
    const size_t cut = cutExtents(s.extents, size);
    s.extentBytes -= cut;
    d_->held -= std::min(d_->held, cut);
    s.keep = std::min(s.keep, size);
    s.size = size;
    s.resized = true;
}

void Transaction::fileClosed(File& f) {
    if (auto owner = d_->joinOf.find(&f); owner != d_->joinOf.end()) {
        d_->joins[owner->second].alive = false;
        d_->joinOf.erase(owner);
    }
    auto found = d_->byHandle.find(&f);
    if (found == d_->byHandle.end()) return;
    FileState& s = *found->second;
    d_->byHandle.erase(found);
    std::erase(s.handles, &f);
    if (s.writer == &f) {
        s.writer = nullptr;
        for (File* other : s.handles) {
            if (other->writable()) s.writer = other;
        }
        if (!s.writer && s.touched) s.lost = true;
    }
}

}  // namespace xbase
