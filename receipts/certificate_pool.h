#pragma once
// The pool of certificate numbers IPCONSEP: "PZ" and six digits, "E" free and "I" issued. The
// lowest free number is handed out first; with none free the next number after the highest of
// the pool is added. A number once issued is never handed out again unless a reversal of the
// certificate's charge frees it (billing/reversal.h). Each take is one locked step: the table
// lock, the pool read afresh, the mark or the new row, the write.
//
// The certificate's posting takes its number inside its own transaction instead (takeNumber on
// the pool it has joined and locked), so that a posting that dies leaves the number free.
//
// Used by the certificate of no debt (receipts/certificate.h).

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xbase {
class Table;
}

namespace receipts {

// The pool cannot give a number: never seeded, or past "PZ999999".
class PoolExhausted : public std::runtime_error {
  public:
    PoolExhausted();
};
inline constexpr std::string_view kPoolExhaustedText =
    "No hay números de paz y salvo disponibles; revise la numeración en Parametrizar";

struct PoolNumber {
    std::string number;     // "PZ000007"
    bool recorded = false;  // issued in the pool (false: shown only, see `elconsecutivo2`)
};

// The number after "PZnnnnnn"; nothing past "PZ999999" or for a text of another form.
std::optional<std::string> nextCertificateNumber(std::string_view number);

// On a pool the caller has open, locked and (where it posts) joined to its transaction:
// the lowest free number marked "I", else the highest plus one added as "I" when `record`,
// or only named when not. Throws PoolExhausted.
PoolNumber takeNumber(xbase::Table& pool, bool record = true);

// `elconsecutivo`: one locked step on the pool of the data folder; the number is issued.
std::string elconsecutivo(const std::filesystem::path& dataFolder);
// `elconsecutivo2`: a free number is issued as by `elconsecutivo`; with none free the highest
// plus one is issued only for a layout whose name begins, in any case, with "QUEMBAPZ", and
// for any other it is shown and not recorded (the next certificate gets it again).
PoolNumber elconsecutivo2(const std::filesystem::path& dataFolder, std::string_view layout);

// A layout name beginning, in any case, with "QUEMBAPZ" (blanks before it dropped).
bool quembaLayout(std::string_view layout);

}  // namespace receipts
