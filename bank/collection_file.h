#pragma once
// The reading of a bank's collection file, the first step of the bank collection run
// (bank/collection_run.h) and of the bank collection screen: the suite's component reads the
// file under the template "asobancaria_predial" into a bracketed list of triples (code, amount,
// YYYYMMDD), `SARTA_VECTOR` cuts it into rows, and every row is checked before anything is
// posted. A file with a bad line is refused whole, every bad line named in one message.
//
//   auto file = bank::readCollectionFile(program, path);
//   if (!file) return;   // nothing read, the component's error, or bad lines: after its message
//   for (const auto& line : file->lines) ...

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "xbase/value.h"

namespace shell {
class Program;
}

namespace bank {

// One row of the component's answer as it reads, each field freed of the blanks and double
// quotes around it.
struct Triple {
    std::string code, amount, date;
    friend bool operator==(const Triple&, const Triple&) = default;
};

// The answer's bracketed list of bracketed triples, in order: the first character is passed
// over, every further opening bracket begins a row that runs to the next closing bracket, cut at
// its first and its last comma.
std::vector<Triple> SARTA_VECTOR(const std::string& csarta);

// A field of a line that cannot be collected.
struct BadLine {
    int line = 0;       // 1-based, in the file's order
    std::string field;  // "código", "valor", "fecha"
    std::string value;
    std::string why;
};
// Every bad field of every line: an empty code, an amount that is not a plain number of whole
// pesos above zero, a date that is not a real YYYYMMDD date.
std::vector<BadLine> checkLines(const std::vector<Triple>& rows);

// A paid line, checked.
struct PaidLine {
    int line = 0;  // 1-based
    std::string code;
    double amount = 0;  // whole pesos
    xbase::Date fecha;
    int occurrence = 1;  // the how-manieth of the equal lines (code, amount, date) of the file
};

struct CollectionFile {
    std::filesystem::path path;
    std::vector<PaidLine> lines;
    // SHA-256 of the file's triples in order, in hex: the same lines give the same fingerprint
    // whatever the file is called.
    std::string fingerprint;
};

std::string fingerprintOf(const std::vector<Triple>& rows);

inline const std::string kNothingReadText = "No existe Información";
inline const std::string kBadFileText =
    "El archivo de recaudo no se aplicó: tiene líneas con errores. Corríjalas y cárguelo de "
    "nuevo.";

// The lines of a bank file, read by the program's component and checked; nothing after its
// message (no icon and no title when nothing was read, a stop box otherwise).
std::optional<CollectionFile> readCollectionFile(shell::Program& program,
                                                 const std::filesystem::path& path);

}  // namespace bank
