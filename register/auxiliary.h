#pragma once
// The property record's auxiliary fields `aux_1` to `aux_10`: which of them the property register
// window shows, under what caption and width, and the code table F4 offers for each, as the
// settings file IPAMPAUX.MEM of the data folder keeps them; and the look-up rows of a field's
// table "IC" + suffix. The suffix becomes part of a table name, so only letters and digits are
// accepted.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "classlib/list_source.h"

namespace reg {

inline constexpr int kAuxFields = 10;
inline constexpr int kAuxDefaultWidth = 150;

struct AuxField {
    std::string caption;  // empty: the field is not shown
    int width = kAuxDefaultWidth;
    std::string suffix;  // empty: no look-up
    friend bool operator==(const AuxField&, const AuxField&) = default;
};
using AuxFields = std::array<AuxField, kAuxFields>;

// The settings as stored, captions and suffixes without surrounding blanks; empty captions and
// suffixes and widths of 150 when the file does not exist.
AuxFields readAuxFields(const std::filesystem::path& dataFolder);
// Replaces the file with these settings. Throws AuxError for a refused suffix or width (nothing
// written).
void writeAuxFields(const std::filesystem::path& dataFolder, const AuxFields& fields);

class AuxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A width of the auxiliary page's box must be over 10.
bool validAuxWidth(int width);
// A suffix: empty, or letters (A-Z, a-z) and digits only, surrounding blanks aside.
bool validAuxSuffix(std::string_view suffix);
// The look-up table of a suffix ("ACTIV" → "ICACTIV"); nothing for an empty or refused one.
std::optional<std::string> auxTable(std::string_view suffix);

// The rows (codigo, descripcio) of the field's look-up table, deleted rows left out, in record
// order: the look-up's own copy for the run. Throws classlib::LookupError when the table or its
// fields are missing.
classlib::ListRows auxLookupRows(const std::filesystem::path& dataFolder, std::string_view suffix);

namespace aux_text {
inline constexpr std::string_view MayorA10 = "El valor debe ser mayor a 10";
inline constexpr std::string_view SufijoInvalido =
    "El Concepto para F4 sólo admite letras y números";
}  // namespace aux_text

}  // namespace reg
