#include "posting/hand_over_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "platform/folders.h"
#include "templates/table_access.h"
#include "templates/tables.h"
#include "xbase/error.h"
#include "xbase/table.h"
#include "xbase/transaction.h"

namespace posting {

namespace fs = std::filesystem;
using templates::trimmedRight;

namespace {

constexpr const char* kRecordName = "IPENTREG.PEN";
constexpr const char* kRecordTemp = "IPENTREG.TMP";
constexpr const char* kMagic = "IPENTREG 1";

std::function<void(HandOverStep)>& hook() {
    static std::function<void(HandOverStep)> h;
    return h;
}

[[noreturn]] void failed(const std::string& what, const fs::path& path) {
    throw xbase::Error(xbase::ErrorCode::Io, what + " " + path.string());
}

void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) failed("no se pudo abrir la carpeta", folder);
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) failed("no se pudo asentar la carpeta", folder);
}

// Lines of a staged table or month file by voucher, from row `from` on, deleted rows too (a
// month file's booked line stays booked when a reversal marks it later).
std::map<std::string, uint32_t> countVouchers(xbase::Table& t, uint32_t from, bool visible) {
    namespace L = templates::IPTRACON;
    int tipo = t.fieldIndex(L::tipo_comp.name), comproba = t.fieldIndex(L::comproba.name);
    std::map<std::string, uint32_t> out;
    t.scan([&](const xbase::RecordRef& r) {
        if (r.recno() < from || (visible && r.deleted())) return true;
        std::string key = (tipo >= 0 ? trimmedRight(r.text(tipo)) : std::string()) + "|" +
                          (comproba >= 0 ? trimmedRight(r.text(comproba)) : std::string());
        ++out[key];
        return true;
    });
    return out;
}

// A month file as it stands when no transfer is writing it. A transfer holds the file's table
// lock from its first line to the end of its commit, and one killed in the middle of its commit
// leaves the rows it had applied until the folder's journals are recovered: so the lock is
// waited for (the transfer ends, or dies and lets it go), the journals are recovered, and the
// file is read by a new handle while the lock is kept.
struct MonthFileRead {
    std::unique_ptr<xbase::Table> lock, table;
    explicit operator bool() const { return table != nullptr; }
    xbase::Table* operator->() const { return table.get(); }
    xbase::Table& operator*() const { return *table; }
};

MonthFileRead openMonthFile(const fs::path& data, const std::string& name) {
    MonthFileRead m;
    auto path = platform::findInFolder(data, name);
    if (!path) return m;
    m.lock = xbase::Table::open(*path, xbase::OpenMode::Shared);
    if (!m.lock->lockTable())
        throw xbase::Error(xbase::ErrorCode::Locked,
                           "el archivo del mes está bloqueado: " + path->filename().string());
    xbase::recoverJournals(path->parent_path());
    m.table = xbase::Table::open(*path, xbase::OpenMode::ReadOnly);
    return m;
}

}  // namespace

std::map<std::string, uint32_t> stagedVouchers(xbase::Table& staged) {
    return countVouchers(staged, 1, true);
}

uint32_t monthFileRows(const fs::path& data, const std::string& monthFile) {
    auto t = openMonthFile(data, monthFile);
    return t ? t->recordCount() : 0;
}

void writeHandOverRecord(const fs::path& data, const HandOverRecord& record) {
    std::ostringstream out;
    out << kMagic << "\nMES " << record.mm << "\nVACIAR " << record.empties << "\n";
    for (const auto& l : record.lines) {
        out << "ARCHIVO " << l.rowsBefore << " " << l.monthFile << "\n";
        for (const auto& [voucher, lines] : l.vouchers)
            out << "COMPROBANTE " << lines << " " << voucher << "\n";
    }
    out << "FIN\n";
    const std::string text = out.str();
    fs::path temp = data / kRecordTemp, path = data / kRecordName;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) failed("no se pudo crear", temp);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        failed("no se pudo escribir", path);
    }
    syncFolder(data);
}

std::optional<HandOverRecord> readHandOverRecord(const fs::path& data) {
    auto path = platform::findInFolder(data, kRecordName);
    if (!path) return std::nullopt;
    FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 24))
        text.append(buf, n);
    std::fclose(f);
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return std::nullopt;
    HandOverRecord r;
    bool ended = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "MES") {
            words >> r.mm;
        } else if (word == "VACIAR") {
            words >> r.empties;
        } else if (word == "ARCHIVO") {
            HandOverRecord::Lines l;
            words >> l.rowsBefore >> std::ws;
            std::getline(words, l.monthFile);
            if (l.monthFile.empty() || l.monthFile.find('/') != std::string::npos)
                return std::nullopt;  // a month file of the data folder, by name
            r.lines.push_back(std::move(l));
        } else if (word == "COMPROBANTE" && !r.lines.empty()) {
            uint32_t lines = 0;
            std::string voucher;
            words >> lines >> std::ws;
            std::getline(words, voucher);
            r.lines.back().vouchers[voucher] = lines;
        } else if (word == "FIN") {
            ended = true;
            break;
        } else {
            return std::nullopt;
        }
        if (words.fail()) return std::nullopt;
    }
    if (!ended) return std::nullopt;
    return r;
}

void removeHandOverRecord(const fs::path& data) {
    auto path = platform::findInFolder(data, kRecordName);
    if (!path) return;
    if (::unlink(path->c_str()) != 0) failed("no se pudo borrar", *path);
    syncFolder(data);
}

bool handOverBooked(const fs::path& data, const HandOverRecord& record) {
    bool any = false;
    for (const auto& l : record.lines) {
        if (l.vouchers.empty()) continue;
        any = true;
        auto t = openMonthFile(data, l.monthFile);
        if (!t) return false;
        // A file cut back meanwhile (packed, emptied) is looked at whole.
        uint32_t from = t->recordCount() >= l.rowsBefore ? l.rowsBefore + 1 : 1;
        auto found = countVouchers(*t, from, false);
        for (const auto& [voucher, lines] : l.vouchers) {
            auto it = found.find(voucher);
            if (it == found.end() || it->second < lines) return false;
        }
    }
    return any;
}

void setHandOverHook(std::function<void(HandOverStep)> h) {
    hook() = std::move(h);
}

void reachHandOver(HandOverStep step) {
    if (hook()) hook()(step);
}

}  // namespace posting
