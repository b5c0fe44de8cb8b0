#pragma once
// The record of a hand-over under way, so that each staged line reaches the accounting once
// even when the workstation dies between the transfer and the emptying of the staged tables.
// Written (and synced) in the data folder as IPENTREG.PEN before the transfer program runs: the
// month, the tables the poster empties, and for each staged line table that holds lines, its
// month file, how many rows that file held before and how many lines of each voucher were
// staged. It goes once the tables are emptied. A session that finds one (the next posting of
// any workstation, before it stages anything) asks the month files: when the rows added after
// the recorded count hold every recorded line, the transfer booked them and the tables are
// emptied instead of sent again; otherwise they stay for the next transfer. Read and written
// only under the posting hold.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace xbase {
class Table;
}

namespace posting {

struct HandOverRecord {
    std::string mm;
    unsigned empties = 0;  // a StagedSet
    struct Lines {
        std::string monthFile;  // its name in the data folder
        uint32_t rowsBefore = 0;
        std::map<std::string, uint32_t> vouchers;  // TIPO_COMP|COMPROBA: lines staged
    };
    std::vector<Lines> lines;
};

// Counts the visible lines of a staged table by voucher.
std::map<std::string, uint32_t> stagedVouchers(xbase::Table& staged);
// The rows a month file of the data folder holds now; 0 when it is missing.
uint32_t monthFileRows(const std::filesystem::path& data, const std::string& monthFile);

// Replaces the record, synced with its folder, before it returns.
void writeHandOverRecord(const std::filesystem::path& data, const HandOverRecord& record);
// The record, or none. A record that cannot be read (not one this system wrote) is none.
std::optional<HandOverRecord> readHandOverRecord(const std::filesystem::path& data);
void removeHandOverRecord(const std::filesystem::path& data);
// Whether the rows of each month file past its recorded count hold every line recorded (the
// transfer books a hand-over's lines together at the end of the files, or none of them).
bool handOverBooked(const std::filesystem::path& data, const HandOverRecord& record);

// Test seam: the moments of a hand-over where the crash tests stop a workstation.
enum class HandOverStep { Recorded, Transferred, Emptied };
void setHandOverHook(std::function<void(HandOverStep)> hook);
void reachHandOver(HandOverStep step);

}  // namespace posting
