#include "xbase/memo.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "xbase/codepage.h"
#include "xbase/dbf_codec.h"
#include "xbase/error.h"
#include "xbase/file.h"

namespace xbase {
namespace {

constexpr uint32_t kHeaderBytes = 512;
constexpr uint32_t kDbtBlock = 512;
constexpr uint32_t kFptText = 1;  // block signature of a text memo

[[noreturn]] void badMemo(const File& f, const std::string& what) {
    throw Error(ErrorCode::BadFormat, "memo file " + f.path().string() + ": " + what);
}

}  // namespace

MemoFile::MemoFile(std::unique_ptr<File> f, Kind kind) : file_(std::move(f)), kind_(kind) {}
MemoFile::~MemoFile() = default;

const std::filesystem::path& MemoFile::path() const {
    return file_->path();
}

std::unique_ptr<MemoFile> MemoFile::open(const std::filesystem::path& path, bool writable) {
    std::string ext = upperCp1252(path.extension().string());
    Kind kind = ext == ".DBT" ? Kind::Dbt : Kind::Fpt;
    auto f = File::open(path, writable ? File::Mode::ReadWrite : File::Mode::ReadOnly);
    std::unique_ptr<MemoFile> m(new MemoFile(std::move(f), kind));
    m->readHeader();
    return m;
}

std::unique_ptr<MemoFile> MemoFile::create(const std::filesystem::path& path, Kind kind,
                                           uint16_t blockSize) {
    auto f = File::open(path, File::Mode::Create);
    std::unique_ptr<MemoFile> m(new MemoFile(std::move(f), kind));
    m->blockSize_ = kind == Kind::Dbt ? kDbtBlock : (blockSize == 0 ? 1 : blockSize);
    m->writeHeader(m->firstBlock());
    return m;
}

void MemoFile::readHeader() {
    unsigned char h[32] = {};
    if (file_->read(0, h, sizeof h) < 8) badMemo(*file_, "short header");
    if (kind_ == Kind::Dbt) {
        // dBASE IV marks its memo files with a version other than 3 and keeps the block size
        // at byte 20; its blocks carry a length header.
        uint16_t bs = getLe16(h + 20);
        dbase4_ = h[16] != 0x03 && bs >= kDbtBlock && bs % kDbtBlock == 0;
        blockSize_ = dbase4_ ? bs : kDbtBlock;
    } else {
        blockSize_ = getBe16(h + 6);
        if (blockSize_ == 0) blockSize_ = 1;
    }
}

uint32_t MemoFile::firstBlock() const {
    return (kHeaderBytes + blockSize_ - 1) / blockSize_;
}

void MemoFile::writeHeader(uint32_t nextFree) {
    std::vector<unsigned char> h(kHeaderBytes, 0);
    if (kind_ == Kind::Dbt) {
        putLe32(h.data(), nextFree);
        h[16] = 0x03;  // dBASE III memo version
    } else {
        putBe32(h.data(), nextFree);
        putBe16(h.data() + 6, static_cast<uint16_t>(blockSize_));
    }
    file_->write(0, h.data(), h.size());
    // The header pads the file to its first block so that block offsets are plain multiples.
    uint64_t end = uint64_t(firstBlock()) * blockSize_;
    if (end > kHeaderBytes) {
        std::vector<unsigned char> pad(end - kHeaderBytes, 0);
        file_->write(kHeaderBytes, pad.data(), pad.size());
    }
}

uint32_t MemoFile::blocksFor(size_t bytes) const {
    return static_cast<uint32_t>((bytes + blockSize_ - 1) / blockSize_);
}

std::string MemoFile::read(uint32_t block) {
    if (block == 0) return {};
    uint64_t off = uint64_t(block) * blockSize_;
    uint64_t size = file_->size();
    if (off >= size) badMemo(*file_, "block " + std::to_string(block) + " past the end");
    if (kind_ == Kind::Fpt) {
        unsigned char h[8];
        if (file_->read(off, h, 8) != 8) badMemo(*file_, "short block header");
        uint32_t len = getBe32(h + 4);
        if (off + 8 + len > size) badMemo(*file_, "memo longer than the file");
        std::string s(len, '\0');
        if (len) file_->read(off + 8, s.data(), len);
        return s;
    }
    // dBASE IV writes a length-prefixed block (FF FF 08 00, length with the header); dBASE III
    // text runs to the first 0x1A.
    unsigned char h[8] = {};
    file_->read(off, h, 8);
    if (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) {
        uint32_t len = getLe32(h + 4);
        if (len < 8 || off + len > size) badMemo(*file_, "bad dBASE IV block");
        std::string s(len - 8, '\0');
        file_->read(off + 8, s.data(), s.size());
        return s;
    }
    std::string s;
    std::vector<char> buf(kDbtBlock);
    for (uint64_t at = off; at < size; at += kDbtBlock) {
        size_t n = file_->read(at, buf.data(), buf.size());
        const void* end = std::memchr(buf.data(), 0x1A, n);
        if (end) {
            s.append(buf.data(), static_cast<const char*>(end) - buf.data());
            return s;
        }
        s.append(buf.data(), n);
        if (n < buf.size()) break;
    }
    return s;
}

uint32_t MemoFile::chainBlocks(uint32_t block) {
    uint64_t off = uint64_t(block) * blockSize_;
    if (off >= file_->size()) return 0;
    if (kind_ == Kind::Fpt) {
        unsigned char h[8];
        if (file_->read(off, h, 8) != 8) return 0;
        return blocksFor(8 + size_t(getBe32(h + 4)));
    }
    return blocksFor(read(block).size() + (dbase4_ ? 8 : 2));
}

uint32_t MemoFile::write(uint32_t oldBlock, std::string_view data) {
    if (data.empty()) return 0;
    std::string bytes;
    if (kind_ == Kind::Fpt) {
        bytes.resize(8);
        putBe32(bytes.data(), kFptText);
        putBe32(bytes.data() + 4, static_cast<uint32_t>(data.size()));
        bytes.append(data);
    } else if (dbase4_) {
        bytes.assign("\xFF\xFF\x08\x00\0\0\0\0", 8);
        putLe32(bytes.data() + 4, static_cast<uint32_t>(data.size() + 8));
        bytes.append(data);
    } else {
        bytes.assign(data);
        bytes.append("\x1A\x1A");
    }
    uint32_t need = blocksFor(bytes.size());
    bytes.resize(size_t(need) * blockSize_, kind_ == Kind::Fpt ? '\0' : '\0');
    if (oldBlock >= firstBlock() && chainBlocks(oldBlock) >= need) {
        file_->write(uint64_t(oldBlock) * blockSize_, bytes.data(), bytes.size());
        return oldBlock;
    }
    unsigned char h[4];
    if (file_->read(0, h, 4) != 4) badMemo(*file_, "short header");
    uint32_t next = kind_ == Kind::Dbt ? getLe32(h) : getBe32(h);
    // The next free block is where the file ends: a writer writes the block before the header
    // that counts it, so a pointer elsewhere (below the data, behind the end, or far past it,
    // which would grow the file by gigabytes) is damage, mended rather than trusted.
    uint64_t end = keepEnd_ && end_ ? end_ : file_->size();
    uint64_t sizeBlocks = (end + blockSize_ - 1) / blockSize_;
    if (sizeBlocks + need > 0xFFFFFFFFull) badMemo(*file_, "the memo file is full");
    next = std::max<uint32_t>(firstBlock(), static_cast<uint32_t>(sizeBlocks));
    end_ = 0;
    file_->write(uint64_t(next) * blockSize_, bytes.data(), bytes.size());
    writeNextFree(next + need);
    if (keepEnd_) end_ = (uint64_t(next) + need) * blockSize_;
    return next;
}

void MemoFile::keepEnd(bool keep) {
    keepEnd_ = keep;
    if (!keep) end_ = 0;
}

void MemoFile::writeNextFree(uint32_t block) {
    unsigned char b[4];
    if (kind_ == Kind::Dbt)
        putLe32(b, block);  // dBASE keeps its integers little-endian, FoxPro big-endian
    else
        putBe32(b, block);
    file_->write(0, b, 4);
}

void MemoFile::zap() {
    end_ = 0;
    // The header stays as it is (another writer's marks included) but for the next free block,
    // written before the cut so that the file is a memo file at every moment.
    writeNextFree(firstBlock());
    file_->truncate(uint64_t(firstBlock()) * blockSize_);
}

}  // namespace xbase
